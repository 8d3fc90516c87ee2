#include "logic/writer/native_document.h"

#include <algorithm>
#include <string>

#include "core/errors/cancellation.h"
#include "logic/documents/project_data.h"
#include "core/errors/refusals.h"
#include "logic/writer/native_fields.h"

namespace porterly::logic {

namespace {

void put_le(std::uint8_t* at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_le(const std::uint8_t* at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i > 0; --i) value = (value << 8) | at[i - 1];
    return value;
}

}  // namespace

std::uint16_t record_number(const ChunkRecord& record) {
    return static_cast<std::uint16_t>(get_le(record.header.data() + 10, 2));
}

core::Result<std::uint32_t> read_record_id(const ChunkRecord& record) {
    return read_native_field(record.header, 14, 4);
}

void set_record_number(ChunkRecord& record, std::uint16_t number) { put_le(record.header.data() + 10, number, 2); }

void set_record_id(ChunkRecord& record, std::uint32_t id) { put_le(record.header.data() + 14, id, 4); }

void set_record_row_index(ChunkRecord& record, std::uint32_t index) { put_le(record.header.data() + 18, index, 4); }

ChunkRecord split_chunk_record(std::span<const std::uint8_t> raw) {
    ChunkRecord record;
    const std::size_t head = std::min(raw.size(), chunk_header_size);
    std::copy_n(raw.begin(), head, record.header.begin());
    record.body.assign(raw.begin() + static_cast<std::ptrdiff_t>(head), raw.end());
    return record;
}

core::Result<NativeDocument> parse_template_document(std::span<const std::uint8_t> bytes) {
    const std::vector<ProjectDataChunk> chunks = TRY(parse_project_data(bytes));
    NativeDocument document;
    std::copy_n(bytes.begin(), project_data_header_size, document.file_header.begin());
    document.records.reserve(chunks.size());
    for (const ProjectDataChunk& chunk : chunks) {
        const std::size_t header = static_cast<std::size_t>(chunk.body_offset) - chunk_header_size;
        document.records.push_back(split_chunk_record(bytes.subspan(header, chunk_header_size + chunk.body.size())));
    }
    return document;
}

core::Result<ByteBuffer> emit_project_data(const NativeDocument& document) {
    ByteBuffer output(document.file_header.begin(), document.file_header.end());
    for (const ChunkRecord& record : document.records) {
        TRY(core::check_cancelled());
        std::array<std::uint8_t, chunk_header_size> header = record.header;
        put_le(header.data() + 28, record.body.size(), 8);
        output.insert(output.end(), header.begin(), header.end());
        output.insert(output.end(), record.body.begin(), record.body.end());
    }
    const std::uint64_t payload = output.size() - project_data_header_size;
    if (payload > 0xFFFF'FFFFu)
        return std::unexpected(
            core::refuse_logic_creation("project size", "The new project exceeds the native file capacity"));
    put_le(output.data() + 16, payload, 4);
    TRY(parse_project_data(output));
    return output;
}

}  // namespace porterly::logic
