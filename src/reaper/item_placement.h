#pragma once
// Item times placed on the session's grid of ticks. REAPER keeps seconds, which seldom land on a
// whole tick: each place that moves is counted with the largest move, for the report. A MIDI
// item's notes are placed as REAPER plays them: shifted by the item's start offset, cut at its
// end and, when the item loops its source, repeated up to its end.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/session_model.h"
#include "reaper/midi_source.h"
#include "reaper/tempo_map.h"

namespace porterly::reaper {

struct GridMoves {
    std::uint64_t count = 0;
    double largest = 0.0;  // seconds
};

// Ticks at `seconds`; a place that does not come back to the same time is counted in `moves`.
std::uint64_t place_on_grid(const PreparedTempoMap& map, double seconds, GridMoves& moves);

struct MidiItemRecord {
    std::uint64_t track = 0;
    double position = 0.0;        // seconds
    std::optional<double> length;  // seconds; none: the item plays its whole source
    double offset = 0.0;          // seconds into the source (SOFFS)
    bool looped = false;
    std::vector<ReaperNote> notes;
    std::uint64_t source_length = 0;  // ticks
};

struct MidiPlacementTally {
    std::uint64_t left_out = 0;       // notes the item's bounds keep from playing
    std::uint64_t shortened = 0;      // notes cut where the item or its loop ends
    std::uint64_t looped_items = 0;   // items whose source repeats within them
    std::uint64_t repeated_notes = 0;  // notes written for the repeats, over all items
    std::uint64_t capped_items = 0;   // looped items with more repeats than are written out
};

// Most repeats written out for one looped item, most notes one item may become, and most notes
// the repeats of all items may add: a small project text cannot grow without bound.
inline constexpr std::uint64_t max_item_repeats = 65'536;
inline constexpr std::uint64_t max_item_notes = 1'000'000;
inline constexpr std::uint64_t max_repeated_notes = 4'000'000;

// Appends the item's notes as played to `notes`; positions are ticks from the project start.
void place_midi_item(const MidiItemRecord& item, const PreparedTempoMap& map, GridMoves& moves,
                     MidiPlacementTally& tally, std::vector<core::NoteItem>& notes);

}  // namespace porterly::reaper
