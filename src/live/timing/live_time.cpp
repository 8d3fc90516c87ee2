/*
 * Converts Live beat values to ticks, encodes time signatures as Live's single number, and formats
 * sample positions as exact decimal beat or second texts through the core exact-time helpers,
 * turning their failures into musical-contract refusals.
 */
#include "live/timing/live_time.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/time/exact_time.h"
#include "core/model/shared_checks.h"

namespace porterly::live {

namespace {

core::Result<std::string> exact_text(std::uint64_t units, std::uint64_t per, std::uint64_t position) {
    // The rate is units samples per per output units; for beats that is 60 × rate ÷ tempo, so
    // 48,000 Hz at 120 bpm gives 2,880,000 ÷ 120 = 24,000 samples a beat.
    core::TimeResult<core::ExactRate> rate = core::checked_rate(units, per);
    if (!rate) return std::unexpected(core::refuse_musical_contract(rate.error()));
    core::TimeResult<std::string> text = core::format_sample_position(*rate, position);
    if (!text) return std::unexpected(core::refuse_musical_contract(text.error()));
    return std::move(*text);
}

}  // namespace

std::uint64_t beats_to_ticks(double beats) {
    if (std::isnan(beats) || beats <= 0) return 0;
    // Capping before the cast keeps the conversion to uint64 in range.
    double ticks = std::min(beats * live_ticks_per_beat, static_cast<double>(live_tick_limit));
    return static_cast<std::uint64_t>(std::round(ticks));
}

std::string int_text(std::int32_t value) { return std::to_string(value); }

std::optional<std::uint32_t> live_time_signature_code(std::uint32_t numerator, std::uint32_t denominator) {
    // d & (d − 1) is zero only for powers of two, and denominator 0 is caught first.
    if (numerator == 0 || denominator == 0 || (denominator & (denominator - 1)) != 0) return std::nullopt;
    std::uint32_t power = static_cast<std::uint32_t>(std::countr_zero(denominator));
    // Done in 64 bits so the fit check can see codes above 32 bits; 6/8 gives 6 − 1 + 99 × 3 =
    // 302.
    std::uint64_t code = std::uint64_t{numerator} - 1 + 99 * std::uint64_t{power};
    if (code > 0xFFFF'FFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(code);
}

core::Result<std::string> beats_text_from_samples(std::uint64_t position, std::uint32_t rate, std::uint32_t tempo) {
    return exact_text(std::uint64_t{60} * rate, tempo, position);
}

core::Result<std::string> seconds_text_from_samples(std::uint64_t position, std::uint32_t rate) {
    return exact_text(rate, 1, position);
}

}  // namespace porterly::live
