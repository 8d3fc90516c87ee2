#pragma once
// The fixed orders records are put in before they are written. Every order is ascending and
// stable (use std::stable_sort), comparing its keys in the order given.

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "core/model/session_model.h"

namespace porterly::core {

// Notes of a track: start, key, channel, length, velocity.
inline bool note_order(const NoteItem& a, const NoteItem& b) {
    return std::tie(a.start, a.key, a.channel, a.length, a.velocity) <
           std::tie(b.start, b.key, b.channel, b.length, b.velocity);
}

// Notes as the readers keep them: start, length, channel, key, velocity.
inline bool note_start_order(const NoteItem& a, const NoteItem& b) {
    return std::tie(a.start, a.length, a.channel, a.key, a.velocity) <
           std::tie(b.start, b.length, b.channel, b.key, b.velocity);
}
inline void sort_notes(std::vector<NoteItem>& notes) { std::stable_sort(notes.begin(), notes.end(), note_start_order); }

// One note-on or note-off; a note-off sorts before a note-on at the same time.
struct NoteEvent {
    std::uint64_t time = 0;
    std::uint8_t on = 0;  // 0 note-off, 1 note-on
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    std::uint8_t channel = 1;  // carried along, not a sort key
    bool operator==(const NoteEvent&) const = default;
};

inline bool note_event_order(const NoteEvent& a, const NoteEvent& b) {
    return std::tie(a.time, a.on, a.key, a.velocity) < std::tie(b.time, b.on, b.key, b.velocity);
}

// Two events per note (the off at start + length), in note-event order.
std::vector<NoteEvent> note_events(const std::vector<NoteItem>& notes);

}  // namespace porterly::core
