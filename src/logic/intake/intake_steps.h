#pragma once
// The steps of the intake, over one parsed document. Internal to the intake.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/errors/result.h"
#include "logic/documents/native_lookups.h"
#include "logic/documents/project_data.h"
#include "logic/intake/intake_model.h"
#include "logic/intake/positions.h"

namespace porterly::logic::intake {

// The parsed document with the chunks the steps look up, indexed once.
struct IntakeDocument {
    Bytes bytes;
    std::vector<ProjectDataChunk> chunks;
    PositionEncoding encoding;
    bool legacy = false;

    std::multimap<std::uint32_t, const ProjectDataChunk*> channels_by_id;               // "AuCO", body >= 153
    std::map<ChannelIdentity, std::vector<const ProjectDataChunk*>> channels_by_identity;  // body >= 201
    std::map<std::uint16_t, std::vector<const ProjectDataChunk*>> region_sequences;     // "MSeq", class 23
    std::map<std::uint16_t, std::vector<const ProjectDataChunk*>> region_events;        // "EvSq", class 23

    void index_chunks();
};

struct SongSettings {
    std::uint64_t tracks = 0;
    std::uint64_t sample_rate = 0;
    std::uint64_t meter_numerator = 0;
    std::uint64_t meter_denominator = 0;
};

// MetaData.plist, in the order the keys are read.
core::Result<SongSettings> read_song_settings(Bytes metadata, bool structural_review);

// The Song tempo word at body offset 110, checked against BeatsPerMinute or the word at 114.
core::Result<std::uint32_t> read_song_tempo(const IntakeDocument& document, Bytes metadata);

// Every tempo event, sorted and reduced; the first must agree with the Song word.
core::Result<std::vector<LogicTempoChange>> read_tempo_changes(const IntakeDocument& document,
                                                               std::uint32_t song_word);

struct TrackList {
    std::vector<LogicTrack> tracks;
    std::uint16_t number = 0;            // the `number` shared by the rows of the track list
    std::uint32_t sequence_id = 0;       // the owning sequence's id
};

core::Result<TrackList> read_track_list(const IntakeDocument& document, std::uint64_t track_count);

struct Regions {
    std::vector<LogicMidiRegion> regions;
    std::vector<LogicMidiFolder> folders;
};

core::Result<Regions> read_regions(const IntakeDocument& document, const TrackList& list, std::uint64_t track_count);

// The 16-byte event lines of one region's sequence into its notes, controllers and other types.
core::Status read_event_lines(const IntakeDocument& document, const ProjectDataChunk& events,
                              std::uint64_t sequence_number, std::uint64_t sequence_offset, LogicMidiRegion& region);

}  // namespace porterly::logic::intake
