/*
 * Turns a MIDI item's times in seconds into ticks and appends its notes as they play.
 * place_midi_item places the item's start, its end (as a span in ticks) and its source offset
 * through place_on_grid, which records in the shared GridMoves any step that does not map back
 * within a nanosecond. It then hands the notes to place_once or place_looped, which clip them to
 * the span and count what they drop or cut in the shared tally. Tick sums use 128-bit integers so
 * that negative offsets and values past the 64-bit range compare without wrapping.
 */
#include "reaper/item_placement.h"

#include <algorithm>
#include <cmath>

namespace porterly::reaper {

namespace {

// Below a nanosecond the difference is the arithmetic's, not a move.
constexpr double move_tolerance = 1e-9;

using Wide = __int128;

// The source tick the item's start plays, negative when the source starts later than the item.
Wide source_offset(const MidiItemRecord& item, const PreparedTempoMap& map, std::uint64_t start, GridMoves& moves) {
    // The offset is found by placing the shifted time on the grid and subtracting the start's
    // tick, so tempo changes inside the offset are counted; a result at or before the start gives
    // 0.
    if (item.offset > 0.0) {
        std::uint64_t shifted = place_on_grid(map, item.position + item.offset, moves);
        return shifted > start ? Wide(shifted - start) : 0;
    }
    if (item.offset < 0.0) {
        std::uint64_t earlier = place_on_grid(map, std::max(item.position + item.offset, 0.0), moves);
        return start > earlier ? -Wide(start - earlier) : 0;
    }
    return 0;
}

bool push_note(std::vector<core::NoteItem>& notes, std::uint64_t start, Wide at, std::uint64_t length,
               const ReaperNote& note) {
    Wide tick = Wide(start) + at;
    // Callers pass only at >= 0. A false return lets place_once count the note as left out, while
    // place_looped drops it without counting.
    if (tick > Wide(UINT64_MAX) || length == 0) return false;
    notes.push_back(core::NoteItem{static_cast<std::uint64_t>(tick), length, note.channel, note.pitch, note.velocity});
    return true;
}

void place_once(const MidiItemRecord& item, std::uint64_t start, Wide span, Wide offset, MidiPlacementTally& tally,
                std::vector<core::NoteItem>& notes) {
    for (const ReaperNote& note : item.notes) {
        // Example: an offset of 480 ticks and a note at source tick 240 give at = -240, so the
        // note is left out; an offset of -480 moves a note at 0 to tick 480 of the item.
        Wide at = Wide(note.start) - offset;
        if (at < 0 || at >= span) {
            ++tally.left_out;
            continue;
        }
        Wide length = note.length;
        if (at + length > span) {
            length = span - at;
            ++tally.shortened;
        }
        if (!push_note(notes, start, at, static_cast<std::uint64_t>(length), note)) ++tally.left_out;
    }
}

void place_looped(const MidiItemRecord& item, std::uint64_t start, Wide span, Wide offset, MidiPlacementTally& tally,
                  std::vector<core::NoteItem>& notes) {
    const Wide loop = item.source_length;
    // Normalised into [0, loop) for either sign: offset 1000 with loop 960 gives 40, so pass 0
    // starts at -40 and pass 1 at 920.
    const Wide into = ((offset % loop) + loop) % loop;
    const std::size_t first = notes.size();
    bool repeated = false;
    for (std::uint64_t pass = 0;; ++pass) {
        const Wide base = Wide(pass) * loop - into;
        if (base >= span) break;
        // The caps are checked before each pass, and the repeated-notes cap only after pass 0, so
        // the first pass is always written.
        if (pass >= max_item_repeats || notes.size() - first >= max_item_notes ||
            (pass > 0 && tally.repeated_notes >= max_repeated_notes)) {
            ++tally.capped_items;
            break;
        }
        for (const ReaperNote& note : item.notes) {
            Wide at = base + Wide(note.start);
            if (at < 0) continue;
            if (at >= span) {
                // Only pass 0 counts notes past the end, so a note is not counted once per repeat.
                if (pass == 0) ++tally.left_out;
                continue;
            }
            // A note still sounding when the loop or the item ends stops there.
            Wide length = std::min<Wide>(note.length, loop - Wide(note.start));
            length = std::min(length, span - at);
            if (length < Wide(note.length)) ++tally.shortened;
            if (!push_note(notes, start, at, static_cast<std::uint64_t>(length), note)) continue;
            if (pass > 0) {
                ++tally.repeated_notes;
                repeated = true;
            }
        }
    }
    if (repeated) ++tally.looped_items;
}

}  // namespace

std::uint64_t place_on_grid(const PreparedTempoMap& map, double seconds, GridMoves& moves) {
    std::uint64_t tick = map.ticks_at(seconds);
    double moved = std::fabs(map.seconds_at(tick) - seconds);
    // Written as a negation so that a NaN difference also counts as a move; only finite
    // differences can become the largest.
    if (!(moved <= move_tolerance)) {
        ++moves.count;
        if (std::isfinite(moved)) moves.largest = std::max(moves.largest, moved);
    }
    return tick;
}

void place_midi_item(const MidiItemRecord& item, const PreparedTempoMap& map, GridMoves& moves,
                     MidiPlacementTally& tally, std::vector<core::NoteItem>& notes) {
    const std::uint64_t start = place_on_grid(map, item.position, moves);
    Wide span = Wide(UINT64_MAX);
    if (item.length) {
        std::uint64_t end = place_on_grid(map, item.position + *item.length, moves);
        span = end > start ? Wide(end - start) : 0;
    }
    const Wide offset = source_offset(item, map, start, moves);
    // Looping needs a length and a non-zero source length, which also keeps the modulo in
    // place_looped from dividing by zero.
    if (item.looped && item.length && item.source_length > 0)
        place_looped(item, start, span, offset, tally, notes);
    else
        place_once(item, start, span, offset, tally, notes);
}

}  // namespace porterly::reaper
