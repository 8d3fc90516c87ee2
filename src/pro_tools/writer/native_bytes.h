#pragma once
// Little-endian fields written into the byte runs of a session tree.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes/byte_order.h"

namespace porterly::pro_tools {

inline void append_le(std::vector<std::uint8_t>& bytes, std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Fields inside a run, through the core's checked byte order: nothing (or false) past the end.
template <std::unsigned_integral T>
std::optional<T> field_at(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
    return core::load_le<T>(core::ByteView(bytes), offset);
}
template <std::unsigned_integral T>
bool set_field(std::vector<std::uint8_t>& bytes, std::uint64_t offset, T value) {
    return core::store<T>(bytes, offset, value, core::Endian::little);
}

}  // namespace porterly::pro_tools
