#include "reaper/item_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace porterly::reaper {
namespace {

using core::NoteItem;

// 120 bpm at 960 ticks a quarter: one second is 1920 ticks.
const PreparedTempoMap steady({}, 960, 120.0);

MidiItemRecord one_bar_item() {
    MidiItemRecord item;
    item.notes = {{0, 960, 1, 60, 100}, {1920, 960, 1, 62, 100}};
    item.source_length = 3840;
    return item;
}

std::vector<NoteItem> place(const MidiItemRecord& item, MidiPlacementTally& tally, GridMoves& moves) {
    std::vector<NoteItem> notes;
    place_midi_item(item, steady, moves, tally, notes);
    return notes;
}

TEST(MidiItemPlacement, ALoopStartsWhereTheOffsetPointsAndStopsAtTheItemsEnd) {
    MidiItemRecord item = one_bar_item();
    item.looped = true;
    item.length = 2.0;  // one bar
    item.offset = 0.5;  // a quarter into the source
    MidiPlacementTally tally;
    GridMoves moves;
    EXPECT_EQ(place(item, tally, moves), (std::vector<NoteItem>{{960, 960, 1, 62, 100}, {2880, 960, 1, 60, 100}}));
    EXPECT_EQ(tally.looped_items, 1u);
    EXPECT_EQ(tally.repeated_notes, 1u);
    EXPECT_EQ(tally.left_out, 0u);
    EXPECT_EQ(moves.count, 0u);
}

TEST(MidiItemPlacement, ANegativeOffsetStartsTheSourceLater) {
    MidiItemRecord item = one_bar_item();
    item.position = 1.0;
    item.length = 1.5;
    item.offset = -0.5;
    MidiPlacementTally tally;
    GridMoves moves;
    // The second note would start at the item's end and is not played.
    EXPECT_EQ(place(item, tally, moves), (std::vector<NoteItem>{{1920 + 960, 960, 1, 60, 100}}));
    EXPECT_EQ(tally.left_out, 1u);
}

TEST(MidiItemPlacement, RepeatsAreBounded) {
    MidiItemRecord item;
    item.notes = {{0, 1, 1, 60, 100}};
    item.source_length = 1;
    item.looped = true;
    item.length = 1e6;
    MidiPlacementTally tally;
    GridMoves moves;
    EXPECT_EQ(place(item, tally, moves).size(), max_item_repeats);
    EXPECT_EQ(tally.capped_items, 1u);

    // Over a whole project the repeats stop adding notes once they reach their bound.
    tally.repeated_notes = max_repeated_notes;
    EXPECT_EQ(place(item, tally, moves).size(), 1u);
    EXPECT_EQ(tally.capped_items, 2u);
}

TEST(MidiItemPlacement, PlacesOffTheGridAreCountedWithTheLargestMove) {
    GridMoves moves;
    EXPECT_EQ(place_on_grid(steady, 1.0, moves), 1920u);
    EXPECT_EQ(moves.count, 0u);
    EXPECT_EQ(place_on_grid(steady, 1.0001, moves), 1920u);
    EXPECT_EQ(place_on_grid(steady, 2.0002, moves), 3840u);
    EXPECT_EQ(moves.count, 2u);
    EXPECT_NEAR(moves.largest, 0.0002, 1e-12);
    EXPECT_EQ(place_on_grid(steady, -1.0, moves), 0u);  // before the start: moved to it
    EXPECT_EQ(moves.count, 3u);
}

}  // namespace
}  // namespace porterly::reaper
