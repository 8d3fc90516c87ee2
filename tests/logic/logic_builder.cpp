/*
 * Builds Logic test documents byte by byte. Little-endian helpers write fields at fixed offsets
 * and grow buffers as needed. ProjectDataBuilder appends tagged chunks after a fixed header, and
 * the body and record helpers fill the layouts the readers expect. PlistBuilder collects typed
 * entries and writes them as one binary property-list dictionary, with its offset table and
 * trailer. write_bundle puts a ProjectData file and two plists on disk in the bundle's folder
 * layout.
 */
#include "logic_builder.h"

#include <bit>
#include <fstream>

namespace porterly::logic::testing {

// Writes the low width bytes of value least significant first, growing the buffer with zeros when
// the field runs past its end; higher bytes are dropped, so width 2 of 0x12345 stores 45 23.
void put_le(ByteBuffer& bytes, std::size_t offset, std::uint64_t value, unsigned width) {
    if (bytes.size() < offset + width) bytes.resize(offset + width);
    for (unsigned i = 0; i < width; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_bytes(ByteBuffer& bytes, std::size_t offset, std::string_view text) {
    if (bytes.size() < offset + text.size()) bytes.resize(offset + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
}

void append_name(ByteBuffer& bytes, std::string_view name) {
    std::size_t at = bytes.size();
    put_le(bytes, at, name.size(), 2);
    put_bytes(bytes, at + 2, name);
    // Keeps the total even: "Pad" takes 2 + 3 + 1 = 6 bytes, "Bass" takes 2 + 4 = 6.
    if (name.size() % 2 != 0) bytes.push_back(0);
}

ByteBuffer concat(std::initializer_list<ByteBuffer> parts) {
    ByteBuffer out;
    for (const ByteBuffer& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::uint64_t ProjectDataBuilder::add(std::string_view tag, const ByteBuffer& body, ChunkFields fields) {
    std::size_t at = chunks_.size();
    ByteBuffer header(chunk_header_size, 0);
    // Reads the tag's first four characters and stores them last first, so "Song" lands as g, n,
    // o, S.
    for (std::size_t i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(tag[3 - i]);
    put_le(header, 6, fields.class_code, 2);
    put_le(header, 10, fields.number, 2);
    put_le(header, 14, fields.id, 4);
    put_le(header, 18, fields.row_index, 4);
    put_le(header, 28, body.size(), 8);
    chunks_.insert(chunks_.end(), header.begin(), header.end());
    chunks_.insert(chunks_.end(), body.begin(), body.end());
    // Document header plus this chunk's start plus its header gives where the body begins in
    // bytes(); bytes() writes a 24-byte header, so this lines up while project_data_header_size
    // has that value.
    return project_data_header_size + at + chunk_header_size;
}

ByteBuffer ProjectDataBuilder::bytes() const {
    ByteBuffer out{0x23, 0x47, 0xC0, 0xAB};
    put_le(out, 4, layout_version_, 2);
    put_le(out, 6, 3, 2);
    put_le(out, 8, 4, 4);
    put_le(out, 12, 1, 2);
    put_le(out, 14, 8, 2);
    // Length of all chunks together; the header ends at 24 and the chunks follow in the order
    // add() was called.
    put_le(out, 16, chunks_.size(), 4);
    put_le(out, 20, 0, 4);
    out.insert(out.end(), chunks_.begin(), chunks_.end());
    return out;
}

std::string ProjectDataBuilder::text() const {
    ByteBuffer all = bytes();
    return {all.begin(), all.end()};
}

ByteBuffer event_line(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    ByteBuffer line(16, 0);
    // at() throws std::out_of_range for an offset past 15 instead of writing outside the line; a
    // repeated offset keeps its last value.
    for (auto [offset, value] : bytes) line.at(offset) = value;
    return line;
}

ByteBuffer zero_bytes(std::size_t size) { return ByteBuffer(size, 0); }

ByteBuffer audio_file_body(const AudioFileSpec& file) {
    ByteBuffer body(10);
    put_le(body, 8, file.name.size(), 2);  // ASCII names: one UTF-16 unit a byte
    // Each ASCII character becomes one little-endian 16-bit unit appended at the end, so the name
    // fills 2 * size bytes from offset 10.
    for (char c : file.name) put_le(body, body.size(), static_cast<std::uint8_t>(c), 2);
    // Every later field shifts by n: for "Kick.wav" n is 16, the tag sits at 26, the directory at
    // 164, and the body ends at 510.
    const std::size_t n = 2 * file.name.size();
    put_bytes(body, n + 10, "LFUA");
    put_bytes(body, n + 148, file.directory);
    // Sets the length to n + 494 whatever the directory's length, zero-filling up to the numeric
    // fields at the end.
    body.resize(n + 494);
    put_le(body, n + 416, file.bytes, 4);
    put_le(body, n + 478, file.frames, 4);
    put_le(body, n + 486, file.rate, 4);
    put_le(body, n + 490, file.channels, 2);
    put_le(body, n + 492, file.bits, 2);
    return body;
}

ByteBuffer audio_region_body(std::string_view name, std::uint64_t source_offset, std::uint64_t duration,
                             std::uint64_t region_id) {
    ByteBuffer body(76);
    put_le(body, 6, source_offset, 8);
    put_le(body, 22, duration, 8);
    put_le(body, 42, region_id, 8);
    put_le(body, 74, name.size(), 2);
    put_bytes(body, 76, name);
    return body;
}

ByteBuffer audio_event_record(std::uint64_t position, std::uint8_t track, std::uint32_t file_group,
                              std::uint32_t region_index, bool muted) {
    ByteBuffer record(80);
    record[0] = '$';
    // Stored in 6 bytes, so position 0 gives 00 00 00 87 00 00 and bits above 48 are dropped.
    put_le(record, 2, 0x8700'0000 + position, 6);
    record[12] = muted ? 1 : 0;
    record[20] = track;
    put_le(record, 40, region_index, 4);
    put_le(record, 44, file_group, 4);
    return record;
}

ByteBuffer timing_anchor(std::uint8_t kind, std::int32_t a0, std::uint32_t a8, std::int32_t a12) {
    ByteBuffer record(80);
    put_le(record, 0, static_cast<std::uint32_t>(a0), 4);
    record[6] = kind;
    put_le(record, 8, a8, 4);
    put_le(record, 12, static_cast<std::uint32_t>(a12), 4);
    record[7] = 0xAA;
    // Fixed bytes at 7 and every 16 bytes after it; none of them overlaps a field written above.
    for (std::size_t at : {23U, 39U, 55U, 71U}) record[at] = 0x88;
    return record;
}

// Each setter appends in call order and returns the builder for chaining; a repeated key is
// appended again, not replaced.
PlistBuilder& PlistBuilder::boolean(std::string key, bool value) {
    entries_.emplace_back(std::move(key), value);
    return *this;
}
PlistBuilder& PlistBuilder::integer(std::string key, std::uint64_t value) {
    entries_.emplace_back(std::move(key), value);
    return *this;
}
PlistBuilder& PlistBuilder::real(std::string key, double value) {
    entries_.emplace_back(std::move(key), value);
    return *this;
}
PlistBuilder& PlistBuilder::text(std::string key, std::string value) {
    entries_.emplace_back(std::move(key), std::move(value));
    return *this;
}
PlistBuilder& PlistBuilder::utf16_keys(bool on) {
    utf16_keys_ = on;
    return *this;
}

namespace {
void put_be(ByteBuffer& out, std::uint64_t value, unsigned width) {
    for (unsigned i = width; i > 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * (i - 1))));
}

// Type in the high nibble and a length below 15 in the low one; longer lengths set the nibble to F
// and follow with a 2-byte integer object, so 20 gives kind|F, 11, 00, 14.
void marker_with_count(ByteBuffer& out, std::uint8_t kind, std::size_t count) {
    if (count < 15) {
        out.push_back(static_cast<std::uint8_t>(static_cast<std::size_t>(kind) << 4U | count));
    } else {
        out.push_back(static_cast<std::uint8_t>(kind << 4 | 0x0F));
        out.push_back(0x11);
        put_be(out, count, 2);
    }
}

void ascii_or_utf16(ByteBuffer& out, std::string_view text, bool utf16) {
    if (!utf16) {
        marker_with_count(out, 0x5, text.size());
        out.insert(out.end(), text.begin(), text.end());
        return;
    }
    marker_with_count(out, 0x6, text.size());  // ASCII keys only: one code unit per byte
    for (char c : text) put_be(out, static_cast<std::uint8_t>(c), 2);
}
}  // namespace

ByteBuffer PlistBuilder::bytes() const {
    // Objects: 0 the dictionary, then the keys, then the values.
    const std::size_t count = entries_.size();
    const std::size_t objects = 1 + 2 * count;
    // Up to 255 objects, that is 127 entries, fit one-byte references.
    const unsigned ref_size = objects < 256 ? 1 : 2;
    ByteBuffer out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    offsets.push_back(out.size());
    marker_with_count(out, 0xD, count);
    // All key references come first, then all value references, so key i pairs with value i: three
    // entries give 1 to 6, keys 1-3 and values 4-6.
    for (std::size_t i = 0; i < 2 * count; ++i) put_be(out, 1 + i, ref_size);
    for (const auto& [key, value] : entries_) {
        offsets.push_back(out.size());
        ascii_or_utf16(out, key, utf16_keys_);
    }
    for (const auto& [key, value] : entries_) {
        offsets.push_back(out.size());
        if (const bool* flag = std::get_if<bool>(&value)) {
            out.push_back(*flag ? 0x09 : 0x08);
        } else if (const std::uint64_t* integer = std::get_if<std::uint64_t>(&value)) {
            out.push_back(0x13);
            put_be(out, *integer, 8);
        } else if (const double* real = std::get_if<double>(&value)) {
            out.push_back(0x23);
            put_be(out, std::bit_cast<std::uint64_t>(*real), 8);
        } else {
            // String values always take the ASCII form, whatever utf16_keys says.
            ascii_or_utf16(out, std::get<std::string>(value), false);
        }
    }
    const std::uint64_t table = out.size();
    // Every object starts before the table, so sizing by the table's own position fits all
    // offsets.
    const unsigned offset_size = table < 256 ? 1 : 2;
    for (std::uint64_t offset : offsets) put_be(out, offset, offset_size);
    // The 32-byte trailer holds six unused bytes and the two sizes, then the object count, the top
    // object (0, the dictionary) and the offset table's position, each in 8 bytes.
    for (int i = 0; i < 6; ++i) out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(offset_size));
    out.push_back(static_cast<std::uint8_t>(ref_size));
    put_be(out, objects, 8);
    put_be(out, 0, 8);
    put_be(out, table, 8);
    return out;
}

std::string PlistBuilder::file_text() const {
    ByteBuffer all = bytes();
    return {all.begin(), all.end()};
}

void write_bundle(const std::filesystem::path& bundle, const ByteBuffer& project_data, const ByteBuffer& metadata,
                  const ByteBuffer& project_information) {
    auto write = [](const std::filesystem::path& path, const ByteBuffer& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write(bundle / "Alternatives/000/ProjectData", project_data);
    write(bundle / "Alternatives/000/MetaData.plist", metadata);
    write(bundle / "Resources/ProjectInformation.plist", project_information);
}

}  // namespace porterly::logic::testing
