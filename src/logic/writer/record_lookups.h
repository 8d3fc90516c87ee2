#pragma once
// The fixed tests by which the writers find records in a document being written.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/errors/result.h"
#include "logic/documents/native_lookups.h"
#include "logic/writer/native_document.h"

namespace porterly::logic {

using Records = std::vector<ChunkRecord>;

// The first record at or after `from` with the tag that passes `test`.
std::optional<std::size_t> find_record(const Records& records, std::size_t from, std::string_view tag,
                                       const std::function<bool(const ChunkRecord&)>& test = {});
// The nearest record before `before` with the tag.
std::optional<std::size_t> find_record_before(const Records& records, std::size_t before, std::string_view tag);

// The u32 at `offset` of the body, or none when the body is too short.
std::optional<std::uint32_t> body_u32(const ChunkRecord& record, std::size_t offset);

// The first "Envi" whose u32 at 16 is the track number.
std::optional<std::size_t> find_environment_object(const Records& records, std::uint32_t track);

// The largest u32 at body offset 8 of the "MSeq" records (sequence ids); 0 when there are none.
core::Result<std::uint32_t> largest_sequence_id(const Records& records);
// The largest u32 at body offset 16 of the "Envi" records (track numbers); 0 when there are none.
core::Result<std::uint32_t> largest_environment_number(const Records& records);
// The first of 4, 8, ... 65,532 that numbers no "MSeq".
std::optional<std::uint16_t> first_free_sequence_number(const Records& records);

}  // namespace porterly::logic
