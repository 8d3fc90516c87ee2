#pragma once
// The audio side of a ProjectData document: the files it uses, where their regions are placed
// on which track (in sample frames at one whole tempo), and whether any region is stretched.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"
#include "logic/documents/project_data.h"
#include "logic/intake/intake_model.h"

namespace porterly::logic {

struct Placement {
    std::string identity;  // "<arrangement body offset>:<file group>:<region index>:<region id>"
    std::uint64_t track = 0;
    std::string name;
    std::string media;  // the file's name
    std::uint64_t source_offset = 0;
    std::uint64_t duration = 0;
    std::uint64_t position = 0;  // sample frames
    bool muted = false;
    std::uint64_t native_position = 0;
    std::uint64_t event_offset = 0;
    std::uint64_t file_group = 0;
    std::uint64_t region_index = 0;
    std::uint64_t region_id = 0;

    bool operator==(const Placement&) const = default;
};

struct NativeFile {
    std::string name;
    std::string directory;
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
    std::uint64_t rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;

    bool operator==(const NativeFile&) const = default;
};

struct NativeAudio {
    std::uint32_t sample_rate = 0;
    std::string project_sha256;
    std::uint16_t tempo = 0;
    std::vector<Placement> clips;
    std::vector<NativeFile> files;  // ascending file group, only those placed
    std::uint64_t midi_regions = 0;
    std::vector<std::uint8_t> untouched_event_types;
    std::vector<std::string> flexed;
};

using TrackNumbers = std::set<std::uint64_t>;

// `anchors_skipped`: tracks whose timing anchors are not examined. `expected_rows`: the row
// count that singles out the arrangement among several audio candidates.
core::Result<NativeAudio> read_logic_audio_arrangement(Bytes project_data, std::uint16_t tempo,
                                                       std::uint32_t sample_rate, const TrackNumbers& anchors_skipped,
                                                       std::optional<std::uint64_t> expected_rows,
                                                       bool unstretched_flex);
core::Result<NativeAudio> read_logic_audio_refusing_flex(Bytes project_data, std::uint16_t tempo,
                                                         std::uint32_t sample_rate, const TrackNumbers& anchors_skipped,
                                                         std::optional<std::uint64_t> expected_rows);
core::Result<NativeAudio> read_logic_audio_default(Bytes project_data, std::uint16_t tempo, std::uint32_t sample_rate,
                                                   const TrackNumbers& anchors_skipped);

// The reviewed reads of the source adapter: checked against the intake's revision first.
core::Result<NativeAudio> read_reviewed_logic_audio(Bytes project_data, const LogicIntake& intake,
                                                    bool unstretched_flex);
// The same at the intake's tempo rounded half away from zero and held within 20 to 400.
core::Result<NativeAudio> read_logic_audio_rounded_tempo(Bytes project_data, const LogicIntake& intake,
                                                         bool unstretched_flex);

// The tracks whose timing anchors are not examined, for layouts 2505 and 2514.
core::Result<TrackNumbers> review_logic_audio_timing(Bytes project_data, const LogicIntake& intake);

core::Result<std::uint16_t> require_whole_tempo(std::size_t tempo_changes, double tempo);

// The "AuCO" chunk the intake bound to the track.
core::Result<const ProjectDataChunk*> find_track_channel(std::span<const ProjectDataChunk> chunks,
                                                         const LogicTrack& track);

// The text before the first zero byte of a fixed-size directory field.
core::Result<std::string> read_media_location_name(Bytes field, std::string_view file_name);

}  // namespace porterly::logic
