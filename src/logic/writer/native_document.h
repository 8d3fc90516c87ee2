#pragma once
// A ProjectData document being written: the template's file header and its chunks as owned,
// editable records. Writers copy, edit and extend the records and then emit a new document.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/errors/result.h"
#include "logic/documents/native_lookups.h"
#include "logic/documents/project_data.h"

namespace porterly::logic {

struct ChunkRecord {
    // The 36 header bytes as stored (tag reversed); the body length at 28..35 is written on emission.
    std::array<std::uint8_t, chunk_header_size> header{};
    ByteBuffer body;
    bool operator==(const ChunkRecord&) const = default;
};

struct NativeDocument {
    std::array<std::uint8_t, project_data_header_size> file_header{};
    std::vector<ChunkRecord> records;  // document order
};

std::uint16_t record_number(const ChunkRecord& record);
core::Result<std::uint32_t> read_record_id(const ChunkRecord& record);
void set_record_number(ChunkRecord& record, std::uint16_t number);
void set_record_id(ChunkRecord& record, std::uint32_t id);
// The row index a track row keeps in its header (bytes 18 to 21).
void set_record_row_index(ChunkRecord& record, std::uint32_t index);

// Raw chunk bytes (at least 36): the header and the rest as body.
ChunkRecord split_chunk_record(std::span<const std::uint8_t> raw);

core::Result<NativeDocument> parse_template_document(std::span<const std::uint8_t> bytes);
// The document's bytes, parsed again before they are returned.
core::Result<ByteBuffer> emit_project_data(const NativeDocument& document);

}  // namespace porterly::logic
