#include "live/writing/number_text.h"

#include <array>
#include <charconv>

namespace porterly::live {

std::string decimal_text(double value) {
    if (value == 0) return "0";  // never "-0"
    // The longest fixed form of a finite double is about 330 characters.
    std::array<char, 400> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc{}) return "0";
    return std::string(buffer.data(), end);
}

}  // namespace porterly::live
