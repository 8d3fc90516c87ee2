#pragma once
// The track envelopes of a REAPER project: volume, pan and mute become automation lanes; every
// other envelope, and every one of these that cannot be carried, is counted under a plain
// description for the report.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/automation/automation.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::reaper {

struct ReaperEnvelopes {
    std::vector<core::AutomationLane> lanes;        // in the order their envelopes close
    std::vector<core::AutomationLeftOut> left_out;  // one per description, sorted by description
    bool operator==(const ReaperEnvelopes&) const = default;
};

// Envelopes of a project text; only the tempo map can refuse.
core::Result<ReaperEnvelopes> read_reaper_envelopes_text(std::string_view text);

// The same from the project file (size cap and text check first).
core::Result<ReaperEnvelopes> read_reaper_envelopes(const std::filesystem::path& project);

// The lanes alone, for read_automation.
core::Result<std::vector<core::AutomationLane>> read_reaper_lanes(const std::filesystem::path& project);

// What was left out, for automation_left_out: empty when the project cannot be read.
std::vector<core::AutomationLeftOut> read_reaper_automation_left_out(const std::filesystem::path& project);

}  // namespace porterly::reaper
