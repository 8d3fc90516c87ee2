#pragma once
// Little-endian fields written into the byte runs of a session tree.

#include <cstdint>
#include <vector>

namespace porterly::pro_tools {

inline void append_le(std::vector<std::uint8_t>& bytes, std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The caller has checked that the field lies inside the bytes.
inline void store_le(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint64_t load_le(const std::vector<std::uint8_t>& bytes, std::size_t offset, unsigned width) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= std::uint64_t{bytes[offset + i]} << (8 * i);
    return value;
}

}  // namespace porterly::pro_tools
