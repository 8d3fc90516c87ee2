#pragma once
// The times a written project puts into its text: seconds of session ticks through the tempo
// points of the timing, the session's note grid and the tempo that holds before the first point.

#include <cstdint>
#include <span>

#include "core/time/exact_time.h"
#include "reaper/tempo_map.h"

namespace porterly::reaper {

class ProjectClock {
public:
    ProjectClock(std::span<const core::TempoPoint> points, std::uint32_t ticks_per_quarter, double head_tempo);

    double seconds(std::uint64_t tick) const { return map_.seconds_at(tick); }
    // A stretch of `length` ticks from `start`, its end held at the largest tick.
    double span(std::uint64_t start, std::uint64_t length) const;
    // The tempo of the last point at or before the tick, else the head tempo.
    double bpm_at(std::uint64_t tick) const;
    std::uint32_t ticks_per_quarter() const { return ticks_per_quarter_; }
    double head_tempo() const { return head_tempo_; }

private:
    PreparedTempoMap map_;
    std::span<const core::TempoPoint> points_;
    std::uint32_t ticks_per_quarter_;
    double head_tempo_;
};

}  // namespace porterly::reaper
