#pragma once
// Automation lanes as the session model carries them, their evaluation at a time, and the
// checks every route applies before anything is written. The checks answer a message text that
// the caller wraps in its own Problem; they never clamp, sort or drop anything.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace porterly::core {

// What a lane controls. The variant index is the target's number (volume 0 ... plug-in setting 4).
struct VolumeTarget {
    auto operator<=>(const VolumeTarget&) const = default;
};
struct PanTarget {
    auto operator<=>(const PanTarget&) const = default;
};
struct MuteTarget {
    auto operator<=>(const MuteTarget&) const = default;
};
struct SendLevelTarget {
    std::uint32_t send = 0;
    auto operator<=>(const SendLevelTarget&) const = default;
};
struct PluginSettingTarget {
    std::string plugin;
    std::string parameter;
    auto operator<=>(const PluginSettingTarget&) const = default;
};
using AutomationTarget = std::variant<VolumeTarget, PanTarget, MuteTarget, SendLevelTarget, PluginSettingTarget>;

// "volume", "pan", "mute", "send level" or "plug-in setting".
std::string_view automation_target_name(const AutomationTarget& target);

// Same kind; a send level also needs the same send number, a plug-in setting the same plug-in
// and parameter texts (byte for byte).
bool same_automation_target(const AutomationTarget& a, const AutomationTarget& b);

// Inclusive bounds of a target's values; every value must also be finite.
struct ValueRange {
    double lowest = 0.0;
    double highest = 0.0;
};
ValueRange automation_value_range(const AutomationTarget& target);

// A point time in session ticks with a fraction in 1/65,536 of a tick; compares as the 80-bit
// number ticks x 65,536 + fraction.
struct AutomationTime {
    std::uint64_t ticks = 0;
    std::uint16_t fraction = 0;
    auto operator<=>(const AutomationTime&) const = default;
};

struct AutomationPoint {
    AutomationTime time;
    double value = 0.0;
    bool ramp = false;  // set: the value moves linearly to the next point; clear: it holds
    bool operator==(const AutomationPoint&) const = default;
};

struct AutomationLane {
    std::vector<AutomationPoint> points;  // strictly increasing in time
    AutomationTarget target;
    std::uint64_t track = 0;  // index into the session's tracks
    bool operator==(const AutomationLane&) const = default;
};

inline constexpr std::size_t max_automation_lanes = 20'000;
inline constexpr std::size_t max_automation_points = 100'000;
inline constexpr std::uint64_t max_automation_ticks = std::uint64_t{1} << 40;

// The lane's value at a time; nothing only when the lane has no points.
std::optional<double> automation_value_at(std::span<const AutomationPoint> points, AutomationTime time);

// The first fault of a session's lanes: the lane limit, then per lane in order its track, a
// repeated (track, target) pair and the lane's own check.
std::optional<std::string> check_automation(std::span<const AutomationLane> lanes, std::uint64_t track_count);

// The first fault of one lane: no points, too many, too late, out of order, out of range, and a
// mute value that is neither on nor off.
std::optional<std::string> check_automation_lane(const AutomationLane& lane);

}  // namespace porterly::core
