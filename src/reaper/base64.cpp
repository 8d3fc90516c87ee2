/*
 * Encodes and decodes base64 with OpenSSL's EVP_EncodeBlock and EVP_DecodeBlock, working in
 * pieces. The public functions create a std::string and pass it to the two local helpers, which
 * append to it. The line forms handle each line on its own, and decoding rejects the whole text as
 * soon as one part fails.
 */
#include "reaper/base64.h"

#include <openssl/evp.h>

#include "reaper/project_text.h"

namespace porterly::reaper {

namespace {

// Whole groups of three bytes, so pieces can be encoded one after the other.
constexpr std::size_t encode_piece = 3 * 1024 * 1024;

// Reserves four letters for each started group of three bytes, plus one for the NUL that
// EVP_EncodeBlock writes. It then cuts back to the count the call returns, so the NUL is not kept.
// For 5 bytes, 9 are reserved and 8 kept.
void append_encoded(std::string& out, std::string_view bytes) {
    std::size_t start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4 + 1);
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(start + static_cast<std::size_t>(written));
}

bool is_base64_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Checks the shape before decoding: the length must be a multiple of four, with at most two
// trailing "=" and only alphabet letters before them. On a decode failure, out is cut back to its
// size on entry, so text appended earlier survives.
bool append_decoded(std::string& out, std::string_view text) {
    if (text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        if (!is_base64_letter(text[i])) return false;
    }
    std::size_t start = out.size();
    constexpr std::size_t piece = 4 * 1024 * 1024;  // whole groups of four letters
    for (std::size_t at = 0; at < text.size(); at += piece) {
        std::string_view part = text.substr(at, piece);
        std::size_t before = out.size();
        // EVP_DecodeBlock yields three bytes per group, padding included, so the "=" bytes are
        // removed once after the last piece. "QQ==" decodes to 3 bytes and keeps 1.
        out.resize(before + part.size() / 4 * 3);
        int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + before),
                                      reinterpret_cast<const unsigned char*>(part.data()), static_cast<int>(part.size()));
        if (decoded < 0) {
            out.resize(start);
            return false;
        }
    }
    out.resize(out.size() - padding);
    return true;
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + 1);
    // encode_piece is a multiple of three, so only the last piece can get padding, and the pieces
    // join into one valid text.
    for (std::size_t at = 0; at < bytes.size(); at += encode_piece) append_encoded(out, bytes.substr(at, encode_piece));
    return out;
}

std::vector<std::string> encode_base64_lines(std::string_view bytes) {
    // 128 / 4 * 3 = 96 bytes per line. 200 bytes give lines of 128, 128 and 12 letters, and empty
    // input gives no lines.
    constexpr std::size_t bytes_per_line = base64_line_length / 4 * 3;
    std::vector<std::string> lines;
    lines.reserve((bytes.size() + bytes_per_line - 1) / bytes_per_line);
    for (std::size_t at = 0; at < bytes.size(); at += bytes_per_line) {
        std::string line;
        append_encoded(line, bytes.substr(at, bytes_per_line));
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<std::string> decode_base64(std::string_view text) {
    std::string out;
    if (!append_decoded(out, text)) return std::nullopt;
    return out;
}

std::optional<std::string> decode_base64_lines(std::span<const std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines) {
        std::string_view trimmed = trim_white_space(line);
        // Blank lines are skipped; any other line that fails to decode makes the whole result
        // empty.
        if (trimmed.empty()) continue;
        if (!append_decoded(out, trimmed)) return std::nullopt;
    }
    return out;
}

}  // namespace porterly::reaper
