/*
 * Converts times between clocks exactly. Decimal texts become a u128 fraction, which is multiplied
 * by a rate and divided with half-up rounding. Any step whose value would pass 128 bits, and any
 * result past 64 bits, gives the shared out-of-range text. Sample positions are formatted back as
 * seconds with twelve decimals, and tempo maps turn ticks into seconds in double precision. The
 * clip and placement walks fold a running largest end from a caller's start value, so they can be
 * chained across tracks.
 */
#include "core/time/exact_time.h"

#include <charconv>

namespace porterly::core {

namespace {

std::unexpected<std::string> out_of_range() { return std::unexpected(std::string(time_out_of_range_text)); }

std::optional<u128> multiply(u128 a, u128 b) {
    u128 product = 0;
    // __builtin_mul_overflow reports whether the exact product fits in u128; nullopt lets each
    // caller turn that into the range error.
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

// floor((n + floor(d / 2)) / d), refused when the sum overflows or the quotient passes 64 bits.
TimeResult<std::uint64_t> rounded_quotient(u128 n, u128 d) {
    u128 sum = 0;
    // Adding half the divisor before the floor division rounds halves up: 7/2 gives (7+1)/2 = 4,
    // and 5/3 gives (5+1)/3 = 2.
    if (__builtin_add_overflow(n, d / 2, &sum)) return out_of_range();
    u128 quotient = sum / d;
    if (quotient > UINT64_MAX) return out_of_range();
    return static_cast<std::uint64_t>(quotient);
}

// Length in bytes of a Unicode white-space character at the start of `text`, or 0.
std::size_t white_space_at(std::string_view text) {
    if (text.empty()) return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(0);
    // Space and the control bytes tab through carriage return, 0x09 to 0x0d, are each one byte
    // wide.
    if (first == ' ' || (first >= 0x09 && first <= 0x0d)) return 1;
    // C2 85 and C2 A0 are the UTF-8 forms of U+0085 and the no-break space U+00A0.
    if (first == 0xc2 && text.size() >= 2 && (byte(1) == 0x85 || byte(1) == 0xa0)) return 2;
    if (text.size() < 3) return 0;
    // The code point is built from three bytes but is used only when the lead byte is E0 to EF.
    // Example: E3 80 80 gives 0x3000, width 3.
    unsigned code = ((first & 0x0fu) << 12) | ((byte(1) & 0x3fu) << 6) | (byte(2) & 0x3fu);
    if ((first & 0xf0) != 0xe0) return 0;
    bool space = code == 0x1680 || (code >= 0x2000 && code <= 0x200a) || code == 0x2028 || code == 0x2029 ||
                 code == 0x202f || code == 0x205f || code == 0x3000;
    return space ? 3 : 0;
}

// Same test for the character that ends `text`.
std::size_t white_space_before_end(std::string_view text) {
    // A width counts only when the test on that suffix consumes it exactly. Example: for text
    // ending C2 A0, width 1 sees a lone A0 and fails, then width 2 matches.
    for (std::size_t width = 1; width <= 3 && width <= text.size(); ++width) {
        if (white_space_at(text.substr(text.size() - width)) == width) return width;
    }
    return 0;
}

std::string_view trim_unicode_space(std::string_view text) {
    while (std::size_t width = white_space_at(text)) text.remove_prefix(width);
    while (std::size_t width = white_space_before_end(text)) text.remove_suffix(width);
    return text;
}

std::string u128_to_text(u128 value) {
    // Zero needs its own case because the loop below emits no digit for it.
    if (value == 0) return "0";
    std::string digits;
    while (value > 0) {
        // Digits come out least significant first and are reversed on return.
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    return std::string(digits.rbegin(), digits.rend());
}

}  // namespace

TimeResult<ExactRate> checked_rate(std::uint64_t numerator, std::uint64_t denominator) {
    // Refusing zero keeps every divisor built from a checked rate nonzero.
    if (numerator == 0 || denominator == 0) return out_of_range();
    // More than 10^12 units per second would make a unit shorter than a picosecond: 10^12 over 1
    // passes, 10^12 + 1 over 1 is refused.
    if (u128{numerator} > u128{denominator} * 1'000'000'000'000u) return out_of_range();
    return ExactRate{numerator, denominator};
}

TimeResult<std::uint64_t> rescale_time(ExactRate from, std::uint64_t position, ExactRate to) {
    // Computes position * from.denominator * to.numerator / (from.numerator * to.denominator). The
    // first product, of two 64-bit values, always fits in u128, so only the third factor is
    // checked. Example: 48000 samples at 48000/1 moved to 44100/1 gives 2116800000 / 48000 =
    // 44100.
    auto n = multiply(u128{from.denominator} * position, to.numerator);
    if (!n) return out_of_range();
    return rounded_quotient(*n, u128{from.numerator} * to.denominator);
}

std::optional<u128> exact_pow10(unsigned n) {
    // Square-and-multiply: the bits of n choose which squares of 10 enter the result, so n = 5
    // (binary 101) multiplies 10 by 10^4. The base is squared only while bits remain, so 10^38,
    // the largest power that fits, is not refused because of an unused square.
    u128 result = 1;
    u128 base = 10;
    while (n > 0) {
        if (n & 1u) {
            auto product = multiply(result, base);
            if (!product) return std::nullopt;
            result = *product;
        }
        n >>= 1u;
        if (n > 0) {
            auto square = multiply(base, base);
            if (!square) return std::nullopt;
            base = *square;
        }
    }
    return result;
}

TimeResult<ExactDecimal> parse_exact_decimal(std::string_view text) {
    text = trim_unicode_space(text);
    bool negative = text.starts_with('-');
    // A leading minus is kept only for a zero value, checked after the digits: "-0.0" gives 0 and
    // "-1" is refused.
    if (negative || text.starts_with('+')) text.remove_prefix(1);

    std::string_view mantissa = text;
    std::int64_t exponent = 0;
    if (auto split = text.find_first_of("eE"); split != std::string_view::npos) {
        mantissa = text.substr(0, split);
        std::string_view exponent_text = text.substr(split + 1);
        if (exponent_text.find_first_of("eE") != std::string_view::npos) return out_of_range();
        if (exponent_text.starts_with('+')) {
            exponent_text.remove_prefix(1);
            // from_chars accepts a minus but no plus, so the plus is removed by hand. A following
            // minus is then refused, since "e+-3" would otherwise read as -3.
            if (exponent_text.starts_with('-')) return out_of_range();
        }
        std::int32_t parsed = 0;
        auto [end, error] = std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), parsed);
        if (error != std::errc{} || end != exponent_text.data() + exponent_text.size() || exponent_text.empty())
            return out_of_range();
        exponent = parsed;
    }
    // Exponents beyond plus or minus 30 are refused before any scaling.
    if (exponent < -30 || exponent > 30) return out_of_range();

