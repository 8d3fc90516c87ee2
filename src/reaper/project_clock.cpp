/*
 * Converts session ticks into project seconds and answers the tempo at a tick. seconds and span go
 * through the tempo map prepared once in the constructor. bpm_at searches the raw points, which
 * must be sorted by position and must outlive the clock, since only a span of them is kept.
 */
#include "reaper/project_clock.h"

#include <algorithm>
#include <limits>

namespace porterly::reaper {

ProjectClock::ProjectClock(std::span<const core::TempoPoint> points, std::uint32_t ticks_per_quarter,
                           double head_tempo)
    : map_(points, ticks_per_quarter, head_tempo),
      points_(points),
      ticks_per_quarter_(ticks_per_quarter),
      head_tempo_(head_tempo) {}

double ProjectClock::span(std::uint64_t start, std::uint64_t length) const {
    std::uint64_t end = 0;
    // The end is held at the largest tick rather than wrapping, so a huge length still measures
    // forward from start.
    if (__builtin_add_overflow(start, length, &end)) end = std::numeric_limits<std::uint64_t>::max();
    return seconds(end) - seconds(start);
}

double ProjectClock::bpm_at(std::uint64_t tick) const {
    auto after = std::upper_bound(points_.begin(), points_.end(), tick,
                                  [](std::uint64_t at, const core::TempoPoint& point) { return at < point.position; });
    if (after == points_.begin()) return head_tempo_;
    return std::prev(after)->bpm;
}

}  // namespace porterly::reaper
