#pragma once
// The second pass of the session writer: every created track's notes become one MIDI region,
// with its note chunk, its region record and its placement under the track's playlist.

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/result.h"
#include "pro_tools/writer/section_tree.h"

namespace porterly::pro_tools {

// A note on the track template's grid.
struct NativeNote {
    std::uint64_t start = 0;
    std::uint64_t duration = 0;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
    std::uint8_t release = 0;
    bool operator==(const NativeNote&) const = default;
};

struct CreatedTrack {
    std::string name;
    std::vector<NativeNote> notes;  // by start, then pitch, duration and velocity
};

// Fills the note chunks and the region list of `session` (the track template being edited)
// from scratch, with region records and placements cloned from the region template.
core::Status write_midi_regions(WritableSession& session, const SessionDocument& region_template,
                                const std::vector<CreatedTrack>& tracks, std::uint64_t timeline_origin);

}  // namespace porterly::pro_tools
