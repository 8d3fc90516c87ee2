/*
 * Turns a template ProjectData file into owned, editable chunk records and back into bytes.
 * parse_template_document keeps the template's file header and splits each parsed chunk into its
 * 36 header bytes and its body. emit_project_data rebuilds the file, recomputing each chunk's body
 * length and the file's payload size, and then checks the result by parsing it again.
 */
#include "logic/writer/native_document.h"

#include <algorithm>
#include <string>

#include "core/bytes/byte_order.h"
#include "core/errors/cancellation.h"
#include "logic/documents/project_data.h"
#include "core/errors/refusals.h"
#include "logic/writer/native_fields.h"

namespace porterly::logic {

using core::Endian;

// Header fields sit at fixed places inside the 36 header bytes, so these cannot fail.
std::uint16_t record_number(const ChunkRecord& record) {
    return core::load<std::uint16_t>(record.header, 10, Endian::little).value_or(0);
}

core::Result<std::uint32_t> read_record_id(const ChunkRecord& record) {
    return read_native_field(record.header, 14, 4);
}

void set_record_number(ChunkRecord& record, std::uint16_t number) {
    core::store(std::span(record.header), 10, number, Endian::little);
}

void set_record_id(ChunkRecord& record, std::uint32_t id) {
    core::store(std::span(record.header), 14, id, Endian::little);
}

void set_record_row_index(ChunkRecord& record, std::uint32_t index) {
    core::store(std::span(record.header), 18, index, Endian::little);
}

ChunkRecord split_chunk_record(std::span<const std::uint8_t> raw) {
    ChunkRecord record;
    // A raw span shorter than 36 bytes leaves the rest of the header zero and the body empty.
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
        // body_offset points just past the chunk's header, so stepping back 36 bytes finds its
        // start; for a body at offset 100, the record spans bytes 64 to 100 plus the body length.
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
        // Bytes 28 to 35 always take the body's current size, so edits to a body need no length
        // update in the header.
        core::store<std::uint64_t>(header, 28, record.body.size(), Endian::little);
        output.insert(output.end(), header.begin(), header.end());
        output.insert(output.end(), record.body.begin(), record.body.end());
    }
    // The payload recorded at file header offset 16 is everything after the file header, and it
    // must fit in a u32.
    const std::uint64_t payload = output.size() - project_data_header_size;
    if (payload > 0xFFFF'FFFFu)
        return std::unexpected(
            core::refuse_logic_creation("project size", "The new project exceeds the native file capacity"));
    core::store(std::span(output), 16, static_cast<std::uint32_t>(payload), Endian::little);
    // Parsing the output again refuses a document the reader could not load, before any bytes are
    // returned.
    TRY(parse_project_data(output));
    return output;
}

}  // namespace porterly::logic
