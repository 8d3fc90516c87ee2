#pragma once
// The timing of a Live set: tempo and time-signature steps from the main track's automation,
// locators as markers, and each track's mixer.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/errors/result.h"
#include "core/model/session_model.h"
#include "live/container/live_document.h"

namespace porterly::live {

struct AutomationPoint {
    double beats = 0;
    double value = 0;
    bool operator==(const AutomationPoint&) const = default;
};

// The breakpoints of the main track's "Tempo" or "TimeSignature" control, by time (stable).
std::vector<AutomationPoint> automation_points(Element main_track, std::string_view control);

// Code = (numerator − 1) + 99 × log2(denominator), clamped and cut as Live reads it.
core::MeterPoint decode_time_signature(std::uint64_t tick, double code);

core::Result<core::TimingSet> read_live_timing(const std::filesystem::path& path);
// Reads timing from an already opened set.
core::TimingSet timing_of_set(Element live_set, Element main_track);

}  // namespace porterly::live
