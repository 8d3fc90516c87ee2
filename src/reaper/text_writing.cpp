/*
 * Turns names and numbers into REAPER project text. A name is either checked and put between
 * double quotes, with a refusal for any byte that cannot stand inside them, or rewritten so that
 * it always fits between some quote mark. Numbers are written with std::to_chars in fixed
 * notation, and GUIDs are cut from the hex digits of a SHA-256 digest. TextPieces collects output:
 * callers append to text(), call next_piece_if_full after each unit of output, and move the pieces
 * out once with finish.
 */
#include "reaper/text_writing.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/text/small_ops.h"

namespace porterly::reaper {

namespace {

constexpr std::string_view name_operation = "read REAPER handoff";
constexpr std::string_view name_advice =
    "Keep the edited project and original handoff. Restore the identified unsupported change, then retry into a "
    "new output folder";

bool unsafe_in_quotes(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == '"' || byte == '\\' || byte == 0x7f) return true;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (byte == 0xc2 && i + 1 < name.size()) {
            auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
    }
    return false;
}

constexpr std::size_t text_piece_size = 1'048'576;

}  // namespace

void TextPieces::next_piece_if_full() {
    // A piece ends only when this check runs, so it can pass a megabyte by whatever was appended
    // since the last check.
    if (current_.size() < text_piece_size) return;
    written_ += current_.size();
    pieces_.emplace_back(current_);  // a copy at its own size; the buffer is used again
    current_.clear();
}

std::vector<std::string> TextPieces::finish() && {
    // An empty last piece is kept only when there is no other piece, so finish always returns at
    // least one.
    if (!current_.empty() || pieces_.empty()) pieces_.push_back(std::move(current_));
    return std::move(pieces_);
}

core::Result<std::string> check_reaper_name(std::string_view name) {
    if (unsafe_in_quotes(name)) {
        return std::unexpected(
            core::refuse(name_operation, name, "Name cannot be safely encoded in this native profile", name_advice));
    }
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back('"');
    quoted.append(name);
    quoted.push_back('"');
    return quoted;
}

QuotedName quote_reaper_name(std::string_view name) {
    QuotedName result;
    result.name.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto byte = static_cast<unsigned char>(name[i]);
        // Example: the bytes C2 85 become one blank, and both bytes are consumed; C2 A9 is kept.
        bool c1 = byte == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(name[i + 1]) <= 0x9f;
        if (byte < 0x20 || byte == 0x7f || c1) {
            result.name.push_back(' ');
            result.control_changed = true;
            if (c1) ++i;
        } else {
            result.name.push_back(static_cast<char>(byte));
        }
    }
    auto holds = [&](char c) { return result.name.find(c) != std::string::npos; };
    // The first quote mark the name does not hold is used: the double quote, then the apostrophe,
    // then the backtick.
    char quote = !holds('"') ? '"' : !holds('\'') ? '\'' : !holds('`') ? '`' : '\0';
    if (quote == '\0') {
        // When all three are present, double quotes become apostrophes, so the name can then be
        // wrapped in double quotes.
        std::replace(result.name.begin(), result.name.end(), '"', '\'');
        result.quote_changed = true;
        quote = '"';
    }
    result.quoted.reserve(result.name.size() + 2);
    result.quoted.push_back(quote);
    result.quoted.append(result.name);
    result.quoted.push_back(quote);
    return result;
}

std::string uppercase_ascii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string guid_from_digest(const core::Sha256Digest& digest) {
    // The hex digits are upper-cased and grouped 8-4-4-4-12, so only the first 32 digits of the
    // digest appear.
    std::string digits = uppercase_ascii(core::digest_hex(digest));
    std::string guid = "{";
    guid.append(digits, 0, 8).append("-");
    guid.append(digits, 8, 4).append("-");
    guid.append(digits, 12, 4).append("-");
    guid.append(digits, 16, 4).append("-");
    guid.append(digits, 20, 12).append("}");
    return guid;
}

std::string guid_from_digest(std::string_view text) { return guid_from_digest(core::sha256(text)); }

std::string format_real(double value) {
    std::string text;
    append_real(text, value);
    return text;
}

void append_real(std::string& text, double value) {
    // Fixed notation of the largest doubles needs a little over 300 characters.
    std::array<char, 400> buffer;
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    text.append(buffer.data(), result.ptr);
}

std::string format_fixed(double value, int fraction_digits) {
    std::array<char, 400> buffer{};
    // The digit count is held to 0..60 so that the fixed text of any double still fits in the
    // 400-byte buffer.
    fraction_digits = std::clamp(fraction_digits, 0, 60);
    auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, fraction_digits);
    return std::string(buffer.data(), result.ptr);
}

std::string format_counter(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Example: 7 becomes "0007", and 12345 stays "12345".
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return digits;
}

}  // namespace porterly::reaper
