/*
 * Builds the report text that goes with a registry conversion. The report holds a how-to-open hint
 * chosen by the destination id, a loss summary from the fidelity ledger, a notice that may be
 * null, and a one-way warning for Logic Pro to REAPER. The report is a JSON object whose members
 * are sorted by name at every depth before it is dumped. Its text therefore depends only on its
 * content, not on the order in which members were set.
 */
#include "desktop/registry_conversion.h"

#include <map>

#include "core/json.h"
#include "core/ledger_json.h"
#include "desktop/catalog.h"

namespace porterly::desktop {

namespace {

// The same value with every object's members in ascending order of their names.
core::Json sorted_members(const core::Json& value) {
    // A std::map orders the names. The members are held by pointer, so nothing is copied until the
    // recursive call builds each sorted member.
    if (value.is_object()) {
        std::map<std::string, const core::Json*> members;
        for (const auto& [name, member] : value.items()) members.emplace(name, &member);
        core::Json sorted = core::Json::object();
        for (const auto& [name, member] : members) sorted[name] = sorted_members(*member);
        return sorted;
    }
    if (value.is_array()) {
        core::Json sorted = core::Json::array();
        // Array elements keep their order; only the objects inside them are sorted.
        for (const auto& element : value) sorted.push_back(sorted_members(element));
        return sorted;
    }
    return value;
}

// An id with no catalog descriptor is shown as the id itself.
std::string program_name(std::string_view id) {
    auto format = find_daw_descriptor(id);
    return format ? std::string(format->name) : std::string(id);
}

}  // namespace

std::string_view how_to_open_text(std::string_view to) {
    if (to == "logic") return "To open it, choose File, then Open in Logic Pro, and pick the new project.";
    if (to == "reaper") return "To open it, choose File, then Open project in REAPER, and pick the new project file.";
    if (to == "live") return "To open it, choose File, then Open Live Set in Ableton Live, and pick the new Live Set.";
    if (to == "pro_tools")
        return "To open it, open the new session in Pro Tools. Its audio is in the folder named Audio to import "
               "beside it: choose File, then Import, then Audio, and pick that folder.";
    // Any other id gets an empty text, and registry_report_text then leaves how_to_open out
    // entirely.
    return {};
}

std::string registry_report_text(std::string_view from, std::string_view to, std::span<const core::Entry> ledger,
                                 const std::optional<std::string>& notice) {
    core::Json report = core::Json::object();
    if (auto hint = how_to_open_text(to); !hint.empty()) report["how_to_open"] = hint;
    report["loss_summary"] = core::summary_json(core::summarize_fidelity(ledger));
    // notice is always present, as null when there is none, whereas how_to_open and one_way are
    // left out when they do not apply.
    report["notice"] = notice ? core::Json(*notice) : core::Json(nullptr);
    if (from == "logic" && to == "reaper")
        report["one_way"] = "This copy is one-way. Edits you make in " + program_name(to) +
                            " cannot return into your original " + program_name(from) +
                            " project. To return edits, convert for editing from your original instead.";
    return core::dump_json(sorted_members(report));
}

}  // namespace porterly::desktop
