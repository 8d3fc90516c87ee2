#pragma once
// Live's time base (beats of 960,000 ticks) and the exact decimal time texts written into sets.

#include <cstdint>
#include <optional>
#include <string>

#include "core/errors/result.h"

namespace porterly::live {

inline constexpr std::uint32_t live_ticks_per_beat = 960'000;
inline constexpr std::uint64_t live_tick_limit = std::uint64_t{1} << 50;

// max(beats, 0) × 960,000, at most 2^50, rounded half away from zero (NaN counts as 0).
std::uint64_t beats_to_ticks(double beats);

std::string int_text(std::int32_t value);

// numerator − 1 + 99 × log2(denominator): 4/4 is 201, 3/4 is 200, 6/8 is 302. None when the
// denominator is not a power of two (0 included) or the code would not fit.
std::optional<std::uint32_t> live_time_signature_code(std::uint32_t numerator, std::uint32_t denominator);

// position × tempo ÷ (60 × rate) beats, with exactly 12 fractional digits.
core::Result<std::string> beats_text_from_samples(std::uint64_t position, std::uint32_t rate, std::uint32_t tempo);
// position ÷ rate seconds, with exactly 12 fractional digits.
core::Result<std::string> seconds_text_from_samples(std::uint64_t position, std::uint32_t rate);

}  // namespace porterly::live
