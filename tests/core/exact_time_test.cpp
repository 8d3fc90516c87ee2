/*
 * Tests the exact time arithmetic. Rates are checked to lie within bounds, and counts are rescaled
 * between rates with half-up rounding that refuses to overflow. Decimal text parses into an exact
 * numerator and denominator, and seconds convert to samples. Sample positions are formatted and
 * must scale back onto the clock. Tempo-map ticks convert to seconds, and clip ends are checked
 * against the session clock. Refusals use shared message constants, and clip failures carry the
 * clip's name.
 */
#include "core/time/exact_time.h"

#include <gtest/gtest.h>

namespace porterly::core {
namespace {

constexpr ExactRate rate_48k{48000, 1};

TEST(ExactRate, Bounds) {
    EXPECT_TRUE(checked_rate(48000, 1).has_value());
    // 10^12 is the largest accepted rate numerator, and a zero in either part is refused.
    EXPECT_TRUE(checked_rate(1'000'000'000'000, 1).has_value());
    EXPECT_FALSE(checked_rate(0, 1).has_value());
    EXPECT_FALSE(checked_rate(1, 0).has_value());
    EXPECT_EQ(checked_rate(1'000'000'000'001, 1).error(), time_out_of_range_text);
}

TEST(RescaleTime, RoundsHalfUpAndRefusesOverflow) {
    // One sample at 48000 is 44100 / 48000 = 0.91875 samples at 44100, which rounds to 1; two
    // samples give 1.8375, which rounds to 2.
    EXPECT_EQ(rescale_time(rate_48k, 1, {44100, 1}).value(), 1u);
    EXPECT_EQ(rescale_time(rate_48k, 2, {44100, 1}).value(), 2u);
    EXPECT_EQ(rescale_time(rate_48k, 0, {44100, 1}).value(), 0u);
    // 1 unit at 2/1 is exactly 0.5 units at 1/1: rounds up.
    EXPECT_EQ(rescale_time({2, 1}, 1, {1, 1}).value(), 1u);
    // 3 units at 2/1 is exactly 1.5, which rounds up to 2.
    EXPECT_EQ(rescale_time({2, 1}, 3, {1, 1}).value(), 2u);
    // Results past 64 bits are refused, not wrapped or saturated.
    EXPECT_FALSE(rescale_time({1, 1}, UINT64_MAX, {2, 1}).has_value());
    EXPECT_EQ(rescale_time({1, 1}, UINT64_MAX, {1, 1}).value(), UINT64_MAX);
    // The 128-bit product y1 * p * x2 at its limit.
    EXPECT_FALSE(rescale_time({UINT64_MAX, UINT64_MAX}, UINT64_MAX, {UINT64_MAX, 1}).has_value());
}

TEST(ParseExactDecimal, AcceptedForms) {
    struct Case {
        const char* text;
        unsigned long long numerator;
        unsigned long long denominator;
    };
    const Case cases[] = {
        {"1.5", 15, 10}, {" 2 ", 2, 1}, {"1e3", 1000, 1}, {"1.25e-2", 125, 10000}, {"-0", 0, 1},
        {"-0.000", 0, 1000}, {".5", 5, 10}, {"5.", 5, 1}, {"+3", 3, 1}, {"\u00a07\u3000", 7, 1},
    };
    for (const auto& c : cases) {
        auto parsed = parse_exact_decimal(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_TRUE(parsed->numerator == c.numerator && parsed->denominator == c.denominator) << c.text;
    }
}

TEST(ParseExactDecimal, RefusedForms) {
    // Refused: any negative other than zero, exponents beyond 30 either way, repeated parts, inner
    // spaces, empty or sign-only text, hexadecimal, and 2^128. All use the out-of-range message.
    for (const char* text : {"-1", "1e31", "1e-31", "1e2e3", "1..2", "1 2", "", "+", "e5", "0x10", ".", "1e", "1e+-2",
                             "340282366920938463463374607431768211456"}) {
        auto parsed = parse_exact_decimal(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error(), time_out_of_range_text);
    }
    // The largest 128-bit value itself still parses.
    EXPECT_TRUE(parse_exact_decimal("340282366920938463463374607431768211455").has_value());
}

TEST(ExactPow10, FitsUpTo38) {
    EXPECT_EQ(exact_pow10(0).value(), u128{1});
    EXPECT_EQ(exact_pow10(3).value(), u128{1000});
    // 10^38 fits in 128 bits and 10^39 does not.
    EXPECT_TRUE(exact_pow10(38).has_value());
    EXPECT_FALSE(exact_pow10(39).has_value());
}

TEST(ConvertExactTime, RoundsToNearestUnit) {
    EXPECT_EQ(convert_exact_time(rate_48k, "0.5").value(), 24000u);
    // 0.00001 s is 0.48 samples, which rounds to 0; the next value is just over half a sample, so
    // it rounds to 1.
    EXPECT_EQ(convert_exact_time(rate_48k, "0.00001").value(), 0u);
    EXPECT_EQ(convert_exact_time(rate_48k, "0.0000104166666667").value(), 1u);
}

TEST(ScaleByRatio, AcceptsOnlyTimesOnTheClock) {
    EXPECT_EQ(scale_by_ratio(rate_48k, "1").value(), 48000u);
    // 0.000020833333 s is 0.999999984 samples and is accepted as 1, while 0.00001 s is 0.48
    // samples and does not fall on a sample.
    EXPECT_EQ(scale_by_ratio(rate_48k, "0.000020833333").value(), 1u);
    EXPECT_EQ(scale_by_ratio(rate_48k, "0.00001").error(), time_off_clock_text);
    EXPECT_EQ(scale_by_ratio(rate_48k, "20000000000000000000").error(), time_out_of_range_text);
}

TEST(FormatSamplePosition, TwelveFractionDigitsAndRoundTrip) {
    EXPECT_EQ(format_sample_position(rate_48k, 0).value(), "0.000000000000");
    EXPECT_EQ(format_sample_position(rate_48k, 48000).value(), "1.000000000000");
    auto text = format_sample_position({44100, 1}, 1).value();
    // One sample at 44100 is 0.0000226757369… s, rounded to twelve digits; those digits still
    // scale back to exactly 1.
    EXPECT_EQ(text, "0.000022675737");
    EXPECT_EQ(scale_by_ratio({44100, 1}, text).value(), 1u);
    EXPECT_FALSE(format_sample_position({1, UINT64_MAX}, UINT64_MAX).has_value());
}

TEST(TicksToSeconds, WalksTheTempoMap) {
    // With 960 ticks per beat at 120 bpm, 960 ticks is one beat, 0.5 s. With a change to 60 bpm at
    // tick 960, the second beat takes 1 s, giving 1.5.
    EXPECT_DOUBLE_EQ(ticks_to_seconds({}, 960, 960, 120.0), 0.5);
    const TempoPoint changes[] = {{960, 60.0}};
    EXPECT_DOUBLE_EQ(ticks_to_seconds(changes, 1920, 960, 120.0), 1.5);
    // A change at the position itself is not reached.
    EXPECT_DOUBLE_EQ(ticks_to_seconds(changes, 960, 960, 120.0), 0.5);
}

TEST(TimelineEnds, LargestEndOrOverflowNamesTheClip) {
    const TimedClip clips[] = {{"a", 10, 5}, {"b", 2, 3}};
    // The clip ends are 15 and 5, so the result is the largest, 15. A larger second argument of
    // 100 is returned instead.
    EXPECT_EQ(check_clip_ends(clips, 0).value(), 15u);
    EXPECT_EQ(check_clip_ends(clips, 100).value(), 100u);

    // UINT64_MAX - 1 + 2 wraps, so it is refused and the message names the clip.
    const TimedClip overflowing[] = {{"late take", UINT64_MAX - 1, 2}};
    auto refused = check_clip_ends(overflowing, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().item, "late take");
    EXPECT_EQ(refused.error().message, "Clip end exceeds the session clock");
    EXPECT_EQ(refused.error().operation, "create native Logic project");

    const TimedTrack tracks[] = {{{clips[0]}}, {{overflowing[0]}}};
    // One overflowing track is enough to refuse the whole set.
    EXPECT_FALSE(check_track_clip_ends(tracks, 0).has_value());
    EXPECT_EQ(check_clip_source_ranges(overflowing, 0).error(),
              "Clip 'late take' exceeds the source timeline range; retain its original placement before converting");

    const Placement placements[] = {{-5, 10}, {UINT64_MAX / 2, UINT64_MAX}};
    // The expected value is the second placement's end, UINT64_MAX / 2 + UINT64_MAX, plus the
    // UINT64_MAX passed in. The sum is held in 128 bits without wrapping.
    EXPECT_EQ(max_placement_end(placements, UINT64_MAX, 0),
              u128{UINT64_MAX} + u128{UINT64_MAX / 2} + u128{UINT64_MAX});
}

}  // namespace
}  // namespace porterly::core
