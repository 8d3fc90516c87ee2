#pragma once
// The read-only record of a saved Logic project that every Logic reader starts from.

#include <cstdint>
#include <string>
#include <vector>

namespace porterly::logic {

struct LogicTempoChange {
    std::uint64_t position = 0;  // units after the tempo origin
    double bpm = 0.0;
    bool flag = false;  // bit 6 of byte 10 of the tempo event line

    bool operator==(const LogicTempoChange&) const = default;
};

struct LogicTrack {
    std::string name;
    std::string identity;  // channel identity in hex, or "legacy-object:<id>"
    std::uint64_t number = 0;  // 1-based row in the track list
    std::uint64_t object_id = 0;
    std::uint64_t channel_offset = 0;  // body offset of the track's "AuCO" chunk
    bool muted = false;
    bool soloed = false;
    bool power_off = false;
    bool state_flag_26 = false;
    bool stacked = false;
    bool instrument = false;

    bool operator==(const LogicTrack&) const = default;
};

struct LogicControllerPoint {
    std::int64_t position = 0;
    std::uint8_t channel = 1;  // 1..16
    std::uint8_t controller = 0;
    std::uint8_t value = 0;

    bool operator==(const LogicControllerPoint&) const = default;
};

struct LogicNote {
    std::vector<std::uint8_t> continuation_types;  // markers of continuation lines other than 0x89
    std::int64_t position = 0;  // after the start of the region's sequence; negative before it
    std::uint64_t duration = 0;
    std::uint64_t record_offset = 0;    // file offset of the note's head line
    std::uint64_t duration_offset = 0;  // file offset of the duration field
    std::uint8_t channel = 1;           // 1..16
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 1;

    bool operator==(const LogicNote&) const = default;
};

struct LogicMidiRegion {
    std::string identity;  // "midi:<sequence number>"
    std::string name;
    std::vector<LogicControllerPoint> controllers;
    std::vector<LogicNote> notes;
    std::vector<std::uint16_t> other_event_types;
    std::uint64_t track = 0;
    std::uint64_t position = 0;  // after the region origin
    std::uint64_t length = 0;
    std::uint64_t loop_length = 0;  // equals length when the region does not loop
    std::uint64_t sequence_offset = 0;
    std::uint64_t events_offset = 0;
    std::uint64_t events_length = 0;
    bool muted = false;
    bool looped = false;
    bool clip_at_end = false;

    bool operator==(const LogicMidiRegion&) const = default;
};

// A region whose sequence holds further regions: listed, not expanded.
struct LogicMidiFolder {
    std::string identity;  // "folder:<sequence number>"
    std::string name;
    std::uint64_t track = 0;
    std::uint64_t position = 0;
    std::uint64_t region_count = 0;

    bool operator==(const LogicMidiFolder&) const = default;
};

struct LogicIntake {
    std::string revision;  // SHA-256 of the whole ProjectData, 64 lower-case hex digits
    std::vector<LogicTempoChange> tempo_changes;
    std::vector<LogicTrack> tracks;
    std::vector<LogicMidiRegion> midi_regions;
    std::vector<LogicMidiFolder> midi_folders;
    std::vector<std::string> limitations;
    std::uint64_t layout_version = 0;
    std::uint64_t sample_rate = 0;
    double tempo = 0.0;
    std::uint64_t meter_numerator = 0;
    std::uint64_t meter_denominator = 0;
    std::uint32_t ticks_per_quarter = 960;
};

}  // namespace porterly::logic
