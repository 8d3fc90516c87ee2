/*
 * Writes a saved job's State as compact JSON. The phase name is chosen by the variant's index, and
 * the phase's members follow in the order listed by its record_members table.
 */
#include "desktop/jobs/job_state.h"

#include <array>
#include <utility>

#include "desktop/records/failure_json.h"
#include "desktop/records/record_layer.h"
#include "desktop/records/reply_json.h"

namespace porterly::desktop {

namespace {

// Ordered like the variant's alternatives, because the phase name is looked up by index.
constexpr std::array<std::string_view, 3> phase_names = {"running", "finished", "interrupted"};

}  // namespace

// Each table pairs a JSON key with the member it reads, and the listed order fixes the output
// order.
constexpr auto record_members(RecordTag<State::Running>) {
    return std::tuple(required("id", &State::Running::id), required("detail", &State::Running::detail));
}
constexpr auto record_members(RecordTag<State::Finished>) {
    return std::tuple(required("id", &State::Finished::id), required("view", &State::Finished::view),
                      required("reply", &State::Finished::reply), required("can_return", &State::Finished::can_return));
}
constexpr auto record_members(RecordTag<State::Interrupted>) {
    return std::tuple(required("id", &State::Interrupted::id), required("issue", &State::Interrupted::issue),
                      required("publication", &State::Interrupted::publication));
}

std::expected<std::string, std::string> serialize_check_state(const State& state) {
    core::Json object = core::Json::object();
    object["phase"] = std::string(phase_names[state.value.index()]);
    // An error writing any member is returned before anything is dumped.
    TRY(std::visit([&object](const auto& phase) { return write_record(object, phase); }, state.value));
    return core::dump_json(object);
}

}  // namespace porterly::desktop
