#pragma once
// Hex digits: bytes written as lower-case hex text, and hex text read back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace porterly::core {

std::string byte_to_hex(std::uint8_t byte);
std::string bytes_to_hex(std::span<const std::uint8_t> bytes);
std::string bytes_to_hex(std::string_view bytes);

bool is_hex_digit(std::uint8_t byte);
// 0 to 15 for a hex digit of either case, nothing for any other character.
std::optional<std::uint8_t> hex_digit_value(char digit);
// The bytes of an even number of hex digits of either case; nothing for any other text.
std::optional<std::string> bytes_from_hex(std::string_view text);

}  // namespace porterly::core
