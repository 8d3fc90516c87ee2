#include <algorithm>
#include <cmath>
#include <limits>

#include "core/time/tempo_walk.h"

namespace porterly::core {

namespace {

// Both walks share these two expressions, so the prepared map answers exactly like the walk.
double arrival(double elapsed, std::uint64_t from_tick, std::uint64_t to_tick, double bpm,
               std::uint32_t ticks_per_quarter) {
    return elapsed + static_cast<double>(to_tick - from_tick) * 60.0 / (bpm * ticks_per_quarter);
}

std::uint64_t ticks_from(std::uint64_t tick, double elapsed, double bpm, std::uint32_t ticks_per_quarter,
                         double seconds) {
    double rest = std::round((seconds - elapsed) * bpm * ticks_per_quarter / 60.0);
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    if (!(rest >= 0.0)) return tick;
    if (rest >= 18446744073709551616.0) return largest;
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(tick, static_cast<std::uint64_t>(rest), &sum)) return largest;
    return sum;
}

}  // namespace

std::uint64_t seconds_to_ticks(std::span<const TempoPoint> points, std::uint32_t ticks_per_quarter,
                               double seconds, double initial_bpm) {
    double elapsed = 0.0;
    std::uint64_t tick = 0;
    double bpm = initial_bpm;
    for (const TempoPoint& point : points) {
        double at = arrival(elapsed, tick, point.position, bpm, ticks_per_quarter);
        if (at > seconds) break;
        tick = point.position;
        bpm = point.bpm;
        elapsed = at;
    }
    return ticks_from(tick, elapsed, bpm, ticks_per_quarter, seconds);
}

PreparedTempoMap::PreparedTempoMap(std::span<const TempoPoint> points, std::uint32_t ticks_per_quarter,
                                   double initial_bpm)
    : ticks_per_quarter_(ticks_per_quarter) {
    steps_.reserve(points.size() + 1);
    latest_arrival_.reserve(points.size());
    latest_tick_.reserve(points.size());
    steps_.push_back(Step{0, initial_bpm, 0.0});
    for (const TempoPoint& point : points) add_point(point);
}

void PreparedTempoMap::add_point(const TempoPoint& point) {
    const Step& last = steps_.back();
    double at = arrival(last.elapsed, last.tick, point.position, last.bpm, ticks_per_quarter_);
    // The walk stops at the first point that arrives after the wanted time. The largest arrival
    // so far never falls, so a binary search over it finds that same point even when arrivals do
    // not rise (points out of order, tempos that are not numbers); likewise for the ticks.
    double latest = latest_arrival_.empty() ? -std::numeric_limits<double>::infinity() : latest_arrival_.back();
    if (at > latest) latest = at;
    std::uint64_t latest_tick = latest_tick_.empty() ? 0 : latest_tick_.back();
    latest_arrival_.push_back(latest);
    latest_tick_.push_back(std::max(latest_tick, point.position));
    steps_.push_back(Step{point.position, point.bpm, at});
}

std::uint64_t PreparedTempoMap::ticks_at(double seconds) const {
    auto first_after = std::upper_bound(latest_arrival_.begin(), latest_arrival_.end(), seconds);
    const Step& step = steps_[static_cast<std::size_t>(first_after - latest_arrival_.begin())];
    return ticks_from(step.tick, step.elapsed, step.bpm, ticks_per_quarter_, seconds);
}

double PreparedTempoMap::seconds_at(std::uint64_t tick) const {
    // core::ticks_to_seconds counts only the points before the tick.
    auto first_at_or_after = std::lower_bound(latest_tick_.begin(), latest_tick_.end(), tick);
    const Step& step = steps_[static_cast<std::size_t>(first_at_or_after - latest_tick_.begin())];
    return arrival(step.elapsed, step.tick, tick, step.bpm, ticks_per_quarter_);
}

}  // namespace porterly::core
