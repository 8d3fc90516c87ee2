#pragma once
// Seconds to ticks through a tempo map: the inverse of ticks_to_seconds, walked once or prepared
// for many answers.

#include <cstdint>
#include <span>
#include <vector>

#include "core/time/exact_time.h"

namespace porterly::core {

// Ticks at `seconds`: walks the tempo points from tick 0 at `initial_bpm`, moving onto each point
// whose time does not pass the wanted one, then adds the rest at the tempo reached, rounded half
// away from zero and held within 0 .. 2^64-1. Never fails.
std::uint64_t seconds_to_ticks(std::span<const TempoPoint> points, std::uint32_t ticks_per_quarter,
                               double seconds, double initial_bpm);

// The same map prepared once for many conversions: each answer costs a binary search instead of
// a walk over the points, and equals seconds_to_ticks and core::ticks_to_seconds bit for bit.
class PreparedTempoMap {
public:
    PreparedTempoMap(std::span<const TempoPoint> points, std::uint32_t ticks_per_quarter, double initial_bpm);

    // Extends the map by one more point, as if it had been in the list.
    void add_point(const TempoPoint& point);

    std::uint64_t ticks_at(double seconds) const;
    double seconds_at(std::uint64_t tick) const;

private:
    struct Step {
        std::uint64_t tick = 0;
        double bpm = 0.0;
        double elapsed = 0.0;  // seconds at `tick`
    };
    std::uint32_t ticks_per_quarter_;
    std::vector<Step> steps_;             // the start, then one per point
    std::vector<double> latest_arrival_;  // per point: the largest arrival time up to it
    std::vector<std::uint64_t> latest_tick_;  // per point: the largest tick up to it
};

}  // namespace porterly::core
