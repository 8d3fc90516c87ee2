#pragma once
// The audio of arrangement audio clips: the file each clip names, found beside the set and
// checked as a WAV file at the clip's sample rate, and the clip's offset, gain and fades.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/errors/result.h"
#include "core/model/session_model.h"
#include "live/container/live_document.h"
#include "live/reading/read_counts.h"

namespace porterly::live {

// The file a clip's `SampleRef/FileRef` names, relative to the set's folder, when it exists.
std::optional<std::filesystem::path> resolve_sample_file(Element file_ref, const std::filesystem::path& set_folder);

class AudioClipReader {
public:
    AudioClipReader(std::filesystem::path set_folder, double tempo);

    // Adds the clip to `clips`, or counts it as unreadable; fails only when the conversion is
    // stopped. `start` < `end`, in beats.
    core::Status read(Element clip, std::uint64_t track, double start, double end, std::vector<core::AudioClip>& clips,
              SetCounts& counts);

private:
    core::Result<std::optional<core::SharedAudioFile>> media_for(const std::filesystem::path& path,
                                                                 std::uint32_t expected_rate);

    std::filesystem::path set_folder_;
    double seconds_per_beat_;
    // Each file is checked once, and its clips share its description; a file refused at one rate
    // is tried again at another.
    std::map<std::filesystem::path, core::SharedAudioFile> media_;
    std::set<std::pair<std::filesystem::path, std::uint32_t>> refused_;
};

}  // namespace porterly::live
