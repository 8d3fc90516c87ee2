/*
 * Runs linear searches over a document's records by tag and by number fields. find_record and
 * find_record_before scan forward and backward by index. The largest_* helpers drain a span
 * through a reader step and keep the maximum. first_free_sequence_number collects the numbers in
 * use and picks the lowest free slot.
 */
#include "logic/writer/record_lookups.h"

#include <set>

#include "core/text/small_ops.h"
#include "logic/writer/native_fields.h"

namespace porterly::logic {

std::optional<std::size_t> find_record(const Records& records, std::size_t from, std::string_view tag,
                                       const std::function<bool(const ChunkRecord&)>& test) {
    for (std::size_t i = from; i < records.size(); ++i)
        if (record_has_tag(records[i], tag) && (!test || test(records[i]))) return i;
    return std::nullopt;
}

std::optional<std::size_t> find_record_before(const Records& records, std::size_t before, std::string_view tag) {
    // Starting from the smaller of `before` and the size lets `before` point past the end.
    for (std::size_t i = std::min(before, records.size()); i > 0; --i)
        if (record_has_tag(records[i - 1], tag)) return i - 1;
    return std::nullopt;
}

std::optional<std::uint32_t> body_u32(const ChunkRecord& record, std::size_t offset) {
    const auto value = read_native_field(record.body, offset, 4);
    if (!value) return std::nullopt;
    return *value;
}

std::optional<std::size_t> find_environment_object(const Records& records, std::uint32_t track) {
    // A body too short for offset 16 yields none, which never equals a track number, so such
    // records are passed over.
    return find_record(records, 0, "Envi", [track](const ChunkRecord& record) { return body_u32(record, 16) == track; });
}

namespace {

using Step = std::optional<std::uint32_t> (*)(std::span<const ChunkRecord>&, core::ProblemSlot&);

core::Result<std::uint32_t> largest_value(const Records& records, Step step) {
    std::span<const ChunkRecord> remaining(records);
    core::ProblemSlot slot;
    std::uint32_t largest = 0;
    while (const auto value = step(remaining, slot)) largest = std::max(largest, *value);
    if (slot) return std::unexpected(std::move(*slot));
    return largest;
}

}  // namespace

core::Result<std::uint32_t> largest_sequence_id(const Records& records) {
    return largest_value(records, &read_sequence_chunk_number<ChunkRecord>);
}

core::Result<std::uint32_t> largest_environment_number(const Records& records) {
    return largest_value(records, &read_environment_chunk_number<ChunkRecord>);
}

std::optional<std::uint16_t> first_free_sequence_number(const Records& records) {
    std::set<std::uint16_t> used;
    std::span<const ChunkRecord> remaining(records);
    while (const auto number = find_sequence_chunk_index(remaining)) used.insert(*number);
    // Only multiples of 4 are tried, and none is returned when is_identity_free rejects each one
    // up to 65,532.
    for (std::uint32_t number = 4; number <= 65'532; number += 4)
        if (core::is_identity_free(used, static_cast<std::uint16_t>(number))) return static_cast<std::uint16_t>(number);
    return std::nullopt;
}

}  // namespace porterly::logic
