/*
 * Checks that a source session fits the Logic audio writer's single profile, and converts its
 * timing exactly. encode_logic_clock maps the two accepted sample rates to fixed clock pairs.
 * check_logic_audio_profile refuses any rate, meter, track count or tempo outside the profile.
 * to_logic_ticks rescales note positions to 960 ticks per quarter or refuses them.
 * append_event_record adds one 16-byte record to an event buffer.
 */
#include "logic/writer/timing_profile.h"

#include <array>
#include <cmath>
#include <string>

#include "core/media/media_check.h"
#include "core/errors/refusals.h"

namespace porterly::logic {

core::Result<LogicClock> encode_logic_clock(std::uint32_t sample_rate) {
    // Only exact matches pass: 44,099 or 96,000 falls through to the refusal below.
    if (sample_rate == 44'100) return LogicClock{6, 0xE970};
    if (sample_rate == 48'000) return LogicClock{0, 0xF8AC};
    return std::unexpected(core::refuse(
        "encode Logic project clock", std::to_string(sample_rate),
        "No qualified native clock encoding for the selected rate",
        "Keep the source clock and review the available destination rate choices before converting; no rate was "
        "substituted"));
}

core::Status check_logic_audio_profile(std::uint32_t sample_rate, std::uint16_t meter_numerator,
                                       std::uint16_t meter_denominator, std::uint64_t track_count, double tempo) {
    // The rate is checked first against the listed session rates, so an unsupported rate is
    // reported before any meter, track or tempo problem.
    TRY(core::review_session_clock(sample_rate, std::span<const std::uint32_t>(core::logic_session_rates),
                                   "Logic native audio writer"));
    if (meter_numerator != 4 || meter_denominator != 4)
        return std::unexpected(core::refuse_logic_creation(
            "audio creation profile",
            "This project is not in 4/4, which Porterly cannot write yet. Your project was not changed. To convert it "
            "now, save a copy in 4/4 with no time signature changes, then convert the copy"));
    if (track_count < 1 || track_count > 255)
        return std::unexpected(core::refuse_logic_creation(
            "track inventory",
            "The current native audio writer requires 1 to 255 tracks; retain the complete source without dropping "
            "tracks"));
    // isfinite runs first, so NaN and infinity are refused; the floor test then keeps whole
    // numbers only, so 120 passes and 120.5 is refused.
    if (!std::isfinite(tempo) || tempo < 20.0 || tempo > 400.0 || std::floor(tempo) != tempo)
        return std::unexpected(core::refuse_logic_creation(
            "tempo",
            "This native audio profile needs a fixed whole-number tempo; retain the source timing until a compatible "
            "profile is available"));
    return {};
}

core::Result<std::uint32_t> to_logic_ticks(std::uint32_t source_ticks_per_quarter, std::string_view item,
                                           std::uint64_t source_ticks) {
    if (source_ticks_per_quarter == 0)
        return std::unexpected(core::refuse_logic_creation(item, "Source musical resolution is missing"));
    // The product is 128-bit, so a 64-bit tick count times 960 cannot overflow before the checks.
    // Example: at 480 source ticks per quarter, 240 ticks give 230,400, which divides to 480 Logic
    // ticks.
    const unsigned __int128 product = static_cast<unsigned __int128>(source_ticks) * logic_ticks_per_quarter;
    // A remainder means the position lies between Logic ticks: at 7 ticks per quarter, 1 tick
    // gives 960 % 7 = 1, so it is refused.
    if (product % source_ticks_per_quarter != 0)
        return std::unexpected(core::refuse_logic_creation(
            item, "A note falls between Logic's supported musical ticks; exact timing cannot be preserved"));
    const unsigned __int128 ticks = product / source_ticks_per_quarter;
    if (ticks > 0xFFFF'FFFFu)
        return std::unexpected(core::refuse_logic_creation(item, "A note exceeds Logic's musical time range"));
    return static_cast<std::uint32_t>(ticks);
}

void append_event_record(ByteBuffer& events, const std::array<std::uint8_t, 16>& record) {
    events.insert(events.end(), record.begin(), record.end());
}

}  // namespace porterly::logic
