#pragma once
// Texts stored in Logic documents: UTF-8 and UTF-16 decoding with the standard error texts,
// and the length-prefixed names of chunk bodies.

#include <cstdint>
#include <expected>
#include <string>

#include "core/errors/result.h"
#include "logic/documents/project_data.h"

namespace porterly::logic {

using core::Endian;

// The bytes as text, or the decoding error ("invalid utf-8 ...").
std::expected<std::string, std::string> decode_utf8(Bytes bytes);

// UTF-16 code units to UTF-8, or "invalid utf-16: lone surrogate found" / "... odd number of bytes".
std::expected<std::string, std::string> decode_utf16(Bytes bytes, Endian endian);

struct ChunkName {
    std::string text;
    std::uint64_t end = 0;  // where the next field starts: after the text and its pad byte
};

// A u16 length at `offset`, that many bytes of UTF-8, and one pad byte when the length is odd.
// An overrun is `overrun`; text that does not decode is refused with the offset as item.
core::Result<ChunkName> read_chunk_name(Bytes body, std::uint64_t offset, const core::Problem& overrun,
                                        std::string_view operation, std::string_view advice);

}  // namespace porterly::logic
