#pragma once
// What every Logic source operation starts from: the intake, the session audio and the kept
// tracks. One conversion calls several operations on one bundle; the audio is collected and
// hashed once and reused only while the project document reads the same and every collected
// file keeps the size and identity it had when it was hashed.

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "core/errors/result.h"
#include "logic/intake/intake_model.h"
#include "logic/media/session_audio.h"

namespace porterly::logic {

struct KeptProject {
    LogicIntake intake;
    SessionAudio audio;
    std::vector<LogicTrack> kept;
    std::set<std::uint64_t> placed_tracks;  // tracks with a surviving audio placement
};

core::Result<std::shared_ptr<const KeptProject>> read_kept_project(const std::filesystem::path& bundle,
                                                                    bool unstretched_flex);

// How many times the audio was collected afresh in this process (for tests of the reuse).
std::uint64_t media_collections_made();

}  // namespace porterly::logic
