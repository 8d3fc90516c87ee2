#pragma once
// Exact conversions between clocks (sample rates, tick grids, decimal seconds) with 128-bit
// intermediates, rounding half up and refusing overflow. Errors are plain texts; callers wrap
// them in a Problem under their own operation.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"

namespace porterly::core {

using u128 = unsigned __int128;

inline constexpr std::string_view time_out_of_range_text =
    "A time in this project is outside the range Porterly can convert exactly";
inline constexpr std::string_view time_off_clock_text =
    "Time is not on the reviewed source clock; restore the original timing before returning";

template <class T>
using TimeResult = std::expected<T, std::string>;

// numerator / denominator units per second; no unit shorter than a picosecond.
struct ExactRate {
    std::uint64_t numerator = 1;
    std::uint64_t denominator = 1;
    bool operator==(const ExactRate&) const = default;
};

struct ExactDecimal {
    u128 numerator = 0;
    u128 denominator = 1;
};

struct TempoPoint {
    std::uint64_t position = 0;  // ticks
    double bpm = 120.0;
    bool operator==(const TempoPoint&) const = default;
};

TimeResult<ExactRate> checked_rate(std::uint64_t numerator, std::uint64_t denominator);
TimeResult<std::uint64_t> rescale_time(ExactRate from, std::uint64_t position, ExactRate to);
TimeResult<ExactDecimal> parse_exact_decimal(std::string_view text);
std::optional<u128> exact_pow10(unsigned n);
TimeResult<std::uint64_t> convert_exact_time(ExactRate rate, std::string_view text);
TimeResult<std::uint64_t> scale_by_ratio(ExactRate rate, std::string_view text);
TimeResult<std::string> format_sample_position(ExactRate rate, std::uint64_t position);

double ticks_to_seconds(std::span<const TempoPoint> changes, std::uint64_t position, std::uint32_t ticks_per_quarter,
                        double starting_bpm);

// A clip's place on a timeline, as the end checks see it.
struct TimedClip {
    std::string name;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

struct TimedTrack {
    std::vector<TimedClip> clips;
};

// Largest clip end, starting from `start_value`; refused on overflow (Logic writer texts).
Result<std::uint64_t> check_clip_ends(std::span<const TimedClip> clips, std::uint64_t start_value);
Result<std::uint64_t> check_track_clip_ends(std::span<const TimedTrack> tracks, std::uint64_t start_value);
// Same walk for packaged clips; an overflow gives the message text naming the clip.
TimeResult<std::uint64_t> check_clip_source_ranges(std::span<const TimedClip> clips, std::uint64_t start_value);

struct Placement {
    std::int64_t offset = 0;
    std::uint64_t length = 0;
};

// base + max(offset, 0) + length over every placement; the largest wins.
u128 max_placement_end(std::span<const Placement> placements, std::uint64_t base, u128 start_value);

}  // namespace porterly::core
