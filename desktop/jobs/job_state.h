#pragma once
// What became of one saved job: still running, finished with a readable reply, or interrupted.
// Built once by the saved-job check and written once as compact JSON for the interface and the
// `--check-job` mode; nothing reads it back.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "core/text/json.h"
#include "desktop/records/failure.h"
#include "desktop/records/reply.h"

namespace porterly::desktop {

inline constexpr std::string_view running_job_detail =
    "The conversion is still running. Keep the project and its new copy unchanged, wait, then check this job "
    "again. Do not start another conversion.";

struct State {
    // A worker still holds the job's lease.
    struct Running {
        std::string id;
        std::string detail;
    };
    // The job left a readable reply.
    struct Finished {
        std::string id;
        core::Json view;  // the ready-made result view, written unchanged
        Reply reply;
        bool can_return = false;
    };
    // The job ended without a confirmed result.
    struct Interrupted {
        std::string id;
        Failure issue;
        std::optional<std::filesystem::path> publication;  // a verified publication workspace
    };

    std::variant<Running, Finished, Interrupted> value;
};

// The record as compact JSON: "phase" first, then the phase's members in their fixed order.
// Fails on a path that is not UTF-8 ("path contains invalid UTF-8 characters"); no partial
// text is ever returned.
std::expected<std::string, std::string> serialize_check_state(const State& state);

}  // namespace porterly::desktop
