#pragma once
// The audio side of one project as every Logic source operation sees it, and the intake tracks
// that become session tracks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "core/errors/result.h"
#include "logic/audio/native_audio.h"
#include "logic/intake/intake_model.h"
#include "logic/media/media_collection.h"

namespace porterly::logic {

struct SessionAudio {
    std::vector<Placement> placements;  // those whose files were found
    std::vector<NativeFile> files;      // those found
    std::optional<CollectedMedia> media;  // absent when no placement survived
    std::uint64_t missing_regions = 0;
    std::uint64_t missing_files = 0;
    std::uint64_t flexed_regions = 0;
    std::set<std::uint64_t> tracks_with_missing_audio;
};

core::Result<SessionAudio> read_session_audio(const std::filesystem::path& bundle, const LogicIntake& intake,
                                              bool unstretched_flex);

// Tracks with surviving audio or a MIDI region, and quiet instrument tracks, in intake order.
std::vector<LogicTrack> kept_tracks(const LogicIntake& intake, const std::set<std::uint64_t>& tracks_with_audio);

}  // namespace porterly::logic
