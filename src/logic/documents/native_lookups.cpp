/*
 * Picks chunks, events and tracks out of spans by fixed tests, and reads small little-endian
 * fields from native records. Each next_* step pops items off the front of the caller's span until
 * one passes its test, then returns a pointer to it. The span is left just after that item, so a
 * repeated call continues the search; when nothing matches, the step returns nullptr and leaves
 * the span empty. find_audio_region_chunk takes its span by value, so the caller's span does not
 * move. The returned pointers refer to the caller's storage.
 */
#include "logic/documents/native_lookups.h"

#include <algorithm>

#include "core/errors/refusals.h"

namespace porterly::logic {

namespace {
// This loop is shared by every chunk filter. Each chunk is removed from the span before it is
// tested, so a matching chunk is consumed too.
template <class Test>
const ProjectDataChunk* next_matching(ChunkSpan& chunks, Test test) {
    while (!chunks.empty()) {
        const ProjectDataChunk& chunk = core::take_front(chunks);
        if (test(chunk)) return &chunk;
    }
    return nullptr;
}

bool arrangement_shaped(Bytes body) {
    // A 176-byte body (16 + 2 × 80) passes this test; a 100-byte body does not.
    return body.size() >= 16 && (body.size() - 16) % arrangement_record_size == 0;
}
}  // namespace

const ProjectDataChunk* next_song_chunk(ChunkSpan& chunks) {
    return next_matching(chunks, [](const ProjectDataChunk& chunk) { return chunk.has_tag("Song"); });
}

const ProjectDataChunk* next_chunk_of_class_23(ChunkSpan& chunks, std::string_view tag, std::uint16_t number) {
    return next_matching(chunks, [&](const ProjectDataChunk& chunk) {
        return chunk.has_tag(tag) && chunk.number == number && chunk.class_code == 23;
    });
}

const ProjectDataChunk* next_event_sequence_numbered(ChunkSpan& chunks, std::uint16_t number) {
    return next_matching(chunks,
                         [&](const ProjectDataChunk& chunk) { return chunk.has_tag("EvSq") && chunk.number == number; });
}

const ProjectDataChunk* next_track_event_sequence(ChunkSpan& chunks, std::uint16_t reference_number,
                                                  std::uint32_t id) {
    return next_matching(chunks, [&](const ProjectDataChunk& chunk) {
        return chunk.has_tag("EvSq") && chunk.number == reference_number && chunk.id == id &&
               arrangement_shaped(chunk.body);
    });
}

const ProjectDataChunk* next_auco_chunk_with_id(ChunkSpan& chunks, std::uint32_t id) {
    return next_matching(chunks, [&](const ProjectDataChunk& chunk) {
        // Bodies shorter than 153 bytes are skipped rather than refused, so a short chunk with the
        // right id does not end the search.
        return chunk.has_tag("AuCO") && chunk.id == id && chunk.body.size() >= 153;
    });
}

const ProjectDataChunk* next_auco_chunk_with_identity(ChunkSpan& chunks, const ChannelIdentity& identity) {
    return next_matching(chunks, [&](const ProjectDataChunk& chunk) {
        // The 201-byte minimum keeps the 16 bytes that start 48 before the end inside the body.
        // Both ranges are 16 long, so std::equal compares every identity byte.
        if (!chunk.has_tag("AuCO") || chunk.body.size() < 201) return false;
        Bytes stored = chunk.body.subspan(chunk.body.size() - 48, 16);
        return std::equal(stored.begin(), stored.end(), identity.begin());
    });
}

const ProjectDataChunk* next_aucu_chunk_matching(ChunkSpan& chunks, const ProjectDataChunk& reference) {
    return next_matching(chunks, [&](const ProjectDataChunk& chunk) {
        // The length test keeps the reads at body offsets 4 and 5 inside the body.
        return chunk.has_tag("AuCU") && chunk.number == reference.number && chunk.id == reference.id &&
               chunk.body.size() >= 6 && chunk.body[4] == 0x01 && chunk.body[5] == 0x00;
    });
}

const ProjectDataChunk* find_audio_region_chunk(ChunkSpan chunks) {
    return next_matching(chunks, [](const ProjectDataChunk& chunk) { return chunk.has_tag("AuRg"); });
}

// Arrangement records start at body offset 0, as the intake and the audio reader read them; only
// whole 80-byte records are examined.
const ProjectDataChunk* next_sequence_with_region_event(ChunkSpan& chunks) {
    return next_matching(chunks, [](const ProjectDataChunk& chunk) {
        for (std::size_t at = 0; at + arrangement_record_size <= chunk.body.size(); at += arrangement_record_size)
            if (is_audio_region_event(chunk.body.subspan(at, arrangement_record_size))) return true;
        return false;
    });
}

// Unlike read_le_uint, this allows at most 4 bytes so the result fits in 32 bits, and it refuses
// as the Logic writers do. The loop starts at the highest byte, so 34 12 at width 2 gives 0x1234.
core::Result<std::uint32_t> read_native_field(Bytes bytes, std::uint64_t offset, unsigned width) {
    if (width < 1 || width > 4) return std::unexpected(core::refuse_logic_creation("native field", "Invalid field width"));
    if (offset > UINT64_MAX - width)
        return std::unexpected(core::refuse_logic_creation("native field", "Field range overflow"));
    if (offset + width > bytes.size())
        return std::unexpected(core::refuse_logic_creation("native field", "Incomplete native record"));
    std::uint32_t value = 0;
    for (unsigned i = width; i > 0; --i) value = value << 8 | bytes[static_cast<std::size_t>(offset) + i - 1];
    return value;
}

bool is_timing_anchor_event(Bytes record) {
    // The five fixed bytes sit 16 apart, at positions 7, 23, 39, 55 and 71. The size test keeps
    // byte 71 inside the record.
    return record.size() >= arrangement_record_size && record[7] == 0xAA && record[23] == 0x88 &&
           record[39] == 0x88 && record[55] == 0x88 && record[71] == 0x88;
}

// An empty record is never a region event.
bool is_audio_region_event(Bytes record) { return !record.empty() && record[0] == '$'; }

std::optional<std::uint64_t> next_event_or_anchor_offset(std::uint64_t& next_index, std::uint64_t end_index,
                                                         Bytes bytes, std::uint64_t base) {
    // next_index moves past each examined record, including the one returned, so the next call
    // resumes after it. With base 16 and next_index 2, the first offset tried is 2 × 80 + 16 =
    // 176.
    while (next_index < end_index) {
        std::uint64_t offset = next_index * arrangement_record_size + base;
        ++next_index;
        Bytes record = bytes.subspan(static_cast<std::size_t>(offset), arrangement_record_size);
        // Records whose first byte is zero are skipped unless they match the anchor pattern.
        if (record[0] != 0 || is_timing_anchor_event(record)) return offset;
    }
    return std::nullopt;
}

const LogicTrack* next_kept_track(std::span<const LogicTrack>& tracks, const std::set<std::uint64_t>& placed,
                                  std::span<const LogicMidiRegion> regions) {
    while (!tracks.empty()) {
        const LogicTrack& track = core::take_front(tracks);
        // Every region is scanned for each track, so the cost grows with tracks times regions.
        bool named = std::any_of(regions.begin(), regions.end(),
                                 [&](const LogicMidiRegion& region) { return region.track == track.number; });
        // A muted, soloed or flagged instrument can still be kept if it is placed or named by a
        // region.
        bool quiet_instrument = track.instrument && !track.muted && !track.soloed && !track.power_off &&
                                !track.state_flag_26 && !track.stacked;
        if (placed.contains(track.number) || named || quiet_instrument) return &track;
    }
    return nullptr;
}

}  // namespace porterly::logic
