/*
 * Tests the checks applied to round-trip inputs: volume event lanes, the MIDI source range with
 * its pre-roll, and the reading of round-trip input files. Each check returns either the accepted
 * value or a refusal whose message the tests pin word for word.
 */
#include "core/handoff_checks/round_trip_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/temp_dir.h"

namespace porterly::core {
namespace {

TEST(RoundTripChecksTest, VolumeEventsMustBePresentFiniteAndIncreasing) {
    const std::string absent = "Volume target/events absent or event budget exceeded";
    const std::string unusable = "Volume time/gain must be finite and nonnegative";
    const std::string order = "Volume events must have distinct increasing times";
    // A lane holds a target name and its points. An amplitude of -0.0 counts as nonnegative and
    // passes.
    VolumeLane lane{"track", {{0, 1.0, 0.0, false}, {10, -0.0, 0.0, false}}};
    EXPECT_EQ(check_volume_events(lane), std::nullopt);
    EXPECT_EQ(check_volume_events(VolumeLane{"", lane.points}), absent);
    EXPECT_EQ(check_volume_events(VolumeLane{"track", {}}), absent);
    // Negative, infinite and NaN values are refused in either value field of a point.
    for (double bad : {-0.5, std::numeric_limits<double>::infinity(), std::nan("")}) {
        VolumeLane broken = lane;
        broken.points[1].amplitude = bad;
        EXPECT_EQ(check_volume_events(broken), unusable);
        broken.points[1].amplitude = 1.0;
        broken.points[1].second_value = bad;
        EXPECT_EQ(check_volume_events(broken), unusable);
    }
    // A negative position is refused with the same message as an unusable value. Two points at one
    // position are refused as out of order.
    VolumeLane early = lane;
    early.points[0].position = -1;
    EXPECT_EQ(check_volume_events(early), unusable);
    VolumeLane same = lane;
    same.points[1].position = 0;
    EXPECT_EQ(check_volume_events(same), order);
}

// The pre-roll is how far the lowest event position lies below zero. With positions 40, -960 and 0
// it is 960, and with no positions it is 0. A looped range with any pre-roll is refused.
TEST(RoundTripChecksTest, MidiSourceRangeGivesThePreRoll) {
    std::vector<std::int64_t> positions{40, -960, 0};
    EXPECT_EQ(check_midi_source_range({"Riff", positions, 3840, 3840, false}).value(),
              (CheckedMidiRange{960, 3840, 3840, false}));
    EXPECT_EQ(check_midi_source_range({"Riff", {}, 10, 20, true}).value(), (CheckedMidiRange{0, 10, 20, true}));
    auto looped = check_midi_source_range({"Riff", positions, 3840, 7680, true});
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().message, "Looped MIDI with source pre-roll needs an explicit loop-start mapping");
    EXPECT_EQ(looped.error().item, "Riff");
    EXPECT_EQ(check_midi_source_range({"Riff", {}, 0, 10, false}).error().message,
              "The MIDI source or playback range is empty");
    // INT64_MIN gives a pre-roll of 2^63. Added to UINT64_MAX / 2, which is 2^63 - 1, the total is
    // exactly UINT64_MAX and passes. Adding 2 more pushes the sum past 64 bits, so it is refused.
    std::vector<std::int64_t> lowest{std::numeric_limits<std::int64_t>::min()};
    EXPECT_EQ(check_midi_source_range({"Riff", lowest, UINT64_MAX / 2, 1, false}).value().pre_roll,
              std::uint64_t{1} << 63);
    EXPECT_EQ(check_midi_source_range({"Riff", lowest, UINT64_MAX / 2 + 2, 1, false}).error().message,
              "MIDI source and pre-roll exceed the reversible range");
}

TEST(RoundTripChecksTest, RoundTripInputsAreReadWithTheirOwnTexts) {
    porterly::testing::TempDir dir;
    porterly::testing::write_file(dir / "song.rpp", "text");
    EXPECT_EQ(read_round_trip_input(dir / "song.rpp").value(), "text");
    auto missing = read_round_trip_input(dir / "missing.rpp");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().operation, "read Logic round-trip input");
}

}  // namespace
}  // namespace porterly::core
