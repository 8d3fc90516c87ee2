/*
 * Turns notes into one time-ordered list of note-on and note-off events, two per note, sorted
 * stably by the header's event order.
 */
#include "core/model/sort_orders.h"

namespace porterly::core {

std::vector<NoteEvent> note_events(const std::vector<NoteItem>& notes) {
    std::vector<NoteEvent> events;
    events.reserve(notes.size() * 2);
    for (const NoteItem& note : notes) {
        // An end past the 64-bit range is held at UINT64_MAX instead of wrapping to a time before
        // the note's start.
        std::uint64_t end = note.start + note.length < note.start ? UINT64_MAX : note.start + note.length;
        events.push_back({note.start, 1, note.key, note.velocity, note.channel});
        events.push_back({end, 0, note.key, note.velocity, note.channel});
    }
    std::stable_sort(events.begin(), events.end(), note_event_order);
    return events;
}

}  // namespace porterly::core
