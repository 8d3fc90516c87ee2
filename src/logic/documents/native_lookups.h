#pragma once
// The fixed tests by which Logic readers and writers pick their chunks and events: tags,
// class codes, numbers, ids, body lengths and bytes at fixed places. Steps walk a span the
// caller owns and advance it past what they yield (nullptr or nothing at the end).

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "core/errors/result.h"
#include "core/errors/sequence_step.h"
#include "logic/documents/project_data.h"
#include "logic/intake/intake_model.h"

namespace porterly::logic {

using ChunkSpan = std::span<const ProjectDataChunk>;
using ChannelIdentity = std::array<std::uint8_t, 16>;

inline constexpr std::size_t arrangement_record_size = 80;

// Chunk filters over a parsed chunk list.
const ProjectDataChunk* next_song_chunk(ChunkSpan& chunks);
const ProjectDataChunk* next_chunk_of_class_23(ChunkSpan& chunks, std::string_view tag, std::uint16_t number);
const ProjectDataChunk* next_event_sequence_numbered(ChunkSpan& chunks, std::uint16_t number);
// "EvSq" with the reference number and the wanted id, shaped as a 16-byte end line after 80-byte records.
const ProjectDataChunk* next_track_event_sequence(ChunkSpan& chunks, std::uint16_t reference_number,
                                                  std::uint32_t id);
const ProjectDataChunk* next_auco_chunk_with_id(ChunkSpan& chunks, std::uint32_t id);
// The channel identity sits in the 16 bytes that start 48 bytes before the body's end.
const ProjectDataChunk* next_auco_chunk_with_identity(ChunkSpan& chunks, const ChannelIdentity& identity);
const ProjectDataChunk* next_aucu_chunk_matching(ChunkSpan& chunks, const ProjectDataChunk& reference);
const ProjectDataChunk* find_audio_region_chunk(ChunkSpan chunks);
// The next chunk whose whole 80-byte records include an audio region event ("$").
const ProjectDataChunk* next_sequence_with_region_event(ChunkSpan& chunks);

// The u32 (width 1 to 4) at `offset`, refused as the writers refuse.
core::Result<std::uint32_t> read_native_field(Bytes bytes, std::uint64_t offset, unsigned width);

// Events inside bodies.
bool is_timing_anchor_event(Bytes record);
bool is_audio_region_event(Bytes record);
// The byte offset (index × 80 + base) of the next event of [next_index, end_index) whose first
// byte is not zero or that is a timing anchor; the caller keeps every event inside `bytes`.
std::optional<std::uint64_t> next_event_or_anchor_offset(std::uint64_t& next_index, std::uint64_t end_index,
                                                         Bytes bytes, std::uint64_t base);

// The next row that has an audio placement, that a MIDI region names, or that is an instrument
// with none of its five state flags set.
const LogicTrack* next_kept_track(std::span<const LogicTrack>& tracks, const std::set<std::uint64_t>& placed,
                                  std::span<const LogicMidiRegion> regions);

// The value whose little-endian bytes spell a reading-order tag, as logic_chunk_tag gives it.
constexpr std::uint32_t tag_value(std::string_view tag) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[3])) << 24;
}

// Lookups over the writers' raw chunk records: anything with a stored 36-byte `header` and a `body`.
template <class Record>
concept RawChunkRecord = requires(const Record& record) {
    Bytes(record.header);
    Bytes(record.body);
};

template <RawChunkRecord Record>
bool record_has_tag(const Record& record, std::string_view tag) {
    return logic_chunk_tag(Bytes(record.header)) == tag_value(tag);
}

// Position of the first "Trak" record with a 58-byte body whose u32 at body offset 8 is `number`.
template <RawChunkRecord Record>
std::optional<std::size_t> find_track_chunk_by_number(std::span<const Record> records, std::uint32_t number) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& record = records[i];
        if (!record_has_tag(record, "Trak") || Bytes(record.body).size() != 58) continue;
        auto field = read_native_field(Bytes(record.body), 8, 4);
        if (field && *field == number) return i;
    }
    return std::nullopt;
}

namespace detail {
template <RawChunkRecord Record>
std::optional<std::uint32_t> next_record_field(std::span<const Record>& records, std::string_view tag,
                                               std::uint64_t offset, core::ProblemSlot& slot) {
    while (!records.empty()) {
        const Record& record = core::take_front(records);
        if (!record_has_tag(record, tag)) continue;
        auto field = read_native_field(Bytes(record.body), offset, 4);
        if (!field) return core::end_with<std::uint32_t>(slot, std::move(field).error());
        return *field;
    }
    return std::nullopt;
}
}  // namespace detail

// The u32 at body offset 8 of the next "MSeq" record.
template <RawChunkRecord Record>
std::optional<std::uint32_t> read_sequence_chunk_number(std::span<const Record>& records, core::ProblemSlot& slot) {
    return detail::next_record_field(records, "MSeq", 8, slot);
}

// The u32 at body offset 16 of the next "Envi" record.
template <RawChunkRecord Record>
std::optional<std::uint32_t> read_environment_chunk_number(std::span<const Record>& records,
                                                           core::ProblemSlot& slot) {
    return detail::next_record_field(records, "Envi", 16, slot);
}

// The header `number` of the next "MSeq" record.
template <RawChunkRecord Record>
std::optional<std::uint16_t> find_sequence_chunk_index(std::span<const Record>& records) {
    while (!records.empty()) {
        const Record& record = core::take_front(records);
        if (!record_has_tag(record, "MSeq")) continue;
        Bytes header(record.header);
        if (header.size() < 12) continue;
        return static_cast<std::uint16_t>(header[10] | header[11] << 8);
    }
    return std::nullopt;
}

}  // namespace porterly::logic
