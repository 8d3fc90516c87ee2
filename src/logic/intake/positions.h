#pragma once
// The two position encodings of ProjectData event lines and records, and the tests that tell
// event-line sequences from sequences of 80-byte region records.

#include <cstdint>
#include <span>

#include "core/errors/result.h"
#include "logic/documents/project_data.h"

namespace porterly::logic {

inline constexpr std::size_t event_line_size = 16;

// Narrow: 960 units a quarter, a u32 at the stated offset. Wide: 62,914,560 units a quarter,
// 6 bytes starting 2 bytes earlier.
struct PositionEncoding {
    bool wide = false;

    std::uint64_t region_origin() const { return wide ? 0x8700'0000 : 34'560; }
    std::uint64_t tempo_origin() const { return wide ? 0x9600'0000 : 38'400; }
    std::uint64_t scale() const { return wide ? 65'536 : 1; }
    std::uint32_t ticks_per_quarter() const { return wide ? 62'914'560 : 960; }

    // A position, length or duration field whose narrow form is the u32 at `offset`.
    core::Result<std::uint64_t> field(Bytes bytes, std::uint64_t offset) const;
    // Where that field's bytes start in this encoding.
    std::uint64_t field_start(std::uint64_t offset) const { return wide ? offset - 2 : offset; }
};

// A head line's byte 7 has its top bit clear; a continuation line's has it set.
inline bool is_continuation_line(Bytes line) { return (line[7] & 0x80) != 0; }

// A sequence of 80-byte region records: 16 bytes plus a positive multiple of 80, every record
// a timing anchor or a head of kind 0x00, 0x20 or 0x24, and at least one 0x20 or 0x24 record.
bool holds_region_records(Bytes body);

// An "EvSq" body read as 16-byte event lines: a whole number of lines, not region records.
bool holds_event_lines(Bytes body);

// A line that sounds: a note or controller head with a non-zero word at 2, or a duration line
// with a non-zero word at 10. Any one in an event-line sequence makes the document wide.
bool is_sounding_line(Bytes line);

}  // namespace porterly::logic
