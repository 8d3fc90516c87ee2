#include "logic/writer/native_document.h"

#include <algorithm>
#include <string>

#include "core/errors/cancellation.h"
#include "core/errors/refusals.h"
#include "logic/writer/native_fields.h"

namespace porterly::logic {

namespace {

constexpr std::uint64_t document_cap = 67'108'864;

void put_le(std::uint8_t* at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_le(const std::uint8_t* at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i > 0; --i) value = (value << 8) | at[i - 1];
    return value;
}

// Header offset and body length of each chunk, after the document's own checks.
struct ChunkSpan {
    std::size_t header_offset = 0;
    std::size_t body_length = 0;
};

core::Problem damaged(std::string_view message) {
    return core::refuse("read native Logic audio", "ProjectData", message,
                        "Keep the original. Use a supported saved project copy; unsupported layouts must be "
                        "inspected before conversion");
}

core::Result<std::vector<ChunkSpan>> list_chunks(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < file_header_size || bytes.size() > document_cap || get_le(bytes.data(), 4) != 0xABC04723u ||
        get_le(bytes.data() + 16, 4) != bytes.size() - file_header_size)
        return std::unexpected(damaged("This project file is damaged, incomplete or too large for Porterly"));
    std::vector<ChunkSpan> chunks;
    std::size_t position = file_header_size;
    while (position < bytes.size()) {
        TRY(core::check_cancelled());
        if (bytes.size() - position < chunk_header_size)
            return std::unexpected(damaged("This project file is damaged or incomplete"));
        const std::uint64_t length = get_le(bytes.data() + position + 28, 8);
        if (length > bytes.size() - position - chunk_header_size)
            return std::unexpected(damaged("This project file is damaged or incomplete"));
        chunks.push_back({position, static_cast<std::size_t>(length)});
        position += chunk_header_size + static_cast<std::size_t>(length);
    }
    return chunks;
}

}  // namespace

std::uint32_t logic_chunk_tag(const ChunkRecord& record) {
    return (std::uint32_t{record.header[0]} << 24) | (std::uint32_t{record.header[1]} << 16) |
           (std::uint32_t{record.header[2]} << 8) | std::uint32_t{record.header[3]};
}

bool has_tag(const ChunkRecord& record, std::string_view tag) {
    return tag.size() == 4 && record.header[0] == static_cast<std::uint8_t>(tag[3]) &&
           record.header[1] == static_cast<std::uint8_t>(tag[2]) &&
           record.header[2] == static_cast<std::uint8_t>(tag[1]) &&
           record.header[3] == static_cast<std::uint8_t>(tag[0]);
}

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
    const std::vector<ChunkSpan> chunks = TRY(list_chunks(bytes));
    NativeDocument document;
    std::copy_n(bytes.begin(), file_header_size, document.file_header.begin());
    document.records.reserve(chunks.size());
    for (const ChunkSpan& chunk : chunks)
        document.records.push_back(
            split_chunk_record(bytes.subspan(chunk.header_offset, chunk_header_size + chunk.body_length)));
    return document;
}

core::Result<Bytes> emit_project_data(const NativeDocument& document) {
    Bytes output(document.file_header.begin(), document.file_header.end());
    for (const ChunkRecord& record : document.records) {
        TRY(core::check_cancelled());
        std::array<std::uint8_t, chunk_header_size> header = record.header;
        put_le(header.data() + 28, record.body.size(), 8);
        output.insert(output.end(), header.begin(), header.end());
        output.insert(output.end(), record.body.begin(), record.body.end());
    }
    const std::uint64_t payload = output.size() - file_header_size;
    if (payload > 0xFFFF'FFFFu)
        return std::unexpected(
            core::refuse_logic_creation("project size", "The new project exceeds the native file capacity"));
    put_le(output.data() + 16, payload, 4);
    TRY(list_chunks(output));
    return output;
}

}  // namespace porterly::logic
