/*
 * Turns a stored session into a plain byte image and provides the decoding primitives every reader
 * uses on it. check_session_header validates the header bytes and undoes the XOR layer with a key
 * found from byte 19. open_session_document then checks the index pointer block at offset 20 and
 * scans the top-level blocks from offset 31, jumping over each one. It also confirms that the
 * single index section starts where the pointer says. The field, block-header and name decoders
 * check bounds before reading: the block-header decoder returns nothing, and the others return a
 * refusal. The refuse helpers give every failure the same operation and advice text.
 */
#include "pro_tools/document/session_file.h"

#include <algorithm>
#include <limits>

namespace porterly::pro_tools {

namespace {

constexpr std::uint8_t block_marker = 0x5A;  // "Z"

// The odd multipliers that turn the key index into the stored key byte, per encoding. Sessions
// saved by Pro Tools open with these and no others.
constexpr std::uint8_t encoding_1_multiplier = 53;
constexpr std::uint8_t encoding_5_multiplier = 11;

// Searches all 256 values for the j whose product with the multiplier, taken mod 256, equals the
// key byte. For an odd multiplier exactly one j fits.
std::uint8_t key_index(std::uint8_t multiplier, std::uint8_t key_byte) {
    for (unsigned j = 0; j < 256; ++j) {
        if (static_cast<std::uint8_t>(multiplier * j) == key_byte) return static_cast<std::uint8_t>(j);
    }
    return 0;  // unreachable: an odd multiplier reaches every byte
}

// True when a + b would exceed the uint64 maximum; each offset sum below is checked with this
// before it is used.
bool overflows(std::uint64_t a, std::uint64_t b) { return a > std::numeric_limits<std::uint64_t>::max() - b; }

}  // namespace

core::Problem refuse_reading_session(std::string_view item, std::string_view message) {
    return core::refuse(read_session_operation, item, message, read_session_advice);
}

core::Problem refuse_session_offset(std::uint64_t offset, std::string_view message) {
    return core::refuse(read_session_operation, offset, message, read_session_advice);
}

// Puts another problem's message under a new item, and carries over its detail only when that
// detail is non-empty.
core::Problem refuse_reading_session_cause(std::string_view item, const core::Problem& cause) {
    core::Problem problem = refuse_reading_session(item, cause.message);
    if (!cause.detail.empty()) problem = core::with_detail(std::move(problem), cause.detail);
    return problem;
}

core::Status refuse_reading_session_unless(bool condition, std::string_view item, std::string_view message) {
    if (condition) return core::ok();
    return std::unexpected(refuse_reading_session(item, message));
}

core::Result<Bytes> check_session_header(ByteView file) {
    // The header must be at least 20 bytes long, start with 0x03 and hold only ASCII '0' or '1' in
    // bytes 1 to 16.
    const bool header_ok = file.size() >= session_header_size && file[0] == 0x03 &&
                           std::all_of(file.begin() + 1, file.begin() + 17,
                                       [](std::uint8_t byte) { return byte == '0' || byte == '1'; });
    if (!header_ok) {
        return std::unexpected(
            refuse_reading_session("header", "This file does not contain a supported Pro Tools session header"));
    }
    // Byte 17 must be 0 and byte 18 must name encoding 1 or 5; byte 19 is the key byte used below.
    if (file[17] != 0) {
        return std::unexpected(refuse_reading_session("byte order", "This native byte-order profile is not qualified"));
    }
    const std::uint8_t encoding = file[18];
    if (encoding != 1 && encoding != 5) {
        return std::unexpected(refuse_reading_session("encoding", "This session encoding is not supported"));
    }
    Bytes image(file.begin(), file.end());
    // Encoding 1 XORs each byte with the low byte of k*p, so the mask changes at every byte; for
    // example k = 3 and p = 20 give the mask 60. Offsets count from the file start, so image
    // offsets equal file offsets.
    if (encoding == 1) {
        const std::uint8_t k = key_index(encoding_1_multiplier, file[19]);
        for (std::size_t p = session_header_size; p < image.size(); ++p) {
            image[p] ^= static_cast<std::uint8_t>(k * p);
        }
    } else {
        // The step is the key index negated mod 256. Because the mask uses p >> 12, it changes
        // only every 4096 bytes, and bytes 20 to 4095 are XORed with 0 and stay as stored.
        const std::uint8_t step = static_cast<std::uint8_t>(256 - key_index(encoding_5_multiplier, file[19]));
        for (std::size_t p = session_header_size; p < image.size(); ++p) {
            image[p] ^= static_cast<std::uint8_t>(step * (p >> 12));
        }
    }
    return image;
}

// Checks run in order: overflow, then truncation, then width. A width of 0 reads nothing and gives
// 0.
core::Result<std::uint64_t> decode_session_field(ByteView bytes, std::uint64_t offset, unsigned width) {
    if (overflows(offset, width)) return std::unexpected(refuse_session_offset(offset, "Field length overflow"));
    if (offset + width > bytes.size()) {
        return std::unexpected(refuse_session_offset(offset, "Session field is truncated"));
    }
    if (width > 8) return std::unexpected(refuse_session_offset(offset, "Unsupported integer width"));
    std::uint64_t value = 0;
    // Bytes are shifted in from the highest offset down; for example the bytes 10 27 00 00 with
    // width 4 give 0x2710, which is 10000.
    for (unsigned i = width; i-- > 0;) value = (value << 8) | bytes[offset + i];
    return value;
}

core::Result<std::optional<SessionSection>> read_block_header(ByteView image, std::uint64_t offset,
                                                              std::uint64_t limit) {
    // The header is 9 bytes: the marker, a u16 block type, a u32 length and a u16 content type. A
    // header that does not fit gives nothing, not an error, so scans can step on.
    if (overflows(offset, 9) || offset + 9 > limit || offset >= image.size()) return std::nullopt;
    if (image[offset] != block_marker) return std::nullopt;
    const std::uint64_t block_type = TRY(decode_session_field(image, offset + 1, 2));
    const std::uint64_t length = TRY(decode_session_field(image, offset + 3, 4));
    // The length counts from offset + 7, so it covers the content type and the payload; below 2 it
    // could not hold the content type. For example offset 100 with length 10 gives payload_start
    // 109 and end 117.
    if (block_type > 255 || length < 2 || overflows(offset + 7, length) || offset + 7 + length > limit) {
        return std::nullopt;
    }
    const std::uint64_t content_type = TRY(decode_session_field(image, offset + 7, 2));
    return SessionSection{offset + 9, offset + 7 + length, offset, static_cast<std::uint16_t>(content_type)};
}

core::Result<SessionDocument> open_session_document(ByteView file) {
    SessionDocument document{TRY(check_session_header(file)), {}};
    const Bytes& image = document.image;
    // The pointer block at offset 20 has the marker, a u16 value of 1 at 21 to 22 and a u32 value
    // of 4 at 23 to 26. The index position at 27 to 30 follows, and the block ends at
    // first_block_offset.
    const bool pointer_ok = image.size() >= first_block_offset && image[20] == block_marker && image[21] == 1 &&
                            image[22] == 0 && TRY(decode_session_field(image, 23, 4)) == 4;
    if (!pointer_ok) {
        return std::unexpected(
            refuse_reading_session("session index", "The saved session index header is missing or damaged"));
    }
    const std::uint64_t index_position = TRY(decode_session_field(image, 27, 4));
    // Only top-level blocks are listed, because each block is jumped over whole; bytes between
    // blocks are skipped one at a time.
    for (std::uint64_t i = first_block_offset; i < image.size();) {
        const auto section = TRY(read_block_header(image, i, image.size()));
        if (section) {
            document.sections.push_back(*section);
            i = section->end;
        } else {
            ++i;
        }
    }
    // The index type must occur exactly once, and it must start at the offset the pointer
    // recorded.
    const SessionSection index = TRY(unique_section(document.sections, session_index_type));
    if (index.start != index_position) {
        return std::unexpected(
            refuse_reading_session("session index", "The saved session index points to the wrong section"));
    }
    return document;
}

bool has_control_characters(std::string_view text) {
    // UTF-8 validity is checked elsewhere. This loop flags C0 controls and DEL as single bytes,
    // and C1 controls as their two-byte form.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // U+0080 to U+009F are encoded as C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<std::uint8_t>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

// A name is a u32 byte count followed by that many bytes, and consumed is count + 4; for example a
// count of 3 with "Vox" gives 7. Names that are not UTF-8 or that hold control characters are
// refused.
core::Result<SessionName> decode_name_at(ByteView bytes, std::uint64_t offset, std::string_view item) {
    if (overflows(offset, 4) || offset + 4 > bytes.size()) {
        return std::unexpected(refuse_reading_session(item, "Track name is truncated"));
    }
    const std::uint64_t count = TRY(decode_session_field(bytes, offset, 4));
    // Comparing with the space left after offset + 4, which is already known to fit, keeps count +
    // offset + 4 from overflowing.
    if (count > bytes.size() - offset - 4) {
        return std::unexpected(refuse_reading_session(item, "Track name is truncated"));
    }
    const ByteView text = bytes.subspan(offset + 4, count);
    if (!is_utf8(text)) {
        return std::unexpected(refuse_reading_session(item, "A track name has characters Porterly cannot read"));
    }
    SessionName name{std::string(char_view(text)), count + 4};
    if (has_control_characters(name.text)) {
        return std::unexpected(refuse_reading_session(item, "Track name contains unsupported control characters"));
    }
    return name;
}

core::Result<SessionName> decode_track_name(ByteView image, const SessionSection& section) {
    const ByteView payload = session_bytes_range(image, section);
    // A payload shorter than 4 bytes is refused here. Otherwise later problems name the section by
    // its start offset written as text.
    if (payload.size() < 4) return std::unexpected(refuse_reading_session("0", "Session field is truncated"));
    return decode_name_at(payload, 0, core::display_text(section.start));
}

// Refuses when no top-level section has the type and when more than one does.
core::Result<SessionSection> unique_section(std::span<const SessionSection> sections, std::uint16_t content_type) {
    constexpr std::string_view item = "the Pro Tools session file";
    const auto matches = [&](const SessionSection& section) { return section.content_type == content_type; };
    const auto first = std::find_if(sections.begin(), sections.end(), matches);
    if (first == sections.end()) {
        return std::unexpected(refuse_reading_session(item, "Required session section is missing"));
    }
    if (std::find_if(first + 1, sections.end(), matches) != sections.end()) {
        return std::unexpected(refuse_reading_session(item, "Session section identity is ambiguous"));
    }
    return *first;
}

// Unlike unique_section, finding no match is not an error and gives an empty vector.
std::vector<SessionSection> sections_of_type(std::span<const SessionSection> sections, std::uint16_t content_type) {
    std::vector<SessionSection> found;
    for (const SessionSection& section : sections) {
        if (section.content_type == content_type) found.push_back(section);
    }
    return found;
}

// Relies on the section's offsets lying inside the image, as they do for sections found by
// read_block_header on that image.
ByteView session_bytes_range(ByteView image, const SessionSection& section) {
    return image.subspan(section.payload_start, section.end - section.payload_start);
}

}  // namespace porterly::pro_tools
