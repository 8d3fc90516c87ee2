/*
 * Finds the one arrangement "EvSq" sequence in a parsed ProjectData document and turns its audio
 * event records into NativeAudio placements. as_candidate keeps sequences made only of region
 * heads and timing anchors. choose_arrangement narrows those to one by dropping nested sequences,
 * then MIDI-only ones, then ones whose "Trak" count differs from the expected rows. The main loop
 * walks the records in order: each audio head (kind 0x24) is resolved through the "AuRg" and
 * "AuFl" descriptors into a placement, and the anchors that follow it belong to that placement.
 * One plain anchor per placement passes; any other anchor either refuses or marks the placement
 * flexed, and each file used must have a WAV or AIFF name.
 */
#include <algorithm>
#include <map>
#include <set>

#include "core/bytes/sha256.h"
#include "core/text/small_ops.h"
#include "core/time/exact_time.h"
#include "logic/audio/audio_descriptors.h"
#include "logic/audio/native_audio.h"
#include "logic/documents/native_lookups.h"

namespace porterly::logic {

namespace {
using audio::AudioDescriptors;

// A sequence that passed the shape test, and whether it holds any audio head.
struct Candidate {
    const ProjectDataChunk* chunk = nullptr;
    bool audio = false;
};

// The body is read as whole records from offset 0 followed by 16 trailing bytes; both helpers rely
// on as_candidate having checked that the remainder divides evenly.
std::size_t record_count(Bytes body) { return (body.size() - 16) / arrangement_record_size; }
Bytes record_at(Bytes body, std::size_t index) {
    return body.subspan(index * arrangement_record_size, arrangement_record_size);
}

// An arrangement-shaped "EvSq" whose records are all anchors or heads of kind 0x00, 0x20 or 0x24.
std::optional<Candidate> as_candidate(const ProjectDataChunk& chunk) {
    // Only bodies of whole records plus 16 bytes are considered.
    if (!chunk.has_tag("EvSq") || chunk.body.size() < 16 || (chunk.body.size() - 16) % arrangement_record_size != 0)
        return std::nullopt;
    bool audio = false, midi = false;
    for (std::size_t i = 0; i < record_count(chunk.body); ++i) {
        Bytes record = record_at(chunk.body, i);
        if (is_timing_anchor_event(record)) continue;
        // A set high bit in byte 7, or a kind other than these three, disqualifies the whole
        // sequence, not just the record.
        if ((record[7] & 0x80) != 0 || (record[0] != 0x00 && record[0] != 0x20 && record[0] != 0x24))
            return std::nullopt;
        audio = audio || record[0] == 0x24;
        midi = midi || record[0] == 0x20;
    }
    // At least one region head is needed; a sequence of only anchors and kind-0x00 records is not
    // an arrangement.
    if (!audio && !midi) return std::nullopt;
    return Candidate{&chunk, audio};
}

core::Result<const ProjectDataChunk*> choose_arrangement(std::span<const ProjectDataChunk> chunks,
                                                         std::optional<std::uint64_t> expected_rows) {
    std::vector<Candidate> audio, midi;
    for (const ProjectDataChunk& chunk : chunks)
        if (auto candidate = as_candidate(chunk)) (candidate->audio ? audio : midi).push_back(*candidate);
    std::vector<Candidate> candidates = audio;
    candidates.insert(candidates.end(), midi.begin(), midi.end());

    // A sequence that a region record refers to is nested inside another arrangement.
    std::set<std::uint64_t> referred;
    for (const Candidate& candidate : candidates) {
        Bytes body = candidate.chunk->body;
        for (std::size_t i = 0; i < record_count(body); ++i) {
            Bytes record = record_at(body, i);
            // A MIDI region head (kind 0x20) gives at bytes 32..35 the number of the sequence it
            // refers to; those sequences are removed next as nested.
            if (record[0] == 0x20 && !is_timing_anchor_event(record)) referred.insert(*read_le_uint(record, 32, 4));
        }
    }
    std::erase_if(candidates, [&](const Candidate& c) { return referred.contains(c.chunk->number); });
    // Of several top-level sequences, only those holding audio stay.
    if (candidates.size() > 1) std::erase_if(candidates, [](const Candidate& c) { return !c.audio; });
    // If still ambiguous, an expected row count keeps only sequences whose number has exactly that
    // many non-empty "Trak" chunks.
    if (candidates.size() > 1 && expected_rows) {
        std::map<std::uint16_t, std::uint64_t> rows;
        for (const ProjectDataChunk& chunk : chunks)
            if (chunk.has_tag("Trak") && !chunk.body.empty()) ++rows[chunk.number];
        std::erase_if(candidates, [&](const Candidate& c) { return rows[c.chunk->number] != *expected_rows; });
    }
    // None or several left is refused rather than guessed.
    if (candidates.size() != 1)
        return std::unexpected(refuse_native_audio("arrangement", "Expected one unambiguous supported audio arrangement"));
    return candidates.front().chunk;
}

std::int64_t signed_field(Bytes record, std::size_t offset) {
    // Casting through int32 sign-extends the 4-byte field, so 0xFFFFFFFF reads as -1.
    return static_cast<std::int32_t>(*read_le_uint(record, offset, 4));
}

// Whether an anchor states exactly the musical end of an unstretched placement.
core::Result<bool> is_plain_anchor(Bytes anchor, Bytes own_record, const Placement& placement,
                                   std::uint32_t sample_rate, std::uint16_t tempo) {
    // The anchor's frame count a0 is rescaled between these two rates and compared with the
    // musical position the anchor states; a rate that cannot be built is refused under the
    // placement's name.
    auto frames_rate = core::checked_rate(sample_rate, 1);
    auto units_rate = core::checked_rate(std::uint64_t{tempo} * wide_units_per_quarter, 60);
    if (!frames_rate) return std::unexpected(refuse_native_audio(placement.name, frames_rate.error()));
    if (!units_rate) return std::unexpected(refuse_native_audio(placement.name, units_rate.error()));
    const std::int64_t a0 = signed_field(anchor, 0), a12 = signed_field(anchor, 12);
    const std::uint64_t a8 = *read_le_uint(anchor, 8, 4);
    bool matches = false;
    if (a12 >= 0 && (a8 & 0xFFFF) == 0 && a0 >= 0) {
        auto units = core::rescale_time(*frames_rate, static_cast<std::uint64_t>(a0), *units_rate);
        if (!units) return std::unexpected(refuse_native_audio(placement.name, units.error()));
        // The stated position is the 64-bit value a12:a8 shifted down 16 bits; the test above
        // requires a8's low 16 bits to be zero, so the shift drops nothing.
        const std::uint64_t stated = ((static_cast<std::uint64_t>(a12) << 32) + a8) >> 16;
        matches = *units == stated;
    }
    // Plain only if byte 15 of the placement's own record has bit 0x10 clear, anchor byte 6 is 3,
    // the positions agree, and a0 equals the placement's duration.
    return (own_record[15] & 0x10) == 0 && anchor[6] == 3 && matches &&
           static_cast<std::uint64_t>(a0) == placement.duration;
}

core::Problem stretched(const Placement& placement) {
    return core::refuse("review Logic audio timing", placement.name,
                        "This audio uses Flex or another timing change that Porterly cannot convert yet. Your project "
                        "was not changed",
                        "To convert it now, make a copy of the project in Logic and bounce this region to audio. Then "
                        "convert the copy. The Flex edits will be baked into the audio");
}

// The extension check ignores case, so "Take.WAV" and "loop.Aiff" both pass.
bool decodable_audio_name(std::string_view name) {
    const std::string lowered = core::lower_ascii(name);
    return lowered.ends_with(".wav") || lowered.ends_with(".aif") || lowered.ends_with(".aiff");
}
}  // namespace

core::Result<NativeAudio> read_logic_audio_arrangement(Bytes project_data, std::uint16_t tempo,
                                                       std::uint32_t sample_rate, const TrackNumbers& anchors_skipped,
                                                       std::optional<std::uint64_t> expected_rows,
                                                       bool unstretched_flex) {
    // Rate and tempo are checked before the document is parsed; the tempo range matches
    // require_whole_tempo.
    if (sample_rate == 0) return std::unexpected(refuse_native_audio("sample rate", "Source sample rate must be positive"));
    if (tempo < 20 || tempo > 400)
        return std::unexpected(refuse_native_audio("tempo", "Supply the independently observed fixed integer BPM in 20..400"));
    std::vector<ProjectDataChunk> chunks = TRY(parse_project_data(project_data));
    AudioDescriptors descriptors = TRY(audio::read_audio_descriptors(chunks));
    const ProjectDataChunk* arrangement = TRY(choose_arrangement(chunks, expected_rows));

    NativeAudio result;
    result.sample_rate = sample_rate;
    result.tempo = tempo;
    std::set<std::uint8_t> kinds;
    std::set<std::string> identities, flexed;
    std::set<std::uint64_t> groups_used;
    constexpr std::size_t no_owner = SIZE_MAX;
    // SIZE_MAX marks that no audio head precedes the current record.
    std::size_t owner = no_owner;  // the placement the next anchor belongs to
    bool plain_seen = false;
    const Bytes body = arrangement->body;
    for (std::size_t i = 0; i < record_count(body); ++i) {
        Bytes record = record_at(body, i);
        if (is_timing_anchor_event(record)) {
            // An anchor before any audio head, or after a MIDI or other record, has no owner and
            // is refused.
            if (owner == no_owner)
                return std::unexpected(
                    refuse_native_audio("Flex markers", "An audio timing extension has no preceding audio region"));
            const Placement& placement = result.clips[owner];
            // On tracks in anchors_skipped every anchor is ignored, plain or not.
            if (anchors_skipped.contains(placement.track)) continue;
            // The owning record is found again from the placement's absolute event_offset, which
            // is body_offset plus its index times the record size.
            Bytes own_record = record_at(body, static_cast<std::size_t>((placement.event_offset - arrangement->body_offset) /
                                                                        arrangement_record_size));
            bool plain = TRY(is_plain_anchor(record, own_record, placement, sample_rate, tempo));
            // The first plain anchor after a head is expected and passes; a second plain anchor,
            // or any non-plain one, counts as a timing change.
            if (plain && !plain_seen) {
                plain_seen = true;
                continue;
            }
            // With unstretched_flex the placement stays as if unstretched and its identity is
            // listed in flexed.
            if (!unstretched_flex) return std::unexpected(stretched(placement));
            flexed.insert(placement.identity);
            continue;
        }
        // Any non-anchor record ends the previous placement's run of anchors.
        owner = no_owner;
        // Kinds of every head record, audio or not, end up in untouched_event_types, sorted and
        // without repeats.
        kinds.insert(record[0]);
        if (record[0] == 0x20) ++result.midi_regions;
        if (record[0] != 0x24) continue;

        // The region index at bytes 40..43 and the file group at 44..47 together key the "AuRg"
        // descriptor; the group alone keys the "AuFl" file.
        const std::uint64_t region_index = *read_le_uint(record, 40, 4);
        const std::uint64_t file_group = *read_le_uint(record, 44, 4);
        auto region = descriptors.regions.find({file_group, region_index});
        if (region == descriptors.regions.end())
            return std::unexpected(refuse_native_audio(i, "Audio event references absent region"));
        auto file = descriptors.files.find(file_group);
        if (file == descriptors.files.end())
            return std::unexpected(refuse_native_audio(i, "Audio region references absent file"));
        // Byte 12 must be 0 or 1 (1 is muted), byte 20 is the track number and must be non-zero,
        // and the region must have length.
        if (record[12] > 1 || record[20] == 0 || region->second.duration == 0)
            return std::unexpected(refuse_native_audio(i, "Unsupported mute/track/empty region state"));
        Placement placement;
        // Joins sequence offset, file group, region index and region id, for example
        // "4096:3:7:12"; placements are told apart by it, so a repeat is refused.
        placement.identity = std::to_string(arrangement->body_offset) + ":" + std::to_string(file_group) + ":" +
                             std::to_string(region_index) + ":" + std::to_string(region->second.region_id);
        if (!identities.insert(placement.identity).second)
            return std::unexpected(refuse_native_audio(i, "Duplicate placement identity"));
        placement.track = record[20];
        placement.name = region->second.name;
        placement.media = file->second.name;
        placement.source_offset = region->second.source_offset;
        placement.duration = region->second.duration;
        // A 6-byte position at bytes 2..7, converted to samples at the fixed tempo and sample
        // rate.
        placement.native_position = *read_le_uint(record, 2, 6);
        placement.position = TRY(logic_position_to_samples(placement.native_position, tempo, sample_rate));
        placement.muted = record[12] == 1;
        // The record's absolute offset, used by its anchors to find it again.
        placement.event_offset = arrangement->body_offset + arrangement_record_size * i;
        placement.file_group = file_group;
        placement.region_index = region_index;
        placement.region_id = region->second.region_id;
        groups_used.insert(file_group);
        result.clips.push_back(std::move(placement));
        owner = result.clips.size() - 1;
        // Each new head starts a fresh allowance of one plain anchor.
        plain_seen = false;
    }
    // Only files some placement uses are checked and listed, each once, in file-group order.
    for (std::uint64_t group : groups_used) {
        // at() finds every group here, since each was looked up in descriptors.files before being
        // inserted.
        const NativeFile& file = descriptors.files.at(group);
        if (!decodable_audio_name(file.name))
            return std::unexpected(core::refuse(
                "review Logic source audio format", file.name,
                "This project references audio outside the WAV/AIFF formats currently decoded by this transfer. The "
                "file has not been converted or omitted",
                "Your original is untouched. In a copy of the Logic project, convert this audio to WAV or AIFF and keep "
                "its timing. Then try again"));
        result.files.push_back(file);
    }
    result.untouched_event_types.assign(kinds.begin(), kinds.end());
    result.flexed.assign(flexed.begin(), flexed.end());
    // The hash of the whole document ties the result to this exact saved revision.
    result.project_sha256 = core::sha256_hex(as_text(project_data));
    return result;
}

core::Result<NativeAudio> read_logic_audio_refusing_flex(Bytes project_data, std::uint16_t tempo,
                                                         std::uint32_t sample_rate, const TrackNumbers& anchors_skipped,
                                                         std::optional<std::uint64_t> expected_rows) {
    // The same read with Flex always refused.
    return read_logic_audio_arrangement(project_data, tempo, sample_rate, anchors_skipped, expected_rows, false);
}

core::Result<NativeAudio> read_logic_audio_default(Bytes project_data, std::uint16_t tempo, std::uint32_t sample_rate,
                                                   const TrackNumbers& anchors_skipped) {
    // With no expected row count, several remaining audio arrangements are refused.
    return read_logic_audio_refusing_flex(project_data, tempo, sample_rate, anchors_skipped, std::nullopt);
}

}  // namespace porterly::logic
