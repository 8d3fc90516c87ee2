#include "logic/writer/record_lookups.h"

#include <set>

#include "core/text/small_ops.h"
#include "logic/writer/native_fields.h"

namespace porterly::logic {

std::optional<std::size_t> find_record(const Records& records, std::size_t from, std::string_view tag,
                                       const std::function<bool(const ChunkRecord&)>& test) {
    for (std::size_t i = from; i < records.size(); ++i)
        if (has_tag(records[i], tag) && (!test || test(records[i]))) return i;
    return std::nullopt;
}

std::optional<std::size_t> find_record_before(const Records& records, std::size_t before, std::string_view tag) {
    for (std::size_t i = std::min(before, records.size()); i > 0; --i)
        if (has_tag(records[i - 1], tag)) return i - 1;
    return std::nullopt;
}

std::optional<std::uint32_t> body_u32(const ChunkRecord& record, std::size_t offset) {
    const auto value = read_native_field(record.body, offset, 4);
    if (!value) return std::nullopt;
    return *value;
}

std::optional<std::size_t> find_track_chunk_by_number(const Records& records, std::uint32_t track) {
    return find_record(records, 0, "Trak", [track](const ChunkRecord& record) {
        return record.body.size() == 58 && body_u32(record, 8) == track;
    });
}

std::optional<std::size_t> find_environment_object(const Records& records, std::uint32_t track) {
    return find_record(records, 0, "Envi", [track](const ChunkRecord& record) { return body_u32(record, 16) == track; });
}

namespace {

core::Result<std::uint32_t> largest_field(const Records& records, std::string_view tag, std::uint64_t offset) {
    std::uint32_t largest = 0;
    for (const ChunkRecord& record : records)
        if (has_tag(record, tag)) largest = std::max(largest, TRY(read_native_field(record.body, offset, 4)));
    return largest;
}

}  // namespace

core::Result<std::uint32_t> largest_sequence_id(const Records& records) { return largest_field(records, "MSeq", 8); }

core::Result<std::uint32_t> largest_environment_number(const Records& records) {
    return largest_field(records, "Envi", 16);
}

std::optional<std::uint16_t> first_free_sequence_number(const Records& records) {
    std::set<std::uint16_t> used;
    for (const ChunkRecord& record : records)
        if (has_tag(record, "MSeq")) used.insert(record_number(record));
    for (std::uint32_t number = 4; number <= 65'532; number += 4)
        if (core::is_identity_free(used, static_cast<std::uint16_t>(number))) return static_cast<std::uint16_t>(number);
    return std::nullopt;
}

}  // namespace porterly::logic