    u128 value = 0;
    std::int64_t fraction_digits = 0;
    bool seen_point = false;
    bool seen_digit = false;
    // Digits build one integer while fraction_digits counts those after the point, so "12.50"
    // gives 1250 with 2 fraction digits.
    for (char c : mantissa) {
        if (c == '.') {
            if (seen_point) return out_of_range();
            seen_point = true;
            continue;
        }
        if (c < '0' || c > '9') return out_of_range();
        seen_digit = true;
        auto shifted = multiply(value, 10);
        if (!shifted || __builtin_add_overflow(*shifted, static_cast<u128>(c - '0'), &value)) return out_of_range();
        if (seen_point) ++fraction_digits;
    }
    // Empty text or a lone "." has no digit and is refused; "5." and ".5" pass.
    if (!seen_digit) return out_of_range();
    if (negative && value != 0) return out_of_range();

    // Example: "1.5e3" gives 15, one fraction digit and exponent 3, so 15 * 10^2 over 1 = 1500.
    // "2.5e-1" gives 25 over 10^(1+1), which is 25/100.
    if (exponent > fraction_digits) {
        auto scale = exact_pow10(static_cast<unsigned>(exponent - fraction_digits));
        if (!scale) return out_of_range();
        auto scaled = multiply(value, *scale);
        if (!scaled) return out_of_range();
        return ExactDecimal{*scaled, 1};
    }
    auto scale = exact_pow10(static_cast<unsigned>(fraction_digits - exponent));
    if (!scale) return out_of_range();
    return ExactDecimal{value, *scale};
}

TimeResult<std::uint64_t> convert_exact_time(ExactRate rate, std::string_view text) {
    auto decimal = TRY(parse_exact_decimal(text));
    // Units are rate.numerator * value / (rate.denominator * scale), rounded half up. Example:
    // 48000/1 with "1.5" gives 48000*15 / (1*10) = 72000.
    auto n = multiply(rate.numerator, decimal.numerator);
    auto d = multiply(rate.denominator, decimal.denominator);
    if (!n || !d) return out_of_range();
    return rounded_quotient(*n, *d);
}

TimeResult<std::uint64_t> scale_by_ratio(ExactRate rate, std::string_view text) {
    auto decimal = TRY(parse_exact_decimal(text));
    auto x_total = multiply(rate.numerator, decimal.numerator);
    auto y_total = multiply(rate.denominator, decimal.denominator);
    if (!x_total || !y_total) return out_of_range();
    auto units = rounded_quotient(*x_total, *y_total);
    if (!units) return units;
    auto whole = multiply(*units, *y_total);
    if (!whole) return out_of_range();
    // The text is on the clock when the rounding error is at most half a picosecond, that is |x -
    // units*y| * 2*10^12 * denominator <= y * numerator. Example: "0.00001" at 48000/1 gives x =
    // 48000 and y = 100000, so units = 0 and the difference is 48000. Then 9.6*10^16 exceeds
    // 4.8*10^9, and the time is refused.
    u128 difference = *x_total > *whole ? *x_total - *whole : *whole - *x_total;
    auto left = multiply(difference, u128{2'000'000'000'000u});
    if (!left) return out_of_range();
    left = multiply(*left, rate.denominator);
    auto right = multiply(*y_total, rate.numerator);
    if (!left || !right) return out_of_range();
    if (*left > *right) return std::unexpected(std::string(time_off_clock_text));
    return units;
}

TimeResult<std::string> format_sample_position(ExactRate rate, std::uint64_t position) {
    constexpr u128 pico = 1'000'000'000'000u;
    // The position in seconds times 10^12, rounded half up, is a whole number of picoseconds.
    // Example: 72000 at 48000/1 gives 1.5*10^12, formatted as "1.500000000000".
    auto n = multiply(u128{position} * rate.denominator, pico);
    if (!n) return out_of_range();
    u128 sum = 0;
    if (__builtin_add_overflow(*n, u128{rate.numerator / 2}, &sum)) return out_of_range();
    u128 total = sum / rate.numerator;
    std::string fraction = u128_to_text(total % pico);
    // The remainder is left-padded to twelve digits, so a remainder of 5 becomes eleven zeros and
    // then 5.
    return u128_to_text(total / pico) + "." + std::string(12 - fraction.size(), '0') + fraction;
}

double ticks_to_seconds(std::span<const TempoPoint> changes, std::uint64_t position, std::uint32_t ticks_per_quarter,
                        double starting_bpm) {
    double seconds = 0.0;
    std::uint64_t previous = 0;
    double tempo = starting_bpm;
    // Each change before the position closes the stretch since the previous change at the current
    // tempo, and its bpm then takes over. The differences are unsigned, so changes are expected in
    // ascending position. Example: 120 bpm, 480 ticks per quarter, no changes, position 960 gives
    // 960*60 / (120*480) = 1 second.
    for (const auto& change : changes) {
        if (change.position >= position) break;
        seconds += static_cast<double>(change.position - previous) * 60.0 / (tempo * ticks_per_quarter);
        previous = change.position;
        tempo = change.bpm;
    }
    seconds += static_cast<double>(position - previous) * 60.0 / (tempo * ticks_per_quarter);
    return seconds;
}

Result<std::uint64_t> check_clip_ends(std::span<const TimedClip> clips, std::uint64_t start_value) {
    std::uint64_t largest = start_value;
    for (const auto& clip : clips) {
        std::uint64_t end = 0;
        // Each end is summed with an overflow check, and the first clip whose end passes 2^64-1
        // ends the walk with a refusal naming it.
        if (__builtin_add_overflow(clip.start, clip.length, &end)) {
            return std::unexpected(refuse("create native Logic project", clip.name, "Clip end exceeds the session clock",
                                          "Your source is unchanged. Keep it and this diagnostic report; the identified "
                                          "content needs a supported conversion profile before a new project can be "
                                          "created"));
        }
        largest = std::max(largest, end);
    }
    return largest;
}

Result<std::uint64_t> check_track_clip_ends(std::span<const TimedTrack> tracks, std::uint64_t start_value) {
    std::uint64_t largest = start_value;
    // Passing largest into each call makes the result the largest end over all tracks, and an
    // overflow in any track stops the walk.
    for (const auto& track : tracks) largest = TRY(check_clip_ends(track.clips, largest));
    return largest;
}

TimeResult<std::uint64_t> check_clip_source_ranges(std::span<const TimedClip> clips, std::uint64_t start_value) {
    std::uint64_t largest = start_value;
    for (const auto& clip : clips) {
        std::uint64_t end = 0;
        if (__builtin_add_overflow(clip.start, clip.length, &end)) {
            return std::unexpected("Clip '" + clip.name +
                                   "' exceeds the source timeline range; retain its original placement before converting");
        }
        largest = std::max(largest, end);
    }
    return largest;
}

u128 max_placement_end(std::span<const Placement> placements, std::uint64_t base, u128 start_value) {
    u128 largest = start_value;
    for (const auto& placement : placements) {
        // A negative offset counts as 0, so a placement never ends before base + length. The sum
        // is held in u128, where two 64-bit values plus a positive 63-bit offset cannot overflow.
        u128 offset = placement.offset > 0 ? static_cast<u128>(placement.offset) : 0;
        largest = std::max(largest, u128{base} + offset + placement.length);
    }
    return largest;
}

}  // namespace porterly::core
