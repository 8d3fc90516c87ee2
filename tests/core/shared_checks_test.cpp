/*
 * These tests pin down the shared checks: free-space statistics of a volume, the refusal built for
 * an unsupported musical edit, and the validation of fade curves. They also cover the conversion
 * of clip gain in dB to amplitude and the placement of a note inside its clip. Each check returns
 * either a value or a user-facing message, and the tests fix those messages word for word.
 */
#include "core/model/shared_checks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "support/temp_dir.h"

namespace porterly::core {
namespace {

// Runs against the real temporary directory, so only relations between the counts are checked, not
// their values.
TEST(VolumeStatistics, DescribesTheVolumeOrGivesTheOsError) {
    porterly::testing::TempDir temp;
    auto statistics = volume_statistics(temp.path());
    ASSERT_TRUE(statistics.has_value());
    EXPECT_GT(statistics->fragment_size, 0u);
    EXPECT_GE(statistics->total_blocks, statistics->free_blocks);
    EXPECT_GE(statistics->free_blocks, statistics->available_blocks);
    EXPECT_EQ(available_bytes(*statistics), statistics->available_blocks * statistics->fragment_size);

    // A missing path yields the operating system's error code instead of statistics.
    auto missing = volume_statistics(temp / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().os_code, ENOENT);
}

// 2^62 blocks of 8 bytes is 2^65 bytes, past 64 bits, so the result clamps to the largest value.
TEST(VolumeStatistics, AvailableBytesSaturate) {
    VolumeStatistics huge;
    huge.available_blocks = std::uint64_t{1} << 62;
    huge.fragment_size = 8;
    EXPECT_EQ(available_bytes(huge), std::numeric_limits<std::uint64_t>::max());
}

TEST(SharedChecks, MusicalContractRefusal) {
    Problem problem = refuse_musical_contract("Overlapping takes");
    EXPECT_EQ(problem.operation, "validate musical contract");
    EXPECT_EQ(problem.item, "session");
    EXPECT_EQ(problem.message, "Overlapping takes");
    EXPECT_EQ(problem.advice, "Keep the preserved source and correct the identified unsupported edit/content before retrying");
    EXPECT_EQ(problem.code, ProblemCode::refused);
}

TEST(SharedChecks, FadeCurveMustBePositiveAndFinite) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Zero of either sign, negatives, infinities and NaN are all refused with the same message.
    for (double bad : {0.0, -0.0, -1.0, infinity, -infinity, std::numeric_limits<double>::quiet_NaN()}) {
        auto checked = check_fade_curve(bad);
        ASSERT_FALSE(checked.has_value()) << bad;
        EXPECT_EQ(checked.error(), "A fade curve has a shape Porterly cannot use. Keep its original settings");
    }
    // Any positive finite value passes, even the smallest denormal; no curve at all also passes.
    EXPECT_TRUE(check_fade_curve(std::numeric_limits<double>::denorm_min()).has_value());
    EXPECT_TRUE(check_fade_curve(2.5).has_value());
    EXPECT_TRUE(check_fade_curve(std::nullopt).has_value());
}

TEST(SharedChecks, ClipLevelToAmplitude) {
    // Amplitude is 10^(dB/20): 0 dB gives 1, -20 dB gives 0.1 and 6 dB gives about 1.995.
    EXPECT_EQ(clip_db_to_amplitude(0.0).value(), 1.0);
    EXPECT_NEAR(clip_db_to_amplitude(-20.0).value(), 0.1, 1e-15);
    EXPECT_NEAR(clip_db_to_amplitude(6.0).value(), 1.9952623149688795, 1e-12);
    const std::string message =
        "The clip level exceeds finite audio capacity; retain its source gain setting before converting";
    // 7000 dB would be 10^350, beyond what a double holds, so it is refused along with infinities
    // and NaN.
    for (double bad : {7000.0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        auto amplitude = clip_db_to_amplitude(bad);
        ASSERT_FALSE(amplitude.has_value()) << bad;
        EXPECT_EQ(amplitude.error(), message);
    }
}

TEST(SharedChecks, NoteMustLieInsideItsClip) {
    const std::string boundary =
        "A note crosses its clip boundary or has no duration; keep the source and use a conversion that supports "
        "this trim";
    const std::string placement =
        "A placed note exceeds the supported timeline range; keep the source and retain this diagnostic";
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();

    // Start 40 plus length 60 reaches exactly the clip length 100, which is allowed; the result is
    // the placed start, 1000 + 40.
    EXPECT_EQ(check_note_in_clip(40, 60, 1000, 100).value(), 1040u);  // ends exactly at the clip's end
    EXPECT_EQ(check_note_in_clip(0, 1, 0, 1).value(), 0u);

    struct Case {
        std::uint64_t start, length, position, clip_length;
        const std::string& message;
    };
    const Case cases[] = {
        {40, 61, 1000, 100, boundary},       // one frame past the end
        {10, 0, 1000, 100, boundary},        // no duration
        {max, 2, 0, max, boundary},          // the note's end passes 64 bits
        {10, 5, max - 5, 100, placement},    // the placed start passes 64 bits
        {10, 5, max - 12, 100, placement},   // the placed end passes 64 bits
    };
    // The message tells a note outside its clip apart from a placement that overflows the
    // timeline.
    for (const Case& c : cases) {
        auto placed = check_note_in_clip(c.start, c.length, c.position, c.clip_length);
        ASSERT_FALSE(placed.has_value()) << c.start << "+" << c.length << " at " << c.position;
        EXPECT_EQ(placed.error(), c.message);
    }
}

}  // namespace
}  // namespace porterly::core
