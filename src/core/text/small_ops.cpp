/*
 * Small byte and text helpers: ASCII tests and case folding, a rewrite of text that drops quotes,
 * backslashes and control characters, a reversal of bytes into UTF-8 text, and a scan for the next
 * qualifying 16-byte record. Each works on its input alone, with no shared state.
 */
#include "core/text/small_ops.h"

#include "core/bytes/byte_order.h"

namespace porterly::core {

namespace {
// Writes the byte as the character of the same value in UTF-8: 0xE9 >> 6 is 3, giving 0xC3, and
// 0xE9 & 0x3F is 0x29, giving 0xA9.
void append_latin1(std::string& out, std::uint8_t byte) {
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
    } else {
        out.push_back(static_cast<char>(0xc0 | (byte >> 6)));
        out.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
    }
}

}  // namespace

bool is_ascii_alphanumeric(std::uint8_t byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
}

// Only A to Z change; bytes of multi-byte UTF-8 sequences are all above 0x7F and pass through
// untouched.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string reaper_safe_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // U+0080..U+009F are two bytes in UTF-8; they become one blank, like the other controls.
        if (byte == 0xc2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                out.push_back(' ');
                ++i;
                continue;
            }
        }
        if (byte == '"') {
            out.push_back('\'');
        } else if (byte == '\\' || byte < 0x20 || byte == 0x7f) {
            out.push_back(' ');
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

// Bytes are taken last to first, each through append_latin1, so the text can be longer than the
// span.
std::string reversed_byte_text(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) append_latin1(out, *it);
    return out;
}

// Steps through 16-byte records, moving `records` past each one read; on a match it stops just
// after that record, otherwise it empties the span, dropping any short tail.
bool find_next_sounding_event(std::span<const std::uint8_t>& records) {
    constexpr std::size_t record_size = 16;
    while (records.size() >= record_size) {
        auto record = records.first(record_size);
        records = records.subspan(record_size);
        std::uint8_t status = record[0] >> 4;
        if (record[7] < 0x80) {
            // value_or(0) treats a field that cannot be loaded as zero, so that record does not
            // match.
            if ((status == 0x9 || status == 0xb) && load_le<std::uint16_t>(record, 2).value_or(0) != 0) return true;
        } else if (record[7] == 0x89) {
            if (load_le<std::uint16_t>(record, 10).value_or(0) != 0) return true;
        }
    }
    records = {};
    return false;
}

}  // namespace porterly::core
