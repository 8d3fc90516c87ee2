#pragma once
// Rendering one track's audio into its file: the clips that sound, placed by the tempo map,
// with the track's level, clip gains, fades and volume and mute automation applied. Each clip is
// rendered and added to the file in blocks of 1 MiB, so memory holds one block and one source
// file whatever the track's length, and a stop request ends the render at the next block.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/automation/automation.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::pro_tools {

struct StemCounts {
    std::uint64_t muted = 0;       // regions left out because they or their track are muted
    std::uint64_t muted_tracks = 0;  // audio tracks left out whole because they are muted or switched off
    std::uint64_t other_rate = 0;  // regions in another sample rate from the track's first one
    std::uint64_t shortened = 0;   // regions that ran past the end of their file
};

struct StemInput {
    const core::SessionModel& session;
    const core::TimingSet& timing;
    std::span<const core::AutomationLane> lanes;
};

struct RenderedStem {
    bool written = false;  // false when no clip of the track was left to render
    std::uint32_t sample_rate = 0;
};

// Renders the clips of track `track` (in clip order) into `folder` / `file_name`.
core::Result<RenderedStem> render_track_stem(const StemInput& input, std::size_t track,
                                             std::span<const core::AudioClip* const> clips,
                                             const std::filesystem::path& folder, const std::string& file_name,
                                             StemCounts& counts);

// Frames at `tick` for a track at `sample_rate`, through the tempo map.
core::Result<std::uint64_t> tick_to_frame(const StemInput& input, std::uint32_t sample_rate, std::uint64_t tick);

}  // namespace porterly::pro_tools
