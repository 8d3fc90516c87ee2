#pragma once
// Reading REAPER project text: lines, white space, tokens, chunks, quoted and rest-of-line values,
// key maps and numbers. Everything here is a view into the caller's text; nothing is copied.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace porterly::reaper {

// Byte length of the Unicode white-space character that starts at `at`, 0 when there is none.
// Covers the White_Space property: tab to carriage return, blank, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
std::size_t white_space_length(std::string_view text, std::size_t at);

std::string_view trim_white_space(std::string_view text);
std::string_view trim_leading_white_space(std::string_view text);

// Walks the lines of a text. Lines end at LF; a CR right before the LF goes with it. A last piece
// without LF is a line too and keeps a trailing CR; a text ending in LF has no empty last line.
class TextLines {
public:
    explicit TextLines(std::string_view text, std::size_t position = 0) : text_(text), position_(position) {}

    // The next line, or nothing at the end of the text.
    std::optional<std::string_view> next() {
        if (position_ >= text_.size()) return std::nullopt;
        const char* start = text_.data() + position_;
        std::size_t left = text_.size() - position_;
        const void* found = __builtin_memchr(start, '\n', left);
        if (found == nullptr) {
            position_ = text_.size();
            return std::string_view(start, left);
        }
        std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
        position_ += length + 1;
        if (length > 0 && start[length - 1] == '\r') --length;
        return std::string_view(start, length);
    }

    // Offset in the text where the next line starts.
    std::size_t position() const { return position_; }
    std::string_view text() const { return text_; }

private:
    std::string_view text_;
    std::size_t position_;
};

inline TextLines start_text_lines(std::string_view text) { return TextLines(text); }

// All lines of a text, for callers that want them as a list.
std::vector<std::string_view> text_lines(std::string_view text);

// The white-space-separated tokens of a line; empty tokens never occur.
std::vector<std::string_view> split_into_tokens(std::string_view line);
// The same into a list the caller keeps, so a scan over many lines allocates once.
void split_into_tokens(std::string_view line, std::vector<std::string_view>& tokens);
// The first token alone, empty when the line holds only white space.
std::string_view first_token(std::string_view line);

// Lines with their tokens in one pass over the text: the same lines as TextLines and the same
// tokens as split_into_tokens, found sixteen bytes at a time. The way to walk a whole project.
class TokenizedLines {
public:
    explicit TokenizedLines(std::string_view text, std::size_t position = 0)
        : text_(text), position_(std::min(position, text.size())) {}

    // The next line, its tokens into `tokens` (cleared first); false at the end of the text.
    bool next(std::string_view& line, std::vector<std::string_view>& tokens);

    // Offset in the text where the next line starts.
    std::size_t position() const { return position_; }

private:
    void load_window(std::size_t base, bool space_before);
    bool finish_line_bytewise(std::size_t start, std::string_view& line, std::vector<std::string_view>& tokens);

    std::string_view text_;
    std::size_t position_;
    // The 64 bytes from window_base_, as bit masks; bits of positions already walked are cleared.
    bool window_loaded_ = false;
    std::size_t window_base_ = 0;
    std::uint64_t token_starts_ = 0;
    std::uint64_t token_ends_ = 0;
    std::uint64_t line_feeds_ = 0;
    std::uint64_t high_bytes_ = 0;  // bytes of 0x80 or more: maybe a longer white-space character
    bool window_ends_in_space_ = true;
};

// A line opens a chunk when its trimmed text starts with "<", and closes one when it is ">".
inline bool opens_chunk(std::string_view trimmed) { return !trimmed.empty() && trimmed.front() == '<'; }
inline bool closes_chunk(std::string_view trimmed) { return trimmed == ">"; }
// "<TRACK" gives "TRACK".
inline std::string_view chunk_name(std::string_view first) {
    return first.starts_with('<') ? first.substr(1) : first;
}

struct ChunkBody {
    std::string_view text;  // the body's lines, as they stand in the project text
    std::size_t next = 0;   // where the line after the closer starts (the text's end when unclosed)
    bool closed = false;    // false when the text ended before the closer
};

// Collects the body of a chunk whose opener ends right before `body_start`. Nested chunks with
// their closers belong to the body; an unclosed chunk runs to the end of the text.
ChunkBody collect_chunk_body(std::string_view text, std::size_t body_start);

// Removes one enclosing pair of quotes. REAPER quotes with double quotes, and with single quotes
// or back-quotes when the value holds a double quote; whichever of the three opens the value must
// close it. Anything else comes back unchanged; there are no escapes.
std::string_view strip_quotes(std::string_view text);

// Rest-of-line values. NAME: leading white space removed, the prefix "NAME " required, then the
// quotes of the remainder removed as it stands; a line that is only "NAME" gives an empty name.
std::optional<std::string_view> name_value(std::string_view line);
// FILE: the trimmed line, the prefix "FILE " required, the remainder trimmed and unquoted.
std::optional<std::string_view> file_value(std::string_view line);

// Numbers as read. A real is a decimal floating-point text (sign, digits, fraction, exponent);
// counts are unsigned decimal integers. A leading "+" is accepted; anything else that does not
// parse whole gives nothing.
std::optional<double> parse_real(std::string_view text);
std::optional<std::uint32_t> parse_u32(std::string_view text);
std::optional<std::uint64_t> parse_u64(std::string_view text);

struct NumberValue {
    bool present = false;
    double value = 0.0;
};

NumberValue token_number(std::span<const std::string_view> tokens, std::size_t index);

// The key lines of one chunk body: key to value tokens; the first line of a key wins.
using KeyMap = std::map<std::string_view, std::vector<std::string_view>, std::less<>>;

// Adds a line's tokens (key first) unless the key is already there.
void add_key_line(KeyMap& map, std::span<const std::string_view> tokens);
NumberValue key_number(const KeyMap& map, std::string_view key, std::size_t index);

}  // namespace porterly::reaper
