/*
 * Reads and rewrites the ProjectData document: validates its header, splits the rest into chunks,
 * and rebuilds it with some chunk bodies swapped. parse_project_data checks the size cap, the four
 * magic bytes and the stored length at offset 16. It then walks the chunks from offset 24, takes
 * each body length from header offset 28, and keeps views into the input. rewrite_project_data
 * parses first and copies every chunk header, substituting bodies keyed by body offset. It then
 * sets each new length and the document length, and parses its own output again. The remaining
 * functions read bounded little-endian fields and turn stored positions into sample frames.
 */
#include "logic/documents/project_data.h"

#include "core/errors/cancellation.h"

namespace porterly::logic {

namespace {
constexpr std::string_view audio_operation = "read native Logic audio";
constexpr std::string_view audio_advice =
    "Keep the original. Use a supported saved project copy; unsupported layouts must be inspected before conversion";
constexpr std::string_view damaged_or_large = "This project file is damaged, incomplete or too large for Porterly";
constexpr std::string_view damaged = "This project file is damaged or incomplete";
constexpr std::uint8_t magic[4] = {0x23, 0x47, 0xC0, 0xAB};

// The last byte is shifted in first, so 34 12 gives 0x1234; an empty view gives 0.
std::uint64_t le_value(Bytes bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i > 0; --i) value = (value << 8) | bytes[i - 1];
    return value;
}

// The document's own field reads: an overrun here means a damaged file.
core::Result<Bytes> document_range(Bytes document, std::uint64_t offset, std::uint64_t length) {
    auto range = checked_byte_range(document, offset, length);
    if (!range) return std::unexpected(refuse_native_audio("ProjectData", damaged));
    return range;
}
}  // namespace

core::Problem refuse_native_audio(std::string_view item, std::string_view message) {
    return core::refuse(audio_operation, item, message, audio_advice);
}

core::Problem refuse_native_audio(std::uint64_t item, std::string_view message) {
    return core::refuse(audio_operation, item, message, audio_advice);
}

core::Problem refuse_native_audio_overflow(std::string_view item) {
    return refuse_native_audio(item, "number too large to fit in target type");
}

