#pragma once
// MIDI blocks and notes-only sessions for tests (on top of session_builder.h):
//
//   MidiSpec midi;
//   midi.tables = {{SpecNote{0, 480, 60, 100}}};          note tables, positions from the region start
//   midi.regions = {{"Riff", 1920, 0}};                   name, length in ticks, table index
//   midi.playlists = {{"Keys", {{0, 960}}}};               name, placements (region, tick position)
//   add_midi_blocks(session, midi);                        into any session (a comp session too)
//   SessionBuilder notes = midi_session(midi);             document fields, MIDI, a track list of
//                                                          one track per playlist (midi.track_count)
//
// A placement's tick position is stored with the musical clock tag unless `raw` is set.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pro_tools/comp_session.h"

namespace porterly::pro_tools::testing {

struct SpecNote {
    std::uint64_t position = 0;
    std::uint64_t duration = 1;
    std::uint8_t pitch = 60;
    std::uint8_t velocity = 100;
};

struct SpecRegion {
    std::string name;
    std::uint64_t length = 0;
    std::uint32_t table = 0;
    std::uint8_t width = 8;  // bytes of the length field
};

struct SpecPlacement {
    std::uint32_t region = 0;
    std::uint64_t ticks = 0;
    bool raw = false;  // store `ticks` as the whole position field
};

struct SpecMidiPlaylist {
    std::string name;
    std::vector<SpecPlacement> placements;
};

struct MidiSpec {
    std::uint32_t sample_rate = 48000;
    double tempo = 120.0;
    std::uint32_t ticks_per_quarter = 960;
    std::uint64_t origin = 0;
    std::vector<std::vector<SpecNote>> tables;
    std::optional<std::uint32_t> declared_tables;  // default: tables.size()
    std::vector<SpecRegion> regions;
    std::vector<SpecMidiPlaylist> playlists;
    std::optional<std::uint32_t> track_count;  // default: one track per playlist
    std::vector<SpecChannel> audio_channels;    // an audio playlist list when not empty
};

Bytes note_record(const SpecNote& note);
void add_midi_blocks(SessionBuilder& session, const MidiSpec& spec);
SessionBuilder midi_session(const MidiSpec& spec);

}  // namespace porterly::pro_tools::testing
