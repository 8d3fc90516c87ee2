#pragma once
// Standard base64 (A-Z, a-z, 0-9, "+", "/", "=" padding) for the binary blocks of a project, such
// as plug-in states. Bytes are held in std::string.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace porterly::reaper {

inline constexpr std::size_t base64_line_length = 128;

std::string encode_base64(std::string_view bytes);
// The encoding cut into lines of at most 128 characters (96 bytes each, the last one shorter).
std::vector<std::string> encode_base64_lines(std::string_view bytes);

// Nothing when the text is not whole base64 (length a multiple of four, padding only at the end).
std::optional<std::string> decode_base64(std::string_view text);
// Each line decoded on its own, as REAPER may pad a line in the middle of a block; white space
// around a line is ignored and lines without any text are skipped.
std::optional<std::string> decode_base64_lines(std::span<const std::string_view> lines);

}  // namespace porterly::reaper
