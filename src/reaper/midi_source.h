#pragma once
// The MIDI source chunk of a REAPER item: its timing header, one line per event with the delta in
// ticks from the previous event, editor settings and the program's own timing-marker block.
// Every line that carries music and cannot be taken over is refused: nothing is dropped silently.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"

namespace porterly::reaper {

struct ReaperNote {
    std::uint64_t start = 0;   // tick of the note-on, from the start of the source
    std::uint64_t length = 0;  // at least 1
    std::uint8_t channel = 1;  // 1 to 16
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;  // of the note-on, 1 to 127
    auto operator<=>(const ReaperNote&) const = default;
};

struct ReaperControllerEvent {
    std::uint64_t tick = 0;
    std::uint8_t channel = 1;
    std::uint8_t controller = 0;
    std::uint8_t value = 0;
    bool operator==(const ReaperControllerEvent&) const = default;
};

// A MIDI text event met in the source; only the program's own timing marker is admitted.
struct ReaperTextEvent {
    std::uint64_t tick = 0;
    std::string text;
    bool operator==(const ReaperTextEvent&) const = default;
};

struct ReaperMidiSource {
    std::vector<ReaperNote> notes;                     // sorted by start, length, channel, pitch, velocity
    std::vector<ReaperControllerEvent> controllers;    // file order; empty in the notes-only profile
    std::uint32_t ticks_per_quarter = 0;               // from HASDATA, at least 1
    std::vector<ReaperTextEvent> text_events;          // file order; empty in the notes-only profile
    std::uint64_t end_tick = 0;                        // tick of the last event: the source's length
    std::uint64_t left_out_events = 0;                 // loose reading: events the session cannot hold
    std::uint64_t muted_notes = 0;                     // loose reading: notes muted in the editor, left out
    bool ignores_tempo = false;                        // loose reading: timed at its own tempo (IGNTEMPO 1)
};

// The marker the program's own writers place in a source: an X block of exactly these lines.
inline constexpr std::string_view timing_marker_text = "Porterly:time";
inline constexpr std::string_view timing_marker_payload = "/wFQb3J0ZXJseTp0aW1l";

// Parses the body lines of one "<SOURCE MIDI" chunk (without its opener and closer). With
// `admit_full_events` controller changes, stacked same-pitch notes (paired first in, first out)
// and the timing marker are taken; without it (the notes-only profile) each of them is refused.
core::Result<ReaperMidiSource> parse_reaper_midi_source(std::span<const std::string_view> lines,
                                                        bool admit_full_events);
core::Result<ReaperMidiSource> parse_reaper_midi_source(std::span<const std::string> lines, bool admit_full_events);

// The loose reading of a project's own MIDI for a conversion: notes and controller changes are
// taken; other events (pitch bend, program change, aftertouch, system and text data, muted notes)
// are counted and left out; editor settings it does not know are skipped; notes still sounding
// at the end of the source end there, as REAPER plays them.
core::Result<ReaperMidiSource> parse_reaper_midi_loose(std::span<const std::string_view> lines);

// The refusal every MIDI source check gives: operation "read REAPER MIDI" with its advice.
core::Problem refuse_read_reaper_midi(std::string_view item, std::string_view message);

}  // namespace porterly::reaper
