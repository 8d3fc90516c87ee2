/*
 * Turns the chosen take of each comp track into model audio clips. selected_comp_content gathers
 * each selection's checked channel rows. add_track_clips keeps first-channel clips, pairs two rows
 * of the same shape into left and right files, resolves every file through AudioFiles and places
 * the clip on a SampleGrid in ticks. AudioFiles caches the outcome for each found path, so a file
 * used by many clips is inspected and hashed once per object. A clip that cannot be placed
 * increments one ClipCounts field; only cancellation, missing take content, a failed channel check
 * or an invalid clip level stop the read.
 */
#include "pro_tools/source/audio_clips.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "core/comp/comp_checks.h"
#include "core/errors/cancellation.h"
#include "core/files/bounded_read.h"
#include "core/media/media_check.h"
#include "core/media/wav_file.h"
#include "core/model/shared_checks.h"
#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools {

namespace {

// Compares placement only; the asset is left out, so callers compare it themselves when needed.
bool same_place(const core::Clip& a, const core::Clip& b) {
    return a.position == b.position && a.duration == b.duration && a.offset == b.offset;
}

auto place_key(const ChannelClip& clip) {
    return std::tie(clip.clip.clip.position, clip.clip.clip.duration, clip.clip.clip.offset);
}

}  // namespace

