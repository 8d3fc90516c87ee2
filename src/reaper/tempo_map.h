#pragma once
// REAPER keeps times in seconds; the session holds ticks. This module converts between the two
// through a tempo map and reads a project's timing: its tempo envelope, time signatures, markers
// and the mix state of each track.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/time/exact_time.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::reaper {

// Ticks at `seconds`: walks the tempo points from tick 0 at `initial_bpm`, moving onto each point
// whose time does not pass the wanted one, then adds the rest at the tempo reached, rounded half
// away from zero and held within 0 .. 2^64-1. Never fails.
std::uint64_t seconds_to_ticks(std::span<const core::TempoPoint> points, std::uint32_t ticks_per_quarter,
                               double seconds, double initial_bpm);

// The same map prepared once for many conversions: each answer costs a binary search instead of
// a walk over the points, and equals seconds_to_ticks and core::ticks_to_seconds bit for bit.
class PreparedTempoMap {
public:
    PreparedTempoMap(std::span<const core::TempoPoint> points, std::uint32_t ticks_per_quarter, double initial_bpm);

    // Extends the map by one more point, as if it had been in the list.
    void add_point(const core::TempoPoint& point);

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

// Mix states compare field by field; a volume or pan that is not a number differs from all.
bool timing_points_differ(const core::MixState& a, const core::MixState& b);

// The timing of a project text. Refused when the TEMPO line or a tempo change cannot be read, or
// when a time signature has no meaning (numerator 0, denominator not a power of two).
core::Result<core::TimingSet> read_reaper_tempo_map(std::string_view text);

}  // namespace porterly::reaper
