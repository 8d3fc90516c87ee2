#pragma once
// The audio clips a Pro Tools comp gives the session model: each audio track's chosen take,
// checked and extended over its fade handles, its channels paired into mono, stereo or split
// stereo clips, its files found beside the session and placed on the model's tick grid. What
// cannot be carried is counted, never dropped silently.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/comp/comp_records.h"
#include "core/model/session_model.h"

namespace porterly::pro_tools {

// A checked clip of one channel with the source channel its event plays.
struct ChannelClip {
    core::CompClip clip;
    std::uint16_t source_channel = 0;
};
using ChannelRows = std::vector<std::vector<ChannelClip>>;  // one row per channel of the take

// For each selection, the checked clips of each channel of its chosen take.
core::Result<std::vector<ChannelRows>> selected_comp_content(const core::CompInventory& inventory);

struct ClipCounts {
    std::uint64_t missing = 0;
    std::uint64_t unreadable = 0;
    std::uint64_t too_short = 0;
    std::uint64_t under_grid = 0;
    std::uint64_t one_side = 0;
    std::uint64_t unpaired = 0;
};

// The grid of the model: ticks of `grid` per quarter at the session's tempo and rate.
struct SampleGrid {
    std::uint32_t sample_rate = 48000;
    double tempo = 120.0;
    std::uint32_t grid = 960;
    std::uint64_t ticks(std::uint64_t samples) const;
};

// The audio files of one read: looked up in "Audio Files" beside the session, then beside it;
// each file checked once.
class AudioFiles {
public:
    AudioFiles(std::filesystem::path session_folder, std::uint32_t sample_rate);
    enum class Outcome { found, missing, unreadable };
    struct Lookup {
        Outcome outcome = Outcome::missing;
        core::SharedAudioFile file;  // shared by every clip that plays it
    };
    core::Result<Lookup> resolve(const std::string& asset);

private:
    std::filesystem::path folder_;
    std::uint32_t sample_rate_;
    std::map<std::filesystem::path, Lookup> checked_;
};

// The clips of one audio track (its chosen take's rows), appended to `clips` with `track`.
core::Status add_track_clips(const ChannelRows& rows, std::uint64_t track, const SampleGrid& grid, AudioFiles& files,
                             ClipCounts& counts, std::vector<core::AudioClip>& clips);

// The largest length of the clip's fades of that kind, 0 without one.
std::uint64_t longest_fade(std::span<const core::FadeSpan> fades, core::FadeKind kind);

}  // namespace porterly::pro_tools
