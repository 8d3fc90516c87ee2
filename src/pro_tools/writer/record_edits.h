#pragma once
// Edits of the records that raw runs hold: names, counts and the 12-byte identities that Pro
// Tools mirrors across several records of one track.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/errors/result.h"
#include "pro_tools/writer/section_tree.h"

namespace porterly::pro_tools {

// A u32 42 followed by eight digest bytes.
using NativeIdentity = std::array<std::uint8_t, 12>;

core::Result<ByteRun*> raw_child(SectionNode& section, std::size_t index);
core::Result<ByteRun*> raw_child_of_length(SectionNode& section, std::size_t index, std::size_t length);
core::Status update_counted_field(ByteRun& bytes, std::size_t offset, std::uint32_t expected, std::uint32_t value);
core::Status write_native_name(ByteRun& bytes, std::size_t offset, std::string_view name);
core::Status rebind_identity(SectionNode& section, const NativeIdentity& old_identity, const NativeIdentity& new_identity,
                             std::uint64_t expected_count);
core::Result<SectionNode> take_prototype(std::vector<SectionNode> sections, std::uint64_t expected_count);

// The identity at `offset` of the bytes; the caller has checked the range.
NativeIdentity identity_at(const ByteRun& bytes, std::size_t offset);
NativeIdentity native_identity_from_digest(std::span<const std::uint8_t> digest_bytes);

}  // namespace porterly::pro_tools
