#pragma once
// Logic's fader word (8.24 fixed point; amplitude (v / 90)^2, unity at 0x5A000000), the static
// level of each track's channel, and the translation of Read-mode volume automation into one
// volume lane per track.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"
#include "core/handoff_checks/round_trip_checks.h"
#include "logic/automation/automation_inventory.h"
#include "logic/documents/project_data.h"
#include "logic/intake/intake_model.h"

namespace porterly::logic {

inline constexpr std::uint32_t unity_fader_word = 0x5A00'0000;
inline constexpr std::uint32_t max_fader_word = 0x7F00'0000;

using core::VolumeLane;
using core::VolumePoint;

struct StaticLevel {
    std::string track;  // the track's identity
    double amplitude = 0.0;
    bool operator==(const StaticLevel&) const = default;
};

// Volume lanes by track number.
using VolumeLanes = std::map<std::uint64_t, VolumeLane>;

core::Result<double> decode_logic_fader(std::uint32_t word);

core::Result<std::vector<StaticLevel>> read_logic_static_levels(Bytes project_data, const LogicIntake& intake);

// One track's volume events as points; `admit_flag_64` admits points whose flags are exactly 64.
core::Result<VolumeLane> decode_volume_events(const LogicTrack& track, std::span<const LogicAutomationEvent> events,
                                              bool admit_flag_64);

core::Result<VolumeLanes> translate_logic_volume(Bytes project_data, const LogicIntake& intake);
// The same, refusing a project without any lane.
core::Result<VolumeLanes> require_read_volume_lane(Bytes project_data, const LogicIntake& intake);

core::Problem refuse_translate_logic_volume(std::string_view item, std::string_view message);
core::Problem refuse_translate_logic_volume(std::uint64_t item, std::string_view message);

// A region-drawn automation record among whole 16-byte records: top bit of byte 7 clear and a
// code (byte 0 + (byte 1 & 0x3F) * 256) of 80 to 95.
bool is_region_automation_record(Bytes record);
std::uint16_t region_automation_code(Bytes record);

}  // namespace porterly::logic
