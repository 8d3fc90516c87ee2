#pragma once
// Logic automation as the session's lanes: one volume and one pan lane at most per track, as
// Logic plays them in Read mode. Everything else is counted under a plain description.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/automation.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"
#include "logic/documents/project_data.h"
#include "logic/intake/intake_model.h"

namespace porterly::logic {

using core::AutomationLeftOut;

struct LogicAutomationRead {
    std::vector<core::AutomationLane> lanes;  // volume lanes, then pan lanes; 960 ticks a quarter
    std::vector<AutomationLeftOut> left_out;  // sorted by description
    std::uint64_t points_before_start = 0;
    std::uint64_t ramp_segments = 0;
};

// A point of a lane before conversion: position in 1/65,536 ticks, value, ramp flag.
struct LanePoint {
    std::int64_t position = 0;
    double value = 0.0;
    bool ramp = false;
};

struct ConvertedLane {
    std::vector<core::AutomationPoint> points;
    std::uint64_t points_before_start = 0;
    std::uint64_t ramp_segments = 0;
};

core::Problem refuse_read_logic_automation(std::string_view item, std::string_view message);

// Points from the project start on: points before it are counted, and the value at 0 is kept.
core::Result<ConvertedLane> lane_points(std::string_view track, std::span<const LanePoint> points);

core::Result<LogicAutomationRead> read_logic_automation(Bytes project_data, const LogicIntake& intake);

}  // namespace porterly::logic
