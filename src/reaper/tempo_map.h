#pragma once
// REAPER keeps times in seconds; the session holds ticks. This module converts between the two
// through a tempo map and reads a project's timing: its tempo envelope, time signatures, markers
// and the mix state of each track.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/time/exact_time.h"
#include "core/time/tempo_walk.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::reaper {

// The tempo walk lives in the core, which the Pro Tools stems share.
using core::PreparedTempoMap;
using core::seconds_to_ticks;

// Mix states compare field by field; a volume or pan that is not a number differs from all.
bool timing_points_differ(const core::MixState& a, const core::MixState& b);

// A MARKER line (trimmed) that saves one end of a region rather than a marker.
bool marker_line_is_region(std::string_view trimmed);

// The timing of a project text. Refused when the TEMPO line or a tempo change cannot be read, or
// when a time signature has no meaning (numerator 0, denominator not a power of two).
core::Result<core::TimingSet> read_reaper_tempo_map(std::string_view text);

}  // namespace porterly::reaper
