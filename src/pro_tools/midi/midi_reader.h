#pragma once
// The MIDI side of a Pro Tools session: note tables, the regions that refer to them and the
// MIDI playlists whose placements put regions on the timeline. One track per MIDI playlist,
// every note placed on the session's tick grid from the session origin, plus the regions no
// placement uses. Each note keeps the image offset of its pitch byte, so a return can change
// pitches in place.
//
// Strict mode (notes-only sessions) refuses audio playlists with events and tracks that are
// neither MIDI tracks nor empty audio tracks; lenient mode looks at no audio and accepts more
// tracks than MIDI playlists.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools {

struct MidiNote {
    std::uint64_t position = 0;     // ticks
    std::uint64_t duration = 0;     // ticks
    std::uint64_t pitch_offset = 0;  // the pitch byte's offset in the plain image
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
    bool operator==(const MidiNote&) const = default;
};

struct MidiTrack {
    std::string identity;  // "playlist:" and the playlist block's offset
    std::string name;
    std::vector<MidiNote> notes;  // by position, pitch, duration, velocity
    bool operator==(const MidiTrack&) const = default;
};

struct UnplacedRegion {
    std::string identity;  // "region:" and the region block's offset
    std::string name;
    std::uint64_t notes = 0;
    bool operator==(const UnplacedRegion&) const = default;
};

struct ProToolsMidi {
    std::string revision;  // SHA-256 of the file as stored
    std::vector<MidiTrack> tracks;
    std::vector<UnplacedRegion> unplaced;
    double tempo = 0.0;
    std::uint64_t empty_tracks = 0;  // empty audio tracks a strict read accepted
    std::uint32_t sample_rate = 0;
    std::uint32_t ticks_per_quarter = 0;
    bool operator==(const ProToolsMidi&) const = default;
};

core::Result<ProToolsMidi> read_pro_tools_midi(ByteView file, bool lenient);
core::Result<ProToolsMidi> read_pro_tools_midi(const SessionDocument& document, ByteView file, bool lenient);
core::Result<ProToolsMidi> read_pro_tools_midi_only(ByteView file);

// The note grid of a template session, or nothing when it does not read as notes only.
std::optional<std::uint32_t> read_pro_tools_template_grid(ByteView template_file);

}  // namespace porterly::pro_tools
