#pragma once
// One gzip member, inflated with its header, CRC-32 and length checked, and never driven past a
// caller's output cap; and the gzip writing the set writer uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace porterly::live {

inline bool starts_with_gzip_magic(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

enum class InflateFailure { damaged, over_cap };

struct Inflated {
    std::string text;  // on over_cap, the first cap + 1 bytes
    std::optional<InflateFailure> failure;
};

// Inflates the first gzip member of `bytes` (anything after it is ignored). Stops with
// over_cap as soon as more than `cap` bytes of output would be needed.
Inflated inflate_gzip_member(std::string_view bytes, std::uint64_t cap);

// One gzip member: header 1F 8B 08, no flags, modification time 0, extra flags 0, operating
// system 255, deflate at `level`. Nothing on a failure of the compressor.
std::optional<std::string> gzip_member(std::string_view text, int level = 6);

}  // namespace porterly::live
