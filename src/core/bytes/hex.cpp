/*
 * Writes bytes as lower-case hex, two digits per byte with the high half first, and reads hex of
 * either case back. Decoding refuses odd-length text or any character that is not a digit; it
 * never skips one.
 */
#include "core/bytes/hex.h"

namespace porterly::core {

namespace {
constexpr std::string_view hex_digits = "0123456789abcdef";
}  // namespace

// The high four bits pick the first digit and the low four the second, so 0xa7 gives "a7".
std::string byte_to_hex(std::uint8_t byte) { return {hex_digits[byte >> 4], hex_digits[byte & 0x0f]}; }

std::string bytes_to_hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text.push_back(hex_digits[byte >> 4]);
        text.push_back(hex_digits[byte & 0x0f]);
    }
    return text;
}

std::string bytes_to_hex(std::string_view bytes) {
    return bytes_to_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The byte is passed on as a char, so any byte above 127 lies outside all three digit ranges and
// is refused.
bool is_hex_digit(std::uint8_t byte) { return hex_digit_value(static_cast<char>(byte)).has_value(); }

std::optional<std::uint8_t> hex_digit_value(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<std::uint8_t>(digit - '0');
    if (digit >= 'a' && digit <= 'f') return static_cast<std::uint8_t>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F') return static_cast<std::uint8_t>(digit - 'A' + 10);
    return std::nullopt;
}

std::optional<std::string> bytes_from_hex(std::string_view text) {
    // Odd lengths are refused before decoding, so text[at + 1] always exists in the loop.
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t at = 0; at < text.size(); at += 2) {
        auto high = hex_digit_value(text[at]);
        auto low = hex_digit_value(text[at + 1]);
        if (!high || !low) return std::nullopt;
        // Each pair becomes one byte: "4F" gives 4 and 15, which make 0x4f.
        bytes.push_back(static_cast<char>((*high << 4) | *low));
    }
    return bytes;
}

}  // namespace porterly::core