// Samples become seconds, then quarters (tempo / 60 per second), then ticks rounded to the
// nearest. Example: 48000 samples at 48000 Hz, 120 BPM and grid 960 give 1 × 2 × 960 = 1920 ticks.
std::uint64_t SampleGrid::ticks(std::uint64_t samples) const {
    const double x = std::round(static_cast<double>(grid) *
                                (static_cast<double>(samples) / static_cast<double>(sample_rate) * tempo / 60.0));
    // The negated comparison maps zero, negative results and NaN to 0; NaN arises when samples and
    // sample_rate are both zero.
    if (!(x > 0)) return 0;
    // The constant is 2^64. Results at or above it saturate instead of taking a conversion whose
    // behavior is undefined.
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

std::uint64_t longest_fade(std::span<const core::FadeSpan> fades, core::FadeKind kind) {
    std::uint64_t longest = 0;
    for (const core::FadeSpan& fade : fades) {
        if (fade.kind == kind) longest = std::max(longest, fade.frames);
    }
    return longest;
}

// One ChannelRows per selection, in inventory.audio order. A selection whose active take has no
// content refuses the whole read.
core::Result<std::vector<ChannelRows>> selected_comp_content(const core::CompInventory& inventory) {
    std::vector<ChannelRows> selected;
    for (const core::Selection& selection : inventory.audio) {
        const auto content = std::find_if(
            inventory.take_content.begin(), inventory.take_content.end(),
            [&](const core::TakeContent& take) { return take.take_identity == selection.active_take; });
        if (content == inventory.take_content.end()) {
            return std::unexpected(refuse_reading_session(selection.track_name, "The selected comp content is missing"));
        }
        ChannelRows rows;
        for (const core::ChannelContent& channel : content->channels) {
            // A failed channel check refuses with the track and channel names joined by " / ".
            auto checked = core::checked_channel_clips(channel);
            if (!checked) {
                return std::unexpected(refuse_reading_session(selection.track_name + " / " + channel.name, checked.error()));
            }
            std::vector<ChannelClip> row;
            std::size_t n = 0;
            // Checked clips are consumed in order, one for each audio event; other events are
            // skipped. The n-th audio event therefore pairs with the n-th checked clip, which
            // requires the checked list to follow the audio events one for one.
            for (const core::Event& event : channel.events) {
                if (const auto* audio = std::get_if<core::Event::Audio>(&event.value)) {
                    row.push_back({std::move((*checked)[n++]), audio->source_channel});
                }
            }
            rows.push_back(std::move(row));
        }
        selected.push_back(std::move(rows));
    }
    return selected;
}

AudioFiles::AudioFiles(std::filesystem::path session_folder, std::uint32_t sample_rate)
    : folder_(std::move(session_folder)), sample_rate_(sample_rate) {}

core::Result<AudioFiles::Lookup> AudioFiles::resolve(const std::string& asset) {
    // Only the file name is used, so any folders in the asset path are ignored. The "Audio Files"
    // folder is tried before the session folder, and the first existing candidate wins.
    const std::filesystem::path name = std::filesystem::path(asset).filename();
    std::optional<std::filesystem::path> path;
    for (const std::filesystem::path& candidate : {folder_ / "Audio Files" / name, folder_ / name}) {
        std::error_code error;
        // The error_code overload does not throw; a candidate whose existence cannot be determined
        // is treated as absent.
        if (std::filesystem::exists(candidate, error)) {
            path = candidate;
            break;
        }
    }
    // A file that is not found returns missing and is not cached, so a later call looks again.
    if (!path) return Lookup{};
    // The cache is keyed by resolved path and holds unreadable outcomes too, so a bad file is not
    // inspected twice.
    if (const auto cached = checked_.find(*path); cached != checked_.end()) return cached->second;
    TRY(core::check_cancelled());
    // The lookup starts as unreadable and becomes found only when every step below succeeds.
    Lookup lookup{Outcome::unreadable, {}};
    // Checked by its chunk headers at the session's rate and hashed as a stream, so the audio is
    // never held whole; any failure other than a stop makes it unreadable.
    if (auto file = core::open_regular_file(*path, read_session_operation, read_session_advice)) {
        struct stat status {};
        if (::fstat(file->get(), &status) == 0) {
            const auto size = static_cast<std::uint64_t>(status.st_size);
            const auto format = core::inspect_wav_file(file->get(), size, sample_rate_, [&](const core::IoError& error) {
                return core::refuse(read_session_operation, path->native(), error, read_session_advice);
            }, path->native());
            // The file is rewound after inspection so the hash covers it from byte 0; if the seek
            // fails, the file stays unreadable.
            if (format && ::lseek(file->get(), 0, SEEK_SET) == 0) {
                auto hashed = core::hash_asset(file->get());
                // Cancellation returns before the cache is written, so a later read checks the
                // file again.
                if (!hashed && hashed.error().code == core::ProblemCode::cancelled) return std::unexpected(hashed.error());
                // The hashed byte count must equal the fstat size; a file whose size changed
                // between the two reads stays unreadable.
                if (hashed && hashed->bytes == size) {
                    lookup = {Outcome::found,
                              core::AudioFileRef{*path, std::move(hashed->sha256), format->frames,
                                                 format->sample_rate, format->channels}};
                }
            } else if (!format && format.error().code == core::ProblemCode::cancelled) {
                return std::unexpected(format.error());
            }
        }
    } else if (file.error().code == core::ProblemCode::cancelled) {
        return std::unexpected(file.error());
    }
    checked_.emplace(*path, lookup);
    return lookup;
}

core::Status add_track_clips(const ChannelRows& rows, std::uint64_t track, const SampleGrid& grid, AudioFiles& files,
                             ClipCounts& counts, std::vector<core::AudioClip>& clips) {
    // Clips of the file's first channel; another channel's clip is dropped silently when its
    // first-channel partner plays in another row, else it is one side of a stereo file.
    std::vector<std::vector<ChannelClip>> kept(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (const ChannelClip& clip : rows[r]) {
            // Only clips that play source channel 0 are kept. A clip of another channel is never
            // kept; at most it is counted.
            if (clip.source_channel == 0) {
                kept[r].push_back(clip);
                continue;
            }
            // The clip counts as partnered when another row holds a channel-0 clip of the same
            // asset at the same place. If none does, the clip plays one side only and is counted.
            bool partnered = false;
            for (std::size_t other = 0; other < rows.size() && !partnered; ++other) {
                if (other == r) continue;
                partnered = std::any_of(rows[other].begin(), rows[other].end(), [&](const ChannelClip& candidate) {
                    return candidate.source_channel == 0 && candidate.clip.clip.asset == clip.clip.clip.asset &&
                           same_place(candidate.clip.clip, clip.clip.clip);
                });
            }
            if (!partnered) ++counts.one_side;
        }
    }
    for (auto& row : kept) {
        // Rows are stably sorted by position, duration and offset so that two rows can be compared
        // element by element.
        std::stable_sort(row.begin(), row.end(),
                         [](const ChannelClip& a, const ChannelClip& b) { return place_key(a) < place_key(b); });
    }
    // A track with no kept clips adds nothing and succeeds.
    const auto first = std::find_if(kept.begin(), kept.end(), [](const auto& row) { return !row.empty(); });
    if (first == kept.end()) return core::ok();
    // The first non-empty row supplies the clips, and right_assets is indexed by its clips.
    const std::size_t main = static_cast<std::size_t>(first - kept.begin());

    std::vector<std::optional<std::string>> right_assets(kept[main].size());
    // Pairing needs exactly two rows of equal length whose clips match place by place. In that
    // case both rows are non-empty and main is 0. Example: rows [L at 0, 100 frames] and [R at 0,
    // 100 frames] give right_assets[0] = R.
    const bool pair_up = kept.size() == 2 && kept[0].size() == kept[1].size() &&
                         std::equal(kept[0].begin(), kept[0].end(), kept[1].begin(),
                                    [](const ChannelClip& a, const ChannelClip& b) { return same_place(a.clip.clip, b.clip.clip); });
    if (pair_up) {
        for (std::size_t i = 0; i < kept[0].size(); ++i) {
            // When both rows play the same asset, no right file is recorded and the clip reads
            // from that one file.
            if (kept[1][i].clip.clip.asset != kept[0][i].clip.clip.asset) right_assets[i] = kept[1][i].clip.clip.asset;
        }
    } else {
        // Without pairing, every kept clip outside the main row is counted unpaired and not
        // placed.
        for (std::size_t r = 0; r < kept.size(); ++r) {
            if (r != main) counts.unpaired += kept[r].size();
        }
    }

    for (std::size_t i = 0; i < kept[main].size(); ++i) {
        const core::CompClip& checked = kept[main][i].clip;
        const core::Clip& clip = checked.clip;
        // Only a cancellation from resolve stops the track; missing and unreadable files are
        // counted and skipped.
        const AudioFiles::Lookup left = TRY(files.resolve(clip.asset));
        if (left.outcome == AudioFiles::Outcome::missing) {
            ++counts.missing;
            continue;
        }
        if (left.outcome == AudioFiles::Outcome::unreadable) {
            ++counts.unreadable;
            continue;
        }
        // The overflow guard comes first, so offset + duration is computed only when it fits in 64
        // bits; the file must hold that many frames.
        if (clip.duration > std::numeric_limits<std::uint64_t>::max() - clip.offset ||
            left.file->frames < clip.offset + clip.duration) {
            ++counts.too_short;
            continue;
        }
        core::OptionalSharedAudioFile right;
        // A right file is used only when it is found, both files are mono and their frame counts
        // match. Otherwise it is counted unpaired, but the clip is still placed with its left file
        // alone.
        if (right_assets[i]) {
            const AudioFiles::Lookup other = TRY(files.resolve(*right_assets[i]));
            if (other.outcome == AudioFiles::Outcome::found && left.file->channels == 1 && other.file->channels == 1 &&
                other.file->frames == left.file->frames) {
                right = other.file;
            } else {
                ++counts.unpaired;
            }
        }
        // An invalid clip level refuses the whole read instead of being counted.
        const auto gain = core::clip_db_to_amplitude(checked.level_db);
        if (!gain) {
            return std::unexpected(
                core::refuse(read_session_operation, "clip level", gain.error(), "Keep the original session and retry"));
        }
        // Start and end are rounded separately, and the length is end - start; position + duration
        // saturates at the maximum before conversion.
        const std::uint64_t start = grid.ticks(clip.position);
        const std::uint64_t end = grid.ticks(clip.duration > std::numeric_limits<std::uint64_t>::max() - clip.position
                                                 ? std::numeric_limits<std::uint64_t>::max()
                                                 : clip.position + clip.duration);
        // Example: at 48000 Hz, 120 BPM and grid 960, one tick is 25 samples. A 10-sample clip at
        // position 0 has its end round to 0, so it is counted under_grid.
        if (end <= start) {
            ++counts.under_grid;
            continue;
        }
        core::AudioClip placed;
        placed.file = left.file;
        placed.right_file = right;
        placed.track = track;
        placed.position = start;
        placed.length = end - start;
        placed.file_offset = clip.offset;
        placed.gain = *gain;
        // Each fade is the longest of its kind, converted from frames with the same sample
        // rounding as the clip.
        placed.fade_in = grid.ticks(longest_fade(checked.fades, core::FadeKind::fade_in));
        placed.fade_out = grid.ticks(longest_fade(checked.fades, core::FadeKind::fade_out));
        // A clip without playback data is not muted; only playback data that is disabled mutes it.
        placed.muted = checked.playback && !checked.playback->enabled;
        clips.push_back(std::move(placed));
    }
    return core::ok();
}

}  // namespace porterly::pro_tools
