/*
 * Decodes the texts of ProjectData chunks into UTF-8 strings. UTF-8 bytes are validated and copied
 * as they are. UTF-16 code units in either byte order are joined into code points and re-encoded
 * by append_code_point. read_chunk_name combines the little-endian length prefix, the range check
 * and the UTF-8 decode. The decoders return plain messages, and read_chunk_name turns those
 * messages into refusals that carry the field's offset.
 */
#include "logic/documents/text_fields.h"

#include "core/text/utf8.h"

namespace porterly::logic {

namespace {
constexpr std::string_view invalid_utf8_text = "invalid utf-8: the text is not well-formed UTF-8";

// Encodes one code point as UTF-8, taking 1 to 4 bytes depending on its range; e.g. U+00E9 gives
// 0xC3 0xA9, from 0xC0 | 0x3 and 0x80 | 0x29.
void append_code_point(std::string& out, std::uint32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

}  // namespace

std::expected<std::string, std::string> decode_utf8(Bytes bytes) {
    // Validation comes before the copy, so a returned string has always passed is_utf8; the bytes
    // themselves are copied unchanged.
    if (!core::is_utf8(as_text(bytes))) return std::unexpected(std::string(invalid_utf8_text));
    return std::string(as_text(bytes));
}

std::expected<std::string, std::string> decode_utf16(Bytes bytes, Endian endian) {
    // An odd byte count is refused before any unit is read, so unit() never indexes past the last
    // byte.
    if (bytes.size() % 2 != 0) return std::unexpected("invalid utf-16: odd number of bytes");
    auto unit = [&](std::size_t index) {
        std::uint8_t a = bytes[2 * index], b = bytes[2 * index + 1];
        // Big-endian puts the first byte high: bytes 0x12 0x34 give 0x1234, and little-endian
        // gives 0x3412.
        return static_cast<std::uint32_t>(endian == Endian::big ? (a << 8 | b) : (b << 8 | a));
    };
    std::string out;
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t first = unit(i);
        // A low surrogate is only valid straight after a high one, so meeting one first is
        // refused.
        if (first >= 0xDC00 && first <= 0xDFFF) return std::unexpected("invalid utf-16: lone surrogate found");
        if (first >= 0xD800 && first <= 0xDBFF) {
            // A high surrogate in the last unit has no partner left to read.
            if (i + 1 >= units) return std::unexpected("invalid utf-16: lone surrogate found");
            std::uint32_t second = unit(i + 1);
            if (second < 0xDC00 || second > 0xDFFF) return std::unexpected("invalid utf-16: lone surrogate found");
            // Joins the pair: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            append_code_point(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
            // Skips the low surrogate that this step has already consumed.
            ++i;
            continue;
        }
        append_code_point(out, first);
    }
    return out;
}

core::Result<ChunkName> read_chunk_name(Bytes body, std::uint64_t offset, const core::Problem& overrun,
                                        std::string_view operation, std::string_view advice) {
    // An unreadable length and a text that runs past the body both return the caller's overrun
    // problem, so the caller chooses how a short body is reported.
    auto length = read_le_uint(body, offset, 2);
    if (!length) return std::unexpected(overrun);
    auto text = checked_byte_range(body, offset + 2, *length);
    if (!text) return std::unexpected(overrun);
    auto decoded = decode_utf8(*text);
    if (!decoded) return std::unexpected(core::refuse(operation, offset, decoded.error(), advice));
    // end skips the text plus one pad byte when the length is odd: a length of 5 at offset 16
    // gives 16 + 2 + 5 + 1 = 24.
    return ChunkName{std::move(*decoded), offset + 2 + *length + (*length % 2)};
}

}  // namespace porterly::logic
