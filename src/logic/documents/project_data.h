#pragma once
// The ProjectData document of a Logic Pro bundle: a 24-byte header and a flat run of chunks,
// each a 36-byte header and a body. The parse lists the chunks without reading their bodies.

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "core/bytes/byte_order.h"
#include "core/errors/result.h"

namespace porterly::logic {

using Bytes = core::ByteView;
using ByteBuffer = std::vector<std::uint8_t>;
using core::as_bytes;
using core::as_text;

inline constexpr std::uint64_t project_data_cap = 67'108'864;
inline constexpr std::size_t project_data_header_size = 24;
inline constexpr std::size_t chunk_header_size = 36;
// Stored positions count 960 × 65,536 units per quarter note from 36 quarter notes.
inline constexpr std::uint64_t wide_units_per_quarter = 62'914'560;
inline constexpr std::uint64_t wide_region_origin = 0x8700'0000;

// A four-letter tag in reading order ("Song"), as a text for comparisons.
struct ChunkTag {
    char letters[4];
    bool operator==(std::string_view text) const {
        return text.size() == 4 && std::string_view(letters, 4) == text;
    }
};

// One chunk of a parsed document; the body is a view into the document's bytes.
struct ProjectDataChunk {
    Bytes body;
    std::uint16_t number = 0;
    std::uint16_t class_code = 0;
    std::uint32_t id = 0;
    std::uint64_t body_offset = 0;
    ChunkTag tag{};

    bool has_tag(std::string_view text) const { return tag == text; }
};


// Refusals of the document reader: operation "read native Logic audio" and its one advice.
core::Problem refuse_native_audio(std::string_view item, std::string_view message);
core::Problem refuse_native_audio(std::uint64_t item, std::string_view message);
core::Problem refuse_native_audio_overflow(std::string_view item);

// Validates the header and lists the chunks in file order; polls the stop flag per chunk.
core::Result<std::vector<ProjectDataChunk>> parse_project_data(Bytes document);

// `length` bytes at `offset`, refused on overflow or when they pass the end.
core::Result<Bytes> checked_byte_range(Bytes bytes, std::uint64_t offset, std::uint64_t length);

// The unsigned little-endian number of `width` (1 to 8) bytes at `offset`.
core::Result<std::uint64_t> read_le_uint(Bytes bytes, std::uint64_t offset, unsigned width);

// A stored position to sample frames at a whole tempo, rounded half up in 128-bit arithmetic.
core::Result<std::uint64_t> logic_position_to_samples(std::uint64_t position, std::uint16_t tempo,
                                                      std::uint32_t sample_rate);

// Replacement bodies keyed by the body offset of the chunk they replace.
using ChunkReplacements = std::map<std::uint64_t, ByteBuffer>;

// A new document with the named bodies replaced, parsed again before it is returned.
core::Result<ByteBuffer> rewrite_project_data(Bytes document, const ChunkReplacements& replacements);

// The tag of a raw chunk header as stored: its first four bytes read big-endian, so the value's
// bytes in memory on a little-endian machine spell the tag in reading order.
std::uint32_t logic_chunk_tag(Bytes stored_header);

}  // namespace porterly::logic
