/*
 * Edits the records of a native document in place. The arrangement owner's rows between it and its
 * closing marker can be replaced, along with their storage size. A track's event body can be
 * replaced while its final 16-byte end record is kept. A new alternative record can be cut from a
 * source record. Records are found by tag and number, and each refusal names the track or owner
 * number involved.
 */
#include "logic/writer/arrangement_operations.h"

#include <algorithm>
#include <string>

#include "core/errors/refusals.h"
#include "logic/writer/native_fields.h"
#include "logic/writer/record_lookups.h"

namespace porterly::logic {

namespace {

constexpr std::uint16_t arrangement_owner_number = 12;
constexpr std::size_t end_record_size = 16;
constexpr std::string_view alternatives_name = "Track Alternatives";

core::Problem refuse(std::uint64_t item, std::string_view message) {
    return core::refuse_logic_creation(std::to_string(item), message);
}

// "Track Alternatives" has 18 characters starting at byte 18, so 36 bytes is the smallest body
// that can hold it.
bool holds_alternatives_name(const ChunkRecord& record) {
    return record.body.size() >= 36 &&
           std::equal(alternatives_name.begin(), alternatives_name.end(), record.body.begin() + 18);
}

}  // namespace

core::Status replace_arrangement_rows(NativeDocument& document, std::span<const ChunkRecord> rows) {
    Records& records = document.records;
    const auto owner = find_record(records, 0, "MSeq", [](const ChunkRecord& record) {
        return record_number(record) == arrangement_owner_number;
    });
    if (!owner) return std::unexpected(refuse(arrangement_owner_number, "The native arrangement owner is missing"));
    // The closing marker is the first "Trak" with an empty body after the owner.
    const auto marker =
        find_record(records, *owner + 1, "Trak", [](const ChunkRecord& record) { return record.body.empty(); });
    if (!marker) return std::unexpected(refuse(arrangement_owner_number, "The native track list has no closing marker"));
    // The row storage field sits 10 bytes past the end of the owner's name field, which starts at
    // 16.
    const std::uint64_t storage_at = TRY(name_field_end(records[*owner].body, 16)) + 10;
    const std::uint32_t count = TRY(check_record_count(rows.size()));
    // Each row takes 60 bytes, so 3 rows write 180.
    if (std::uint64_t{count} * 60 > 0xFFFF'FFFFu)
        return std::unexpected(refuse(arrangement_owner_number, "Track row size overflow"));
    // Every check and lookup comes before this first write, so a refusal leaves the records
    // unchanged.
    TRY(write_native_int(records[*owner].body, storage_at, count * 60, 4));
    // Erases the range [owner+1, marker), which keeps the marker, and the new rows are then placed
    // where the old ones began.
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(*owner + 1),
                  records.begin() + static_cast<std::ptrdiff_t>(*marker));
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(*owner + 1), rows.begin(), rows.end());
    return {};
}

core::Status replace_track_events(std::vector<ChunkRecord>& records, std::uint16_t track,
                                  std::span<const std::uint8_t> events) {
    std::optional<std::size_t> owner;
    // Looks first for this track's row whose 32-bit word at 8 is 88 and takes the nearest "MSeq"
    // before it. Failing that, it takes the "MSeq" with this number that holds the alternatives
    // name.
    const auto row = find_record(records, 0, "Trak", [track](const ChunkRecord& record) {
        return record_number(record) == track && !record.body.empty() && body_u32(record, 8) == 88;
    });
    if (row) {
        owner = find_record_before(records, *row, "MSeq");
    } else {
        owner = find_record(records, 0, "MSeq", [track](const ChunkRecord& record) {
            return record_number(record) == track && holds_alternatives_name(record);
        });
    }
    if (!owner) return std::unexpected(refuse(track, "The native arrangement track owner is missing"));
    const auto event_record = find_record(records, *owner + 1, "EvSq");
    if (!event_record) return std::unexpected(refuse(track, "The native arrangement event owner is missing"));
    ByteBuffer& body = records[*event_record].body;
    if (body.size() < end_record_size)
        return std::unexpected(refuse(track, "The native arrangement event owner is missing"));
    ByteBuffer replaced(events.begin(), events.end());
    // Keeps the last 16 bytes of the old body; 40 event bytes over a 100-byte body give 56.
    replaced.insert(replaced.end(), body.end() - end_record_size, body.end());
    body = std::move(replaced);
    return {};
}

core::Result<ChunkRecord> make_alternative_record(const ChunkRecord& source, std::uint16_t number,
                                                  std::string_view name) {
    // The name may not contain a zero byte because a single zero is appended as its terminator.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::unexpected(core::refuse_logic_creation(name, "An alternative needs a name"));
    ChunkRecord record = source;
    set_record_number(record, number);
    // Bodies longer than 98 bytes are cut to 98 before the name is added, and shorter ones keep
    // their length. A 98-byte prefix plus name "B" gives 100, which is written at both 0 and 20.
    if (record.body.size() >= 98) record.body.resize(98);
    record.body.insert(record.body.end(), name.begin(), name.end());
    record.body.push_back(0);
    const std::uint32_t length = TRY(check_record_count(record.body.size()));
    TRY(write_native_int(record.body, 0, length, 4));
    TRY(write_native_int(record.body, 20, length, 4));
    return record;
}

}  // namespace porterly::logic
