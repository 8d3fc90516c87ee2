#pragma once
// The report notes and the instructions of the Pro Tools stems writer.

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/session_model.h"
#include "core/report/ledger.h"
#include "pro_tools/stems/stem_render.h"

namespace porterly::pro_tools {

struct StemsOutcome {
    bool session_written = false;
    bool without_audio = false;  // the session has no audio clip at all
    bool some_track_only_audio = false;  // a track with audio clips and no notes
    std::uint64_t lanes_on_audio_tracks = 0;
    std::uint64_t lanes_elsewhere = 0;
    std::uint64_t muted_note_tracks = 0;
    std::uint64_t files_written = 0;
    std::uint64_t clips_of_missing_tracks = 0;
    std::uint64_t renamed_tracks = 0;  // names cleaned of control characters
    StemCounts counts;
};

// The notes in the order the report gives them; every path reports what it does not carry.
std::vector<core::Entry> stems_notes(const core::TimingSet& timing, const StemsOutcome& outcome);

std::string instructions_text(bool session_written, std::uint32_t first_sample_rate, double tempo,
                              const std::vector<std::string>& files);

}  // namespace porterly::pro_tools
