#pragma once
// A whole synthetic Logic project for intake tests, written with the layout the intake reads.
//
//   LogicProjectBuilder project;                    // layout 2512, 120 bpm, 48 kHz, 4/4, narrow
//   std::uint64_t bass = project.add_track({.name = "Bass"});          // 1-based track number
//   MidiRegionSpec& region = project.add_region(bass, "Riff", 960, 3840); // position, length
//   region.note(0, 60, 100, 480).controller(240, 7, 90);                // after the sequence start
//   project.add_tempo_change(0, 1'200'000);           // position after the tempo origin, bpm × 10,000
//   project.add_chunk("AuFl", audio_file_body({...}), {.number = 1});  // audio descriptors
//   project.write(dir / "song.logicx");               // ProjectData, MetaData.plist, ProjectInformation.plist
//
// Every position and length is in the units of the encoding (960 a quarter narrow, 62,914,560
// wide); the builder adds the origins. metadata() is the PlistBuilder the bundle gets, so a test
// can write its own instead; `chunks_after` adds raw chunks at the end of the document.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logic/logic_builder.h"

namespace porterly::logic::testing {

using ChannelIdentityBytes = std::array<std::uint8_t, 16>;

struct TrackSpec {
    std::string name;
    bool instrument = true;
    bool muted = false;
    bool soloed = false;
    std::uint32_t state = 0;  // the row's first u32 (bit 29 power off, bit 26 state flag)
    bool stacked = false;
    std::uint8_t automation_switch = 1;  // environment byte 63: 1 is Read mode
    std::uint32_t fader_word = 0x5A00'0000;  // channel u32 at 116, its top byte mirrored at 85
};

struct MidiRegionSpec {
    std::uint64_t track = 0;
    std::string name;
    std::uint64_t position = 0;  // after the region origin
    std::uint64_t length = 0;
    std::uint64_t sequence_offset = 0;
    std::uint32_t sequence_number = 0;
    bool muted = false;
    std::optional<std::uint32_t> loop_extent;  // the record's u32 at 28; sets the loop bit
    bool clip_at_end = false;
    bool folder = false;           // the sequence holds region records instead of event lines
    std::vector<ByteBuffer> lines;  // event lines without the end line

    MidiRegionSpec& note(std::int64_t at, std::uint8_t pitch, std::uint8_t velocity, std::uint64_t note_length,
                         std::uint8_t channel = 1);
    MidiRegionSpec& controller(std::int64_t at, std::uint8_t controller, std::uint8_t value,
                               std::uint8_t channel = 1);
    MidiRegionSpec& line(ByteBuffer raw) {
        lines.push_back(std::move(raw));
        return *this;
    }

    bool wide = false;  // set by the builder
    std::uint64_t head_position(std::int64_t at) const;
};

class LogicProjectBuilder {
public:
    explicit LogicProjectBuilder(std::uint16_t layout_version = 2512, bool wide = false);

    std::uint64_t add_track(TrackSpec track);
    MidiRegionSpec& add_region(std::uint64_t track, std::string name, std::uint64_t position, std::uint64_t length);
    MidiRegionSpec& add_folder(std::uint64_t track, std::string name, std::uint64_t position, std::uint64_t length,
                               std::size_t inner_records);
    // A tempo event line with its value line; the value is bpm × 10,000.
    void add_tempo_change(std::uint64_t position, std::uint32_t value, bool flag = false);
    // An 80-byte arrangement record added after the region records (an audio event, an anchor).
    void add_arrangement_record(ByteBuffer record) { extra_records_.push_back(std::move(record)); }
    // A chunk placed after the Song chunk, before the track list (audio descriptors and the like).
    void add_chunk(std::string tag, ByteBuffer body, ChunkFields fields = {}) {
        extra_chunks_.push_back({std::move(tag), std::move(body), fields});
    }
    // Song tempo words; by default both are bpm × 10,000.
    void set_song_words(std::uint32_t at_110, std::uint32_t at_114) { song_words_ = {{at_110, at_114}}; }

    PlistBuilder metadata() const;
    ByteBuffer project_data() const;
    void write(const std::filesystem::path& bundle) const;
    void write(const std::filesystem::path& bundle, const PlistBuilder& metadata) const;

    std::function<void(ProjectDataBuilder&)> chunks_after;
    double bpm = 120.0;
    std::uint64_t sample_rate = 48'000;
    std::uint32_t arrangement_id = 77;
    std::uint16_t track_list_number = 3;

    const std::vector<TrackSpec>& tracks() const { return tracks_; }
    static ChannelIdentityBytes channel_identity(std::size_t track_index);

private:
    std::uint16_t layout_version_;
    bool wide_;
    std::vector<TrackSpec> tracks_;
    std::deque<MidiRegionSpec> regions_;
    std::vector<ByteBuffer> tempo_lines_;
    std::vector<ByteBuffer> extra_records_;
    struct ExtraChunk {
        std::string tag;
        ByteBuffer body;
        ChunkFields fields;
    };
    std::vector<ExtraChunk> extra_chunks_;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> song_words_;
};

}  // namespace porterly::logic::testing
