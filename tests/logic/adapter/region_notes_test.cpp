/*
 * Checks how `region_notes` turns one MIDI region into note items, and how `samples_to_ticks`
 * rounds. For `region_notes`, the tests cover looped regions, notes at the region's edges, zero
 * lengths and damaged loops. Each call fills a fresh `NoteTally`, so the counts the tests check
 * cover only that call. The small builders fix every field the test does not vary.
 */
#include <gtest/gtest.h>

#include "logic/adapter/session_reading.h"

namespace porterly::logic {
namespace {

// Position is signed so a note can start before its region; velocity is always 100.
LogicNote note_at(std::int64_t position, std::uint64_t duration, std::uint8_t pitch = 60) {
    LogicNote note;
    note.position = position;
    note.duration = duration;
    note.pitch = pitch;
    note.velocity = 100;
    return note;
}

// Loop length equals the length, so a region marked looped repeats only within its own length
// unless the test widens it.
LogicMidiRegion region(std::uint64_t position, std::uint64_t length, std::vector<LogicNote> notes) {
    LogicMidiRegion made;
    made.name = "R";
    made.position = position;
    made.length = length;
    made.loop_length = length;
    made.notes = std::move(notes);
    return made;
}

std::vector<std::uint64_t> starts(const std::vector<core::NoteItem>& items) {
    std::vector<std::uint64_t> out;
    for (const core::NoteItem& item : items) out.push_back(item.start);
    return out;
}

// Notes 0 and 3 repeat every 4 ticks from 100 until the loop length of 10 ends at 110, so the
// repeats start at 100, 104 and 108.
TEST(RegionNotesTest, UnrollsLoops) {
    LogicMidiRegion looped = region(100, 4, {note_at(0, 1), note_at(3, 1)});
    looped.loop_length = 10;
    looped.looped = true;
    NoteTally tally;
    auto items = region_notes(looped, tally);
    ASSERT_TRUE(items);
    // Three repeats; the third lasts 2 ticks, so its note at 3 lies outside.
    EXPECT_EQ(starts(*items), (std::vector<std::uint64_t>{100, 103, 104, 107, 108}));
    EXPECT_EQ(tally.outside, 1U);
    // Without the looped flag the same region plays once, and the widened loop length no longer
    // matters.
    looped.looped = false;
    NoteTally once;
    EXPECT_EQ(starts(*region_notes(looped, once)), (std::vector<std::uint64_t>{100, 103}));
}

TEST(RegionNotesTest, CutsAndLeavesOutNotesAtTheEdges) {
    // Region 1000 to 1100: the first note spans 990 to 1020, the second ends at 990, and the third
    // runs from 1090 to 1110.
    LogicMidiRegion edges = region(1000, 100, {note_at(-10, 30), note_at(-20, 10), note_at(90, 20)});
    NoteTally tally;
    auto items = region_notes(edges, tally);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2U);
    // The note that starts 10 ticks early is moved to 1000 and keeps the 20 ticks that fall inside
    // the region.
    EXPECT_EQ((*items)[0], (core::NoteItem{1000, 20, 1, 60, 100}));
    EXPECT_EQ((*items)[1].length, 20U);  // kept whole without clip-at-end
    EXPECT_EQ(tally.cut_at_start, 1U);
    EXPECT_EQ(tally.outside, 1U);
    EXPECT_EQ(tally.cut_at_end, 0U);

    // With clipping, the note from 1090 stops at 1100 and keeps 10 ticks.
    edges.clip_at_end = true;
    NoteTally clipped;
    EXPECT_EQ(region_notes(edges, clipped)->back().length, 10U);
    EXPECT_EQ(clipped.cut_at_end, 1U);

    // A note of zero length refuses the whole region rather than being counted.
    LogicMidiRegion zero = region(0, 100, {note_at(0, 0)});
    NoteTally refused;
    EXPECT_EQ(region_notes(zero, refused).error(),
              "A region or note has a length Porterly cannot use. Restore a complete saved copy and try again");
}

TEST(RegionNotesTest, BoundsTheRepeatsOfADamagedLoop) {
    // A length of 1 and a loop length of 2^48 would mean 2^48 repeats, so the region is refused
    // instead of unrolled.
    LogicMidiRegion damaged = region(0, 1, {note_at(0, 1)});
    damaged.looped = true;
    damaged.loop_length = std::uint64_t{1} << 48;
    NoteTally tally;
    auto items = region_notes(damaged, tally);
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error().substr(0, 47), "This region loops more often than Porterly can ");
}

// At 120 beats a minute and 48,000 samples a second, 24,000 samples are half a second, one
// quarter, 960 ticks. 25 samples give exactly 25 × 1,920 / 48,000 = 1 tick.
TEST(SamplesToTicksTest, RoundsHalfUpAndTellsExactness) {
    using Ticks = std::pair<std::uint64_t, bool>;
    EXPECT_EQ(samples_to_ticks(24'000, 48'000, 120, 960), Ticks(960, true));
    // 24,001 samples come to 960.04 ticks, which rounds to 960 and is flagged as not exact.
    EXPECT_EQ(samples_to_ticks(24'001, 48'000, 120, 960), Ticks(960, false));
    EXPECT_EQ(samples_to_ticks(25, 48'000, 120, 960), Ticks(1, true));
    // 12 samples are 0.48 ticks and round down.
    EXPECT_EQ(samples_to_ticks(12, 48'000, 120, 960).first, 0U);
    EXPECT_EQ(samples_to_ticks(13, 48'000, 120, 960).first, 1U);  // 0.52 ticks
}

}  // namespace
}  // namespace porterly::logic
