#pragma once
// Bounded little-endian field writes on chunk bodies, and the length-prefixed name field.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/errors/result.h"
#include "logic/documents/native_lookups.h"
#include "logic/writer/native_document.h"

namespace porterly::logic {

core::Status write_native_int(ByteBuffer& body, std::uint64_t offset, std::uint32_t value, std::uint32_t width);
core::Status write_native_u64(ByteBuffer& body, std::uint64_t offset, std::uint64_t value);

// A name field is a u16 length L, L bytes of text and a zero byte when L is odd. Replaces the
// field at `offset` (later bytes move with it) and returns the offset just after the new field.
core::Result<std::uint64_t> write_native_name(ChunkRecord& record, std::uint64_t offset, std::string_view name);
// The offset just after the name field at `offset`.
core::Result<std::uint64_t> name_field_end(std::span<const std::uint8_t> body, std::uint64_t offset);

core::Result<std::uint32_t> check_record_count(std::uint64_t count);
core::Result<std::uint16_t> check_identity_count(std::uint64_t count);

}  // namespace porterly::logic
