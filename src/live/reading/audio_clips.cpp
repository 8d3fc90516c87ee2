/*
 * Turns one arrangement audio clip into a core::AudioClip. The clip's FileRef is resolved to an
 * existing file, beside the set first and then by its absolute path. AudioClipReader checks that
 * file as a WAV file at the clip's sample rate and hashes it, keeping accepted files and refused
 * path-and-rate pairs so neither is checked twice. The start in the file comes from the loop start
 * and, for warped clips, the first two warp markers; positions, lengths and fades go to ticks
 * through beats_to_ticks.
 */
#include "live/reading/audio_clips.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include "core/files/bounded_read.h"
#include "core/media/media_check.h"
#include "core/media/wav_file.h"
#include "live/container/tree_access.h"
#include "live/timing/live_time.h"

namespace porterly::live {

namespace {

constexpr double tempo_tolerance = 1e-6;  // seconds per beat

// The file checked as a WAV file at the clip's rate and hashed as a stream; nothing when it cannot
// be used. Only a stop of the conversion is a failure.
core::Result<std::optional<core::AudioFileRef>> checked_wav(const std::filesystem::path& path, std::uint32_t rate) {
    // This empty value is returned for every failure but a cancellation, so an unusable file costs
    // only its clip.
    const std::optional<core::AudioFileRef> unusable;
    auto file = core::open_regular_file(path, "read Live set", "Choose a saved Live set and retry");
    if (!file) return unusable;
    struct stat status {};
    if (::fstat(file->get(), &status) != 0) return unusable;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    auto format = core::inspect_wav_file(file->get(), size, rate, [&](const core::IoError& error) {
        return core::io_problem({"read Live set", path.string(), "Choose a saved Live set and retry"}, error);
    }, path.native());
    if (!format) {
        if (format.error().code == core::ProblemCode::cancelled) return std::unexpected(std::move(format).error());
        return unusable;
    }
    // Hashing starts from the first byte, whatever position the inspection left.
    if (::lseek(file->get(), 0, SEEK_SET) != 0) return unusable;
    auto hashed = core::hash_asset(file->get());
    if (!hashed) {
        if (hashed.error().code == core::ProblemCode::cancelled) return std::unexpected(std::move(hashed).error());
        return unusable;
    }
    // A file that changed while it was read is not the file that was checked.
    if (hashed->bytes != size) return unusable;
    return std::optional(core::AudioFileRef{path, std::move(hashed->sha256), format->frames, rate, format->channels});
}

// Live 9 and 10 keep the folders as steps ("" is one level up) and the file's name apart.
std::string stepped_relative_path(Element file_ref) {
    // Each RelativePathElement adds its Dir as a folder, an empty Dir as "..", and steps without
    // Dir are skipped; Dir "", Dir "Samples" and Name "kick.wav" give "../Samples/kick.wav".
    std::string path;
    if (std::optional<Element> relative = find_live_element(file_ref, "RelativePath")) {
        for (Element step : children_named(*relative, "RelativePathElement")) {
            pugi::xml_attribute dir = step.attribute("Dir");
            if (!dir) continue;
            std::string_view name = dir.value();
            path += name.empty() ? ".." : name;
            path += '/';
        }
    }
    std::string_view file_name = live_value_text(file_ref, "Name").value_or("");
    // With no file name, the trailing slash is dropped so the result names the last folder.
    if (file_name.empty()) return path.empty() ? path : path.substr(0, path.size() - 1);
    return path + std::string(file_name);
}

bool is_existing_file(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code form keeps a bad path from throwing; any error counts as no file.
    return std::filesystem::is_regular_file(path, error);
}

// Seconds into the file at which the clip starts, and whether Live stretches the clip.
std::pair<double, bool> file_offset_seconds(Element clip, double seconds_per_beat) {
    double offset = live_number_at(clip, "Loop/LoopStart").value_or(0.0);
    // An unwarped clip's loop start is already in seconds of the file.
    if (!live_flag_at(clip, "IsWarped")) return {offset, false};
    std::vector<std::pair<double, double>> markers;  // (seconds, beats)
    if (std::optional<Element> warp = find_live_element(clip, "WarpMarkers")) {
        for (Element marker : children_named(*warp, "WarpMarker")) {
            std::optional<double> seconds = attribute_number(marker, "SecTime");
            std::optional<double> beats = attribute_number(marker, "BeatTime");
            if (seconds && beats) markers.emplace_back(*seconds, *beats);
        }
    }
    // Only the first two usable markers, in document order, set the rate. Markers (0 s, 0 beats)
    // and (2 s, 4 beats) give 0.5 s per beat, so a loop start of 8 beats lies 4 s into the file,
    // and at 120 BPM the clip is not stretched.
    if (markers.size() >= 2 && markers[1].second > markers[0].second) {
        double rate = (markers[1].first - markers[0].first) / (markers[1].second - markers[0].second);
        bool stretched = std::fabs(rate - seconds_per_beat) > tempo_tolerance;
        return {markers[0].first + (offset - markers[0].second) * rate, stretched};
    }
    // Without two markers with rising beats, the set's tempo is assumed and the clip is reported
    // as stretched.
    return {offset * seconds_per_beat, true};
}

}  // namespace

std::optional<std::filesystem::path> resolve_sample_file(Element file_ref, const std::filesystem::path& set_folder) {
    std::string relative(live_value_text(file_ref, "RelativePath").value_or(""));
    // A RelativePath element without a Value holds the stepped form instead.
    if (!live_value_text(file_ref, "RelativePath")) relative = stepped_relative_path(file_ref);
    std::vector<std::filesystem::path> candidates;
    if (!relative.empty()) candidates.push_back(set_folder / relative);
    if (std::string_view absolute = live_value_text(file_ref, "Path").value_or(""); !absolute.empty())
        candidates.emplace_back(absolute);
    // The path beside the set wins over the absolute path when both exist.
    for (const std::filesystem::path& candidate : candidates)
        if (is_existing_file(candidate)) return candidate;
    return std::nullopt;
}

AudioClipReader::AudioClipReader(std::filesystem::path set_folder, double tempo)
    : set_folder_(std::move(set_folder)), seconds_per_beat_(60.0 / tempo) {}

core::Result<std::optional<core::SharedAudioFile>> AudioClipReader::media_for(const std::filesystem::path& path,
                                                                              std::uint32_t expected_rate) {
    // A path already accepted is returned for any rate, with no new check.
    if (auto known = media_.find(path); known != media_.end()) return std::optional(known->second);
    auto key = std::make_pair(path, expected_rate);
    if (refused_.contains(key)) return std::optional<core::SharedAudioFile>{};
    // A cancellation leaves here through TRY and is not recorded as a refusal.
    std::optional<core::AudioFileRef> checked = TRY(checked_wav(path, expected_rate));
    if (!checked) {
        refused_.insert(std::move(key));
        return std::optional<core::SharedAudioFile>{};
    }
    return std::optional(media_.emplace(path, std::move(*checked)).first->second);
}

core::Status AudioClipReader::read(Element clip, std::uint64_t track, double start, double end,
                                   std::vector<core::AudioClip>& clips, SetCounts& counts) {
    std::optional<Element> file_ref = find_live_element(clip, "SampleRef/FileRef");
    std::optional<std::filesystem::path> path =
        file_ref ? resolve_sample_file(*file_ref, set_folder_) : std::nullopt;
    if (!path) {
        ++counts.unreadable_audio_clips;
        return {};
    }
    // A missing rate reads as 0; the value is clamped to the uint32 range and truncated, so
    // 44100.7 asks for 44100.
    double rate = std::clamp(live_number_at(clip, "SampleRef/DefaultSampleRate").value_or(0.0), 0.0, 4'294'967'295.0);
    std::optional<core::SharedAudioFile> media = TRY(media_for(*path, static_cast<std::uint32_t>(std::trunc(rate))));
    if (!media) {
        ++counts.unreadable_audio_clips;
        return {};
    }

    auto [offset_seconds, stretched] = file_offset_seconds(clip, seconds_per_beat_);
    // An offset no frame count can hold names no place in the file.
    double offset_frames = std::round(std::max(offset_seconds, 0.0) * (*media)->sample_rate);
    // The negated comparison also refuses NaN, which fails every comparison; 2^64 is the first
    // value a uint64 cannot hold.
    if (!(offset_frames < 18'446'744'073'709'551'616.0)) {
        ++counts.unreadable_audio_clips;
        return {};
    }
    if (stretched) ++counts.stretched_clips;

    const bool warped = live_flag_at(clip, "IsWarped");
    const std::uint64_t length = beats_to_ticks(end - start);
    // Negative fades read as zero, and every fade is capped at the clip's length; an unwarped fade
    // of 0.25 s at 0.5 s per beat is half a beat.
    auto fade = [&](std::string_view path_text) {
        double value = std::max(live_number_at(clip, path_text).value_or(0.0), 0.0);
        if (!warped) value /= seconds_per_beat_;  // unwarped fades are in seconds
        return std::min(beats_to_ticks(value), length);
    };
    core::AudioClip audio;
    audio.file = std::move(*media);
    audio.track = track;
    audio.position = beats_to_ticks(start);
    audio.length = length;
    audio.file_offset = static_cast<std::uint64_t>(offset_frames);
    // A missing SampleVolume gives a gain of 1.0.
    audio.gain = live_number_at(clip, "SampleVolume").value_or(1.0);
    audio.fade_in = fade("Fades/FadeInLength");
    audio.fade_out = fade("Fades/FadeOutLength");
    audio.muted = live_flag_at(clip, "Disabled");
    if (audio.fade_in != 0 || audio.fade_out != 0) ++counts.clips_with_fades;
    clips.push_back(std::move(audio));
    return {};
}

}  // namespace porterly::live
