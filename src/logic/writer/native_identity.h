#pragma once
// Deterministic 16-byte identities of new objects, derived from names by SHA-256 in the layout
// of a version-8 UUID, and the project's identity registry kept in the Song chunk.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/errors/result.h"
#include "logic/writer/native_document.h"

namespace porterly::logic {

using NativeIdentity = std::array<std::uint8_t, 16>;

// SHA-256 of the prefix and the data, cut to 16 bytes, with the version and variant bits set.
NativeIdentity hashed_identity(const NativeIdentity& prefix, std::span<const std::uint8_t> data);
// The same name and kind give the same identity in every run and build.
NativeIdentity native_identity(std::string_view name, std::uint32_t kind);

inline constexpr std::uint32_t track_identity_kind = 20;
inline constexpr std::uint32_t sequence_identity_kind = 23;

// Overwrites the record of `number` in the kind's tables, or appends after the last one; the
// Song record changes only when both tables were edited.
core::Status register_native_identity(ChunkRecord& song, std::uint32_t kind, std::uint32_t number,
                                      const NativeIdentity& identity);
core::Status register_track_identity(ChunkRecord& song, std::uint32_t number, const NativeIdentity& identity);
core::Status register_sequence_identity(ChunkRecord& song, std::uint16_t number, const NativeIdentity& identity);

}  // namespace porterly::logic