core::Result<Bytes> checked_byte_range(Bytes bytes, std::uint64_t offset, std::uint64_t length) {
    if (!core::fits(bytes.size(), offset, length)) return std::unexpected(refuse_native_audio("ProjectData", damaged));
    return bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

core::Result<std::uint64_t> read_le_uint(Bytes bytes, std::uint64_t offset, unsigned width) {
    // Widths above 8 would not fit the 64-bit result, so they are refused before any byte is read.
    if (width < 1 || width > 8) return std::unexpected(refuse_native_audio("ProjectData", "Invalid field width"));
    Bytes field = TRY(checked_byte_range(bytes, offset, width));
    return le_value(field);
}

core::Result<std::vector<ProjectDataChunk>> parse_project_data(Bytes document) {
    if (document.size() < project_data_header_size || document.size() > project_data_cap)
        return std::unexpected(refuse_native_audio("ProjectData", damaged_or_large));
    // The size check above guarantees at least 24 bytes, so the four magic bytes can be compared.
    if (!std::equal(magic, magic + 4, document.begin()))
        return std::unexpected(refuse_native_audio("ProjectData", damaged_or_large));
    // The stored count must match exactly: a 1,000-byte file must store 976 here, so a file
    // truncated or padded by one byte is refused.
    if (core::load_le<std::uint32_t>(document, 16) != document.size() - project_data_header_size)
        return std::unexpected(refuse_native_audio("ProjectData", damaged_or_large));

    std::vector<ProjectDataChunk> chunks;
    std::uint64_t position = project_data_header_size;
    while (position < document.size()) {
        // Cancellation is polled once per chunk, so a long document can be stopped between chunks.
        TRY(core::check_cancelled());
        Bytes header = TRY(document_range(document, position, chunk_header_size));
        // The header view is 36 bytes long, so the loads at offsets 6, 10, 14 and 28 are in range
        // and their dereferences hold.
        std::uint64_t body_length = *core::load_le<std::uint64_t>(header, 28);
        // The 64-bit length comes straight from the file. A length that passes the end is refused
        // here before the body is viewed.
        Bytes body = TRY(document_range(document, position + chunk_header_size, body_length));
        ProjectDataChunk chunk;
        chunk.body = body;
        chunk.class_code = *core::load_le<std::uint16_t>(header, 6);
        chunk.number = *core::load_le<std::uint16_t>(header, 10);
        chunk.id = *core::load_le<std::uint32_t>(header, 14);
        chunk.body_offset = position + chunk_header_size;
        // Tag bytes are stored reversed; header bytes 3, 2, 1, 0 become letters 0 to 3, so stored
        // "gnoS" reads as "Song".
        for (std::size_t i = 0; i < 4; ++i) chunk.tag.letters[i] = static_cast<char>(header[3 - i]);
        chunks.push_back(chunk);
        // The body fits in the document, so this sum stays within its length.
        position += chunk_header_size + body_length;
    }
    return chunks;
}

core::Result<std::uint64_t> logic_position_to_samples(std::uint64_t position, std::uint16_t tempo,
                                                      std::uint32_t sample_rate) {
    if (position < wide_region_origin) return std::unexpected(refuse_native_audio("position", "Pre-origin time unsupported"));
    // A zero tempo would make the divisor below zero.
    if (tempo == 0) return std::unexpected(refuse_native_audio("tempo", "Source tempo must be positive"));
    using u128 = unsigned __int128;
    u128 units = position - wide_region_origin;
    // Adding half the divisor rounds half up. At 48,000 Hz and tempo 120, one quarter note past
    // the origin (62,914,560 units) gives 48,000 × 60 / 120 = 24,000 frames. 128-bit arithmetic
    // keeps these products from overflowing.
    u128 numerator = u128{sample_rate} * units * 60 + u128{tempo} * (wide_units_per_quarter / 2);
    u128 frames = numerator / (u128{tempo} * wide_units_per_quarter);
    if (frames > UINT64_MAX) return std::unexpected(refuse_native_audio_overflow("position"));
    return static_cast<std::uint64_t>(frames);
}

core::Result<ByteBuffer> rewrite_project_data(Bytes document, const ChunkReplacements& replacements) {
    std::vector<ProjectDataChunk> chunks = TRY(parse_project_data(document));
    // The output starts with the original 24-byte header; its length field is rewritten after all
    // chunks.
    ByteBuffer output(document.begin(), document.begin() + project_data_header_size);
    std::size_t used = 0;
    for (const ProjectDataChunk& chunk : chunks) {
        Bytes body = chunk.body;
        // A replacement applies to the chunk whose body starts at that offset. `used` counts the
        // matches, so a key that names no chunk is refused after the loop.
        if (auto found = replacements.find(chunk.body_offset); found != replacements.end()) {
            body = found->second;
            ++used;
        }
        // The check runs before anything is appended, so the output never passes project_data_cap.
        // Comparing against room minus the header avoids an overflowing sum.
        std::uint64_t room = project_data_cap - output.size();
        if (room < chunk_header_size || body.size() > room - chunk_header_size)
            return std::unexpected(
                refuse_native_audio("ProjectData", "This project holds more information than Porterly can read"));
        std::size_t header_at = output.size();
        // The original header is copied and only its length at offset 28 is changed, so tag,
        // class, number and id stay as they were.
        Bytes header = document.subspan(static_cast<std::size_t>(chunk.body_offset) - chunk_header_size, chunk_header_size);
        output.insert(output.end(), header.begin(), header.end());
        core::store<std::uint64_t>(output, header_at + 28, body.size(), core::Endian::little);
        output.insert(output.end(), body.begin(), body.end());
    }
    if (used != replacements.size())
        return std::unexpected(refuse_native_audio("ProjectData", "Replacement does not name an input record"));
    // The cap is below 2^32, so the document length fits the 32-bit field.
    core::store(output, 16, static_cast<std::uint32_t>(output.size() - project_data_header_size), core::Endian::little);
    // Parsing the result again confirms that the rebuilt document passes the same checks a reader
    // applies.
    TRY(parse_project_data(output));
    return output;
}

// A header shorter than four bytes yields 0 instead of a refusal.
std::uint32_t logic_chunk_tag(Bytes stored_header) { return core::load_be<std::uint32_t>(stored_header, 0).value_or(0); }

}  // namespace porterly::logic
