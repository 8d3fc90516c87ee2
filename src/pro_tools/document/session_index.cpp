/*
 * Reads and writes the session index payload as a flat sequence of little-endian fields: a u32
 * entry count, then for each entry a u32 count of 11-byte records and a u32 count of pointer
 * groups. IndexCursor moves through the payload one fixed-width field at a time, so any read past
 * the end becomes an error returned through TRY. read_session_index accepts only the group layout
 * that emit_session_index writes, and requires the payload to end exactly after the last entry, so
 * reading emitted bytes gives back equal entries.
 */
#include "pro_tools/document/session_index.h"

#include <limits>

#include "core/errors/refusals.h"

namespace porterly::pro_tools {

namespace {

// Passed to every refusal in this file, so each message names the item being read or written.
constexpr std::string_view index_item = "new session index";

// Reads little-endian fields in order; every read is bounded by the payload.
class IndexCursor {
public:
    explicit IndexCursor(ByteView bytes) : bytes_(bytes) {}
    // A failed decode returns before the position moves, and a successful one advances by exactly
    // `width` bytes.
    core::Result<std::uint64_t> read(unsigned width) {
        const std::uint64_t value = TRY(decode_session_field(bytes_, position_, width));
        position_ += width;
        return value;
    }
    // True only when every payload byte has been consumed; the reader uses this to refuse trailing
    // data.
    bool at_end() const { return position_ == bytes_.size(); }

private:
    ByteView bytes_;
    std::uint64_t position_ = 0;
};

// Writes the low `width` bytes of `value`, least significant first, and drops higher bytes, so
// callers check the range beforehand. For example, value 0x0102 at width 2 appends 02 then 01.
void put(Bytes& out, std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

core::Result<std::vector<IndexEntry>> read_session_index(ByteView payload) {
    IndexCursor cursor(payload);
    // Counts come from the data, but vectors grow only as fields are actually read, so a huge
    // count over a short payload fails at the first out-of-range read.
    const std::uint64_t entry_count = TRY(cursor.read(4));
    std::vector<IndexEntry> entries;
    for (std::uint64_t e = 0; e < entry_count; ++e) {
        IndexEntry entry;
        const std::uint64_t record_count = TRY(cursor.read(4));
        for (std::uint64_t r = 0; r < record_count; ++r) {
            IndexRecord record;
            // Each cast narrows to the same width that was read, so no bits are lost.
            record.content_type = static_cast<std::uint16_t>(TRY(cursor.read(2)));
            record.section = static_cast<std::uint32_t>(TRY(cursor.read(4)));
            record.flag = static_cast<std::uint8_t>(TRY(cursor.read(1)));
            record.value = static_cast<std::uint32_t>(TRY(cursor.read(4)));
            entry.records.push_back(record);
        }
        const std::uint64_t group_count = TRY(cursor.read(4));
        for (std::uint64_t g = 0; g < group_count; ++g) {
            const std::uint64_t marker = TRY(cursor.read(1));
            const std::uint64_t byte_length = TRY(cursor.read(2));
            const std::uint64_t count = TRY(cursor.read(2));
            // Only one group header is accepted: marker 1 and a byte length of exactly four bytes
            // per reference. For example, count 3 needs a byte length of 12.
            if (marker != 1 || byte_length != 4 * count) {
                return std::unexpected(core::refuse_pro_tools_creation(index_item, "Unsupported pointer group layout"));
            }
            std::vector<std::uint32_t> references;
            for (std::uint64_t m = 0; m < count; ++m) {
                references.push_back(static_cast<std::uint32_t>(TRY(cursor.read(4))));
            }
            // The six bytes after the references are read as one field, and that field must be
            // zero.
            if (TRY(cursor.read(6)) != 0) {
                return std::unexpected(
                    core::refuse_pro_tools_creation(index_item, "Unsupported pointer group terminator"));
            }
            entry.groups.push_back(std::move(references));
        }
        entries.push_back(std::move(entry));
    }
    // Refuses any bytes left after the declared entries, which keeps emit and read symmetric.
    if (!cursor.at_end()) {
        return std::unexpected(core::refuse_pro_tools_creation(index_item, "Unaccounted data follows the session index"));
    }
    return entries;
}

core::Result<std::vector<IndexEntry>> read_session_index(const SessionDocument& document) {
    // Parses only the payload range of the section found by unique_section for session_index_type.
    const SessionSection index = TRY(unique_section(document.sections, session_index_type));
    return read_session_index(session_bytes_range(document.image, index));
}

core::Result<Bytes> emit_session_index(const std::vector<IndexEntry>& entries) {
    constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint64_t u16_max = std::numeric_limits<std::uint16_t>::max();
    // Guards each count stored in four bytes, for entries, records and groups alike.
    const auto count_fits = [&](std::size_t count) -> core::Status {
        if (count <= u32_max) return core::ok();
        return std::unexpected(core::refuse_pro_tools_creation(index_item, "Section count exceeds the native range"));
    };
    Bytes out;
    TRY(count_fits(entries.size()));
    put(out, entries.size(), 4);
    for (const IndexEntry& entry : entries) {
        TRY(count_fits(entry.records.size()));
        put(out, entry.records.size(), 4);
        for (const IndexRecord& record : entry.records) {
            put(out, record.content_type, 2);
            put(out, record.section, 4);
            put(out, record.flag, 1);
            put(out, record.value, 4);
        }
        TRY(count_fits(entry.groups.size()));
        put(out, entry.groups.size(), 4);
        for (const auto& group : entry.groups) {
            // A group's byte length is stored in two bytes, so a group holds at most 16383
            // references (16383 × 4 = 65532). Its reference count, which is smaller, then also
            // fits in two bytes.
            if (group.size() * 4 > u16_max) {
                return std::unexpected(core::refuse_pro_tools_creation(index_item, "Pointer group exceeds the native range"));
            }
            // Writes marker, byte length, count, references and a six-byte zero terminator,
            // matching what the reader checks.
            put(out, 1, 1);
            put(out, group.size() * 4, 2);
            put(out, group.size(), 2);
            for (const std::uint32_t reference : group) put(out, reference, 4);
            put(out, 0, 6);
        }
    }
    return out;
}

}  // namespace porterly::pro_tools
