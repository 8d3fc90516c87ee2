/*
 * Names automation targets, gives their value ranges and reads a lane's value at a time. It also
 * checks lanes before conversion. check_automation looks at the whole set: the lane count, the
 * track index and one lane per track and target. It then calls check_automation_lane for each
 * lane, which checks point count, time bounds, strict order and values, and reports the first
 * fault as user text. automation_value_at expects points in the strictly increasing order that
 * check enforces.
 */
#include "core/automation/automation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace porterly::core {

namespace {

constexpr double largest = std::numeric_limits<double>::max();
// Indexed by the target's variant index, in the same order as the names in automation_target_name.
// For example, pan runs from -1 to 1 and mute from 0 to 1.
constexpr double lowest_values[] = {0.0, -1.0, 0.0, 0.0, 0.0};
constexpr double highest_values[] = {largest, 1.0, 1.0, largest, 1.0};

// Ticks times 65536 plus the fraction, when the fraction fits in 16 bits, so two times subtract as
// one integer. Example: 2 ticks with fraction 32768 gives 163840.
unsigned __int128 fixed_point(AutomationTime time) {
    return (static_cast<unsigned __int128>(time.ticks) << 16) | time.fraction;
}

// Orders (track, target) keys without copying the targets' texts.
struct TrackTargetOrder {
    using Key = std::pair<std::uint64_t, const AutomationTarget*>;
    // Compares by track first and then by the target's own ordering through the pointer. The
    // pointed-to lanes must outlive any set that uses this order.
    bool operator()(const Key& a, const Key& b) const {
        if (a.first != b.first) return a.first < b.first;
        return *a.second < *b.second;
    }
};

}  // namespace

std::string_view automation_target_name(const AutomationTarget& target) {
    constexpr std::string_view names[] = {"volume", "pan", "mute", "send level", "plug-in setting"};
    // The variant index picks the name, so this list must keep the order of AutomationTarget's
    // alternatives.
    return names[target.index()];
}

bool same_automation_target(const AutomationTarget& a, const AutomationTarget& b) { return a == b; }

ValueRange automation_value_range(const AutomationTarget& target) {
    return {lowest_values[target.index()], highest_values[target.index()]};
}

// A time before the first point takes the first value. Between points, a ramp point interpolates
// linearly toward the next point and any other point holds its value.
std::optional<double> automation_value_at(std::span<const AutomationPoint> points, AutomationTime time) {
    if (points.empty()) return std::nullopt;
    if (time <= points.front().time) return points.front().value;
    // The last point at or before the time.
    auto after = std::upper_bound(points.begin(), points.end(), time,
                                  [](AutomationTime t, const AutomationPoint& point) { return t < point.time; });
    auto at = after - 1;
    // After the last point, or from a point that does not ramp, the value steps and is held.
    if (after == points.end() || !at->ramp) return at->value;
    double elapsed = static_cast<double>(fixed_point(time) - fixed_point(at->time));
    double span = static_cast<double>(fixed_point(after->time) - fixed_point(at->time));
    // Example: value 0 at tick 0 ramping to 1 at tick 100, read at tick 25, gives 25/100 = 0.25.
    // The span is nonzero because checked lanes have strictly increasing times.
    return at->value + (after->value - at->value) * (elapsed / span);
}

std::optional<std::string> check_automation(std::span<const AutomationLane> lanes, std::uint64_t track_count) {
    if (lanes.size() > max_automation_lanes) {
        return "This session has more automation than Porterly converts (" + std::to_string(lanes.size()) +
               " lanes; the limit is " + std::to_string(max_automation_lanes) + ")";
    }
    // Holds pointers into lanes, which live for the whole call; a failed emplace means the same
    // track already has that target.
    std::set<TrackTargetOrder::Key, TrackTargetOrder> seen;
    for (const auto& lane : lanes) {
        // Lanes are checked in order and the first fault found is returned, so the same input
        // always reports the same message.
        if (lane.track >= track_count) return "Some automation belongs to a track that is not in the session";
        if (!seen.emplace(lane.track, &lane.target).second) {
            return "A track has two " + std::string(automation_target_name(lane.target)) +
                   " lanes, so Porterly cannot tell which one to keep";
        }
        if (auto fault = check_automation_lane(lane)) return fault;
    }
    return std::nullopt;
}

std::optional<std::string> check_automation_lane(const AutomationLane& lane) {
    const std::string name(automation_target_name(lane.target));
    const auto& points = lane.points;
    if (points.empty()) return "A " + name + " lane has no points";
    if (points.size() > max_automation_points) {
        return "A " + name + " lane has more points than Porterly converts (" + std::to_string(points.size()) +
               "; the limit is " + std::to_string(max_automation_points) + ")";
    }
    // Each rule looks at every point before the next rule runs, so a lane with several faults
    // always reports the same one.
    for (const auto& point : points) {
        if (point.time.ticks > max_automation_ticks) return "A " + name + " lane has a point far beyond the end of any song";
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Using <= rejects two points at the same time as well as points out of order.
        if (points[i].time <= points[i - 1].time) return "The points of a " + name + " lane are not in order";
    }
    const ValueRange range = automation_value_range(lane.target);
    for (const auto& point : points) {
        if (!std::isfinite(point.value) || point.value < range.lowest || point.value > range.highest) {
            return "A " + name + " value in this session is outside what Porterly can write";
        }
    }
    // Mute is checked last, after the range test has already limited its values to 0 through 1, so
    // here only a value between 0 and 1 can fail.
    if (std::holds_alternative<MuteTarget>(lane.target)) {
        for (const auto& point : points) {
            if (point.value != 0.0 && point.value != 1.0) {
                return "A mute value in this session is neither on nor off, so Porterly cannot write it";
            }
        }
    }
    return std::nullopt;
}

}  // namespace porterly::core
