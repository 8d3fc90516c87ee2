/*
 * Implements the project text helpers as views into the caller's text: Unicode white-space
 * detection, trimming, token splitting, chunk-body collection, quote stripping, NAME and FILE
 * values, strict number parsing and first-wins key maps. A 256-entry class table settles most
 * bytes at once and passes the few lead bytes of longer white-space characters to a byte-sequence
 * check that trimming, tokenizing and first_token all share. Numbers go through std::from_chars
 * and must consume the whole token.
 */
#include "reaper/project_text.h"

#include <array>
#include <charconv>

namespace porterly::reaper {

namespace {

// 1: an ASCII white-space byte; 2: a byte that may start a longer white-space character.
constexpr std::array<std::uint8_t, 256> white_space_classes = [] {
    // Class 1 bytes are white space alone; class 2 bytes only lead a possible longer character,
    // which long_white_space_length confirms; every other byte stays 0.
    std::array<std::uint8_t, 256> classes{};
    for (int byte = 0x09; byte <= 0x0d; ++byte) classes[static_cast<std::size_t>(byte)] = 1;
    classes[0x20] = 1;
    classes[0xc2] = 2;
    classes[0xe1] = 2;
    classes[0xe2] = 2;
    classes[0xe3] = 2;
    return classes;
}();

std::size_t long_white_space_length(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t offset) -> unsigned {
        // Bytes past the text's end read as 0, so a sequence cut off by the end matches nothing
        // and gives length 0.
        return at + offset < text.size() ? static_cast<unsigned char>(text[at + offset]) : 0u;
    };
    switch (byte(0)) {
        case 0xc2: return byte(1) == 0x85 || byte(1) == 0xa0 ? 2 : 0;
        case 0xe1: return byte(1) == 0x9a && byte(2) == 0x80 ? 3 : 0;
        case 0xe2: {
            unsigned second = byte(1);
            unsigned third = byte(2);
            if (second == 0x80 && ((third >= 0x80 && third <= 0x8a) || third == 0xa8 || third == 0xa9 || third == 0xaf))
                return 3;
            return second == 0x81 && third == 0x9f ? 3 : 0;
        }
        case 0xe3: return byte(1) == 0x80 && byte(2) == 0x80 ? 3 : 0;
        default: return 0;
    }
}

// Precondition: `at` lies inside the text; white_space_length adds the bounds check.
inline std::size_t space_at(std::string_view text, std::size_t at) {
    std::uint8_t kind = white_space_classes[static_cast<unsigned char>(text[at])];
    if (kind == 0) return 0;
    if (kind == 1) return 1;
    return long_white_space_length(text, at);
}

// Length of the white-space character that ends right before `end`, 0 when none.
std::size_t space_before(std::string_view text, std::size_t end) {
    // Precondition: end > 0. An ASCII last byte is decided by the table; otherwise the two-byte
    // and then the three-byte sequence that would end at `end` are tried.
    auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) return white_space_classes[last] == 1 ? 1 : 0;
    if (end >= 2 && long_white_space_length(text, end - 2) == 2) return 2;
    if (end >= 3 && long_white_space_length(text, end - 3) == 3) return 3;
    return 0;
}

std::string_view without_plus(std::string_view text) {
    // from_chars takes no leading '+', so one is dropped here; "+-1", "++1" and a lone "+" keep it
    // and then fail to parse.
    if (text.size() >= 2 && text[0] == '+' && text[1] != '-' && text[1] != '+') return text.substr(1);
    return text;
}

template <class Number>
std::optional<Number> parse_unsigned(std::string_view text) {
    text = without_plus(text);
    Number value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // An unsigned from_chars rejects '-', overflow returns an error, and trailing bytes leave end
    // short, so "12x", and 4294967296 read as u32, both give nothing.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::size_t white_space_length(std::string_view text, std::size_t at) {
    return at < text.size() ? space_at(text, at) : 0;
}

std::string_view trim_leading_white_space(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = space_at(text, at);
        if (length == 0) break;
        at += length;
    }
    return text.substr(at);
}

std::string_view trim_white_space(std::string_view text) {
    text = trim_leading_white_space(text);
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t length = space_before(text, end);
        if (length == 0) break;
        end -= length;
    }
    return text.substr(0, end);
}

std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    TextLines walk(text);
    while (auto line = walk.next()) lines.push_back(*line);
    return lines;
}

