#pragma once
// Note tables and regions of the MIDI reader (midi_notes.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "pro_tools/midi/midi_reader.h"

namespace porterly::pro_tools::midi_parts {

struct NoteTable {
    std::vector<MidiNote> notes;  // positions from the region start
};

struct RegionSummary {
    SessionSection block;
    std::uint64_t table = 0;
    std::uint64_t length = 0;  // ticks
    std::string name;
};

core::Result<std::vector<NoteTable>> read_note_tables(const SessionDocument& document);
// Every region, each naming an existing table; every table named by some region.
core::Result<std::vector<RegionSummary>> summarize_midi_regions(const SessionDocument& document,
                                                                std::uint64_t table_count);

}  // namespace porterly::pro_tools::midi_parts
