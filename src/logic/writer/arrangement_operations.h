#pragma once
// Arrangement edits of the audio project writer: the rows of its track list, a track's events
// and new alternatives.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/errors/result.h"
#include "logic/writer/native_document.h"

namespace porterly::logic {

// Replaces every record between the arrangement owner (the first "MSeq" numbered 12) and its
// closing marker by `rows`, and writes their row storage into the owner.
core::Status replace_arrangement_rows(NativeDocument& document, std::span<const ChunkRecord> rows);
// The event body of track `track`'s arrangement becomes `events` followed by its end record.
core::Status replace_track_events(std::vector<ChunkRecord>& records, std::uint16_t track,
                                  std::span<const std::uint8_t> events);
core::Result<ChunkRecord> make_alternative_record(const ChunkRecord& source, std::uint16_t number,
                                                  std::string_view name);

}  // namespace porterly::logic