namespace {

// Tokens from `at` on, byte by byte. `token_start` is where an open token began, when `in_token`.
void split_tokens_from(std::string_view line, std::size_t at, bool in_token, std::size_t token_start,
                       std::vector<std::string_view>& tokens) {
    const std::size_t size = line.size();
    if (in_token) {
        while (at < size && space_at(line, at) == 0) ++at;
        tokens.push_back(line.substr(token_start, at - token_start));
    }
    while (at < size) {
        std::size_t space = space_at(line, at);
        if (space != 0) {
            at += space;
            continue;
        }
        std::size_t start = at++;
        while (at < size && space_at(line, at) == 0) ++at;
        tokens.push_back(line.substr(start, at - start));
    }
}

}  // namespace

void split_into_tokens(std::string_view line, std::vector<std::string_view>& tokens) {
    tokens.clear();
    split_tokens_from(line, 0, false, 0, tokens);
}

std::vector<std::string_view> split_into_tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    split_into_tokens(line, tokens);
    return tokens;
}

std::string_view first_token(std::string_view line) {
    line = trim_leading_white_space(line);
    std::size_t at = 0;
    while (at < line.size() && space_at(line, at) == 0) ++at;
    return line.substr(0, at);
}

ChunkBody collect_chunk_body(std::string_view text, std::size_t body_start) {
    TextLines lines(text, body_start);
    // Depth starts at 1 for the opener already read, and nested openers raise it. Only the closer
    // that brings it to 0 ends the body: for body lines "A", "<X", ">", ">", the body ends at the
    // second ">".
    std::size_t depth = 1;
    while (true) {
        std::size_t line_start = lines.position();
        auto line = lines.next();
        if (!line) break;
        std::string_view trimmed = trim_white_space(*line);
        if (opens_chunk(trimmed)) {
            ++depth;
        } else if (closes_chunk(trimmed) && --depth == 0) {
            // The body stops at line_start, so the closer is left out, while next points past the
            // closer's line end.
            return ChunkBody{text.substr(body_start, line_start - body_start), lines.position(), true};
        }
    }
    // The min guards a body_start past the text's end, which then gives an empty body.
    return ChunkBody{text.substr(std::min(body_start, text.size())), text.size(), false};
}

std::string_view strip_quotes(std::string_view text) {
    // Fewer than two bytes can't hold a pair, so a lone quote comes back unchanged.
    if (text.size() < 2) return text;
    char quote = text.front();
    if (quote != '"' && quote != '\'' && quote != '`') return text;
    if (text.back() != quote) return text;
    return text.substr(1, text.size() - 2);
}

std::optional<std::string_view> name_value(std::string_view line) {
    std::string_view rest = trim_leading_white_space(line);
    if (trim_white_space(rest) == "NAME") return std::string_view{};
    // "NAMEX" gives nothing. After "NAME " the rest is not trimmed, so an extra blank before a
    // quote keeps the quotes in place.
    if (!rest.starts_with("NAME ")) return std::nullopt;
    return strip_quotes(rest.substr(5));
}

std::optional<std::string_view> file_value(std::string_view line) {
    std::string_view trimmed = trim_white_space(line);
    if (!trimmed.starts_with("FILE ")) return std::nullopt;
    return strip_quotes(trim_white_space(trimmed.substr(5)));
}

std::optional<double> parse_real(std::string_view text) {
    text = without_plus(text);
    double value = 0.0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) { return parse_unsigned<std::uint32_t>(text); }
std::optional<std::uint64_t> parse_u64(std::string_view text) { return parse_unsigned<std::uint64_t>(text); }

NumberValue token_number(std::span<const std::string_view> tokens, std::size_t index) {
    // An index past the end and an unparsable token both give present false with value 0.
    if (index >= tokens.size()) return {};
    auto value = parse_real(tokens[index]);
    if (!value) return {};
    return NumberValue{true, *value};
}

void add_key_line(KeyMap& map, std::span<const std::string_view> tokens) {
    if (tokens.empty()) return;
    // try_emplace leaves an existing key untouched, so the first line wins; the value holds the
    // tokens after the key as views.
    map.try_emplace(tokens.front(), tokens.begin() + 1, tokens.end());
}

NumberValue key_number(const KeyMap& map, std::string_view key, std::size_t index) {
    auto found = map.find(key);
    // A missing key, a short token list and an unparsable token all give present false.
    if (found == map.end()) return {};
    return token_number(found->second, index);
}

}  // namespace porterly::reaper
