#pragma once
// The report notes of a REAPER project read: what could not be carried, counted per kind, each in
// plain words with the element it belongs to. Nothing the reader changes or leaves out goes unsaid.

#include <cstdint>
#include <vector>

#include "core/model/session_model.h"
#include "reaper/item_placement.h"
#include "reaper/project_survey.h"

namespace porterly::reaper {

struct ReadTally {
    std::uint64_t clips = 0;
    std::uint64_t missing_items = 0;
    std::uint64_t missing_files = 0;
    std::uint64_t unreadable_sources = 0;
    std::uint64_t empty_items = 0;      // empty and text items
    std::uint64_t other_takes = 0;      // takes that do not play
    std::uint64_t renamed_items = 0;    // carried audio items named otherwise than their track
    std::uint64_t renamed_midi_items = 0;
    std::uint64_t stretched_clips = 0;
    std::uint64_t pitched_clips = 0;
    std::uint64_t panned_clips = 0;
    std::uint64_t flipped_clips = 0;    // polarity
    std::uint64_t channel_mode_clips = 0;
    std::uint64_t looped_clips = 0;     // looped past the end of their file
    std::uint64_t midi_items_with_mix = 0;  // MIDI items with their own volume or pan
    std::uint64_t midi_items_at_rate = 0;   // MIDI items played at a changed rate
    std::uint64_t midi_items_own_tempo = 0;  // MIDI items timed at their own tempo
    std::uint64_t take_envelopes = 0;       // of the playing takes
    std::uint64_t notes_before_first_track = 0;
    std::uint64_t muted_midi_items = 0;
    std::uint64_t controller_changes = 0;
    std::uint64_t other_midi_events = 0;
    std::uint64_t muted_notes = 0;
    MidiPlacementTally placement;
    GridMoves audio_moves;
    GridMoves midi_moves;
    GridMoves marker_moves;
    GridMoves tempo_moves;
    std::uint32_t ticks_per_quarter = 960;
    bool tempo_found = false;
};

// The audio notes first and the tempo note last.
std::vector<core::Entry> reader_notes(const ReadTally& tally, const ProjectSurvey& survey,
                                      const core::ReadOptions& options);

}  // namespace porterly::reaper
