/*
 * Helpers over spans of session records. The next_* functions consume their span from the front
 * through a reference, so a caller calls them until nullopt, and each call returns the next match
 * as a copy. The kept-track ones also renumber the track to its position in the kept list. The
 * others build flat lists of audio files or plug-in entries, and rescale_ticks converts tick
 * values between grids in 128-bit arithmetic.
 */
#include "core/model/session_subsets.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace porterly::core {

std::uint64_t rescale_ticks(std::uint64_t value, std::uint32_t destination_ppq, u128 source_ppq, RescaleTally& tally,
                            std::uint64_t RescaleTally::*counter) {
    // value < 2^64 and destination_ppq < 2^32, so the product fits in 128 bits; a nonzero
    // remainder means the result is inexact and is tallied.
    u128 product = u128{value} * destination_ppq;
    if (product % source_ppq != 0) tally.*counter += 1;
    // product < 2^96, so adding half the divisor cannot overflow unless the divisor is huge.
    u128 half = source_ppq / 2;
    // Adding half the divisor before dividing rounds halves up: 3 ticks from 2 to 1 per quarter
    // give (3 + 1) / 2 = 2, and 1 tick from 960 to 480 gives (480 + 480) / 960 = 1.
    u128 sum = product > ~u128{0} - half ? ~u128{0} : product + half;
    u128 result = sum / source_ppq;
    // Results above 2^64 − 1, possible when the destination grid is finer, saturate.
    return result > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(result);
}

// Linear search; if a track is listed twice, its first position wins.
std::optional<std::uint64_t> kept_position(std::span<const std::uint64_t> kept, std::uint64_t track) {
    auto found = std::find(kept.begin(), kept.end(), track);
    if (found == kept.end()) return std::nullopt;
    return static_cast<std::uint64_t>(found - kept.begin());
}

namespace {
template <class Record>
std::optional<Record> next_kept(std::span<const Record>& records, std::span<const std::uint64_t> kept) {
    while (!records.empty()) {
        const Record& record = records.front();
        records = records.subspan(1);
        // With kept list {4, 1}, a record on track 4 comes back on track 0 and one on track 1
        // stays on track 1, while one on track 2 is consumed and skipped.
        if (auto position = kept_position(kept, record.track)) {
            Record copy = record;
            copy.track = *position;
            return copy;
        }
    }
    return std::nullopt;
}
}  // namespace

std::optional<AudioClip> next_kept_clip(std::span<const AudioClip>& clips, std::span<const std::uint64_t> kept) {
    return next_kept(clips, kept);
}

std::optional<PluginChain> next_kept_chain(std::span<const PluginChain>& chains, std::span<const std::uint64_t> kept) {
    return next_kept(chains, kept);
}

std::optional<PluginChain> next_chain_not_excluded(std::span<const PluginChain>& chains,
                                                   std::span<const std::uint64_t> excluded_tracks,
                                                   const std::set<std::uint64_t>& excluded_keys) {
    while (!chains.empty()) {
        const PluginChain& chain = chains.front();
        chains = chains.subspan(1);
        bool excluded_track = std::find(excluded_tracks.begin(), excluded_tracks.end(), chain.track) != excluded_tracks.end();
        bool excluded_key = chain.key && excluded_keys.contains(*chain.key);
        if (!excluded_track && !excluded_key) return chain;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> first_present_key(std::span<const std::optional<std::uint64_t>> keys) {
    for (const auto& key : keys) {
        if (key) return key;
    }
    return std::nullopt;
}

std::optional<NumberedTrack> next_midi_part_track(std::span<const SessionTrack>& tracks, std::uint64_t& number,
                                                  std::span<const AudioClip> clips) {
    while (!tracks.empty()) {
        const SessionTrack& track = tracks.front();
        tracks = tracks.subspan(1);
        // number advances for skipped tracks too, so starting it at 0 keeps it equal to each
        // track's index.
        std::uint64_t this_number = number++;
        bool has_clip = std::any_of(clips.begin(), clips.end(), [&](const AudioClip& c) { return c.track == this_number; });
        // A track is taken when it has notes or no clip names its index; each test scans every
        // clip.
        if (!has_clip || !track.notes.empty()) return NumberedTrack{this_number, track};
    }
    return std::nullopt;
}

std::vector<AudioFileRef> clip_audio_files(std::span<const AudioClip> clips, bool include_right_files) {
    std::vector<AudioFileRef> files;
    files.reserve(clips.size());
    for (const AudioClip& clip : clips) {
        files.push_back(*clip.file);
        if (include_right_files && clip.right_file) files.push_back(*clip.right_file);
    }
    return files;
}

std::vector<AudioFileRef> distinct_clip_audio_files(std::span<const AudioClip> clips, bool include_right_files) {
    std::vector<AudioFileRef> files;
    std::unordered_set<std::string_view> seen;
    auto add = [&](const AudioFileRef& file) {
        // Paths are compared by their native string, so two spellings of one file count as two;
        // the first description seen is kept.
        if (seen.insert(file.path.native()).second) files.push_back(file);
    };
    for (const AudioClip& clip : clips) {
        add(*clip.file);
        if (include_right_files && clip.right_file) add(*clip.right_file);
    }
    return files;
}

std::vector<PluginEntry> counted_chain_entries(std::span<const PluginChain> chains, std::set<std::uint64_t>& counted_keys) {
    std::vector<PluginEntry> entries;
    for (const PluginChain& chain : chains) {
        // A chain without a key always counts; a keyed chain counts only the first time its key is
        // inserted, in this call or an earlier one sharing counted_keys.
        if (chain.key && !counted_keys.insert(*chain.key).second) continue;
        entries.insert(entries.end(), chain.entries.begin(), chain.entries.end());
    }
    return entries;
}

std::optional<std::string> next_count_phrase(std::span<const PluginKindLabel>& kinds,
                                             std::span<const PluginEntry> entries) {
    while (!kinds.empty()) {
        const PluginKindLabel& kind = kinds.front();
        kinds = kinds.subspan(1);
        auto count = static_cast<std::uint64_t>(
            std::count_if(entries.begin(), entries.end(), [&](const PluginEntry& e) { return e.format == kind.format; }));
        // Kinds are tried in the span's order, and the span is left just after the kind returned.
        if (count > 0) return count_phrase(count, kind.singular, kind.plural);
    }
    return std::nullopt;
}

std::vector<Edition> format_edition_rows(std::span<const Edition> editions, std::string_view format_id) {
    std::vector<Edition> rows;
    for (const Edition& row : editions) {
        // Rows of other formats and the unknown edition are dropped; table order is kept.
        if (row.format == format_id && row.edition != "unknown") rows.push_back(row);
    }
    return rows;
}

}  // namespace porterly::core
