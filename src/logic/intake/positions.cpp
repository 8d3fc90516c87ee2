/*
 * Reads position fields in either encoding and classifies "EvSq" bodies. A wide field is six bytes
 * starting two bytes before the narrow u32. A body counts as event lines unless it has the shape
 * of region records.
 */
#include "logic/intake/positions.h"

#include "logic/documents/native_lookups.h"
#include "logic/intake/intake_refusals.h"

namespace porterly::logic {

core::Result<std::uint64_t> PositionEncoding::field(Bytes bytes, std::uint64_t offset) const {
    // For a narrow offset of 4, the wide read covers bytes 2 to 7.
    if (wide) return intake_field(bytes, offset - 2, 6);
    return intake_field(bytes, offset, 4);
}

bool holds_region_records(Bytes body) {
    if (body.size() < 16 + arrangement_record_size || (body.size() - 16) % arrangement_record_size != 0) return false;
    bool any_region = false;
    // The loop stops before the final 16 bytes, which are not a record.
    for (std::size_t at = 0; at + 16 < body.size(); at += arrangement_record_size) {
        Bytes record = body.subspan(at, arrangement_record_size);
        if (is_timing_anchor_event(record)) continue;
        if (is_continuation_line(record)) return false;
        if (record[0] != 0x00 && record[0] != 0x20 && record[0] != 0x24) return false;
        // Records of kind 0x00 are allowed, but on their own they do not make a region sequence.
        any_region = any_region || record[0] != 0x00;
    }
    return any_region;
}

bool holds_event_lines(Bytes body) { return body.size() % event_line_size == 0 && !holds_region_records(body); }

bool is_sounding_line(Bytes line) {
    auto word_at = [&](std::size_t offset) { return line[offset] | line[offset + 1] << 8; };
    if (!is_continuation_line(line)) {
        std::uint8_t kind = line[0] >> 4;
        return (kind == 0x9 || kind == 0xB) && word_at(2) != 0;
    }
    // A continuation sounds only when it is a 0x89 duration line with a non-zero word at byte 10.
    return line[7] == 0x89 && word_at(10) != 0;
}

}  // namespace porterly::logic
