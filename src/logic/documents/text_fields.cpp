#include "logic/documents/text_fields.h"

namespace porterly::logic {

namespace {
std::string index_text(std::size_t index) { return std::to_string(index); }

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

// Length of the valid sequence at `at`, 0 when invalid; `error_length` is the length of the bad
// prefix (0 when the input simply ends inside a sequence).
std::size_t valid_sequence(Bytes bytes, std::size_t at, std::size_t& error_length) {
    std::uint8_t lead = bytes[at];
    std::size_t need;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) need = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        error_length = 1;
        return 0;
    }
    for (std::size_t i = 1; i < need; ++i) {
        if (at + i >= bytes.size()) {
            error_length = 0;
            return 0;
        }
        std::uint8_t next = bytes[at + i];
        std::uint8_t lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (next < lo || next > hi) {
            error_length = i;
            return 0;
        }
    }
    return need;
}
}  // namespace

std::expected<std::string, std::string> decode_utf8(Bytes bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t error_length = 0;
        std::size_t length = valid_sequence(bytes, at, error_length);
        if (length == 0) {
            if (error_length == 0) return std::unexpected("incomplete utf-8 byte sequence from index " + index_text(at));
            return std::unexpected("invalid utf-8 sequence of " + index_text(error_length) + " bytes from index " +
                                   index_text(at));
        }
        at += length;
    }
    return std::string(as_text(bytes));
}

std::expected<std::string, std::string> decode_utf16(Bytes bytes, Endian endian) {
    if (bytes.size() % 2 != 0) return std::unexpected("invalid utf-16: odd number of bytes");
    auto unit = [&](std::size_t index) {
        std::uint8_t a = bytes[2 * index], b = bytes[2 * index + 1];
        return static_cast<std::uint32_t>(endian == Endian::big ? (a << 8 | b) : (b << 8 | a));
    };
    std::string out;
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t first = unit(i);
        if (first >= 0xDC00 && first <= 0xDFFF) return std::unexpected("invalid utf-16: lone surrogate found");
        if (first >= 0xD800 && first <= 0xDBFF) {
            if (i + 1 >= units) return std::unexpected("invalid utf-16: lone surrogate found");
            std::uint32_t second = unit(i + 1);
            if (second < 0xDC00 || second > 0xDFFF) return std::unexpected("invalid utf-16: lone surrogate found");
            append_code_point(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
            ++i;
            continue;
        }
        append_code_point(out, first);
    }
    return out;
}

core::Result<ChunkName> read_chunk_name(Bytes body, std::uint64_t offset, const core::Problem& overrun,
                                        std::string_view operation, std::string_view advice) {
    auto length = read_le_uint(body, offset, 2);
    if (!length) return std::unexpected(overrun);
    auto text = checked_byte_range(body, offset + 2, *length);
    if (!text) return std::unexpected(overrun);
    auto decoded = decode_utf8(*text);
    if (!decoded) return std::unexpected(core::refuse(operation, offset, decoded.error(), advice));
    return ChunkName{std::move(*decoded), offset + 2 + *length + (*length % 2)};
}

}  // namespace porterly::logic
