/*
 * Adds one track to a native document by copying the records of an existing template track.
 * add_track_rows finds the template's environment object, its channel, its two 58-byte rows, the
 * sequence table after them and its three-record empty automation sequence, then builds each copy
 * with fresh numbers and ids. Existing records are edited in place first: the binding table, each
 * row list's storage count and every object the new track shifts along. The copies are inserted
 * only at the end, so every position found earlier stays valid, and renumber_rows then re-indexes
 * the rows.
 */
#include "logic/writer/track_rows.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "core/errors/refusals.h"
#include "logic/writer/native_fields.h"
#include "logic/writer/native_identity.h"
#include "logic/writer/record_lookups.h"

namespace porterly::logic {

namespace {

// Body size of a full channel record; both the template lookup and the index shift accept only
// this size.
constexpr std::size_t channel_body_size = 201;
constexpr std::size_t row_body_size = 58;
constexpr std::size_t binding_size = 80;
constexpr std::size_t end_record_size = 16;
// A channel label is 16 zero-padded bytes starting at byte 60 of the channel body.
constexpr std::size_t label_offset = 60;
constexpr std::size_t label_size = 16;
constexpr std::uint64_t environment_name_offset = 158;

// State shared by the helpers. new_channel fills channel_index, channel_type and type_word, and
// bind_automation fills moved_sequences; shift_later_objects reads all of these afterwards, so
// both of those helpers must run before it.
struct Clone {
    std::string_view name;
    std::uint32_t track = 0;          // c
    std::uint32_t channel_id = 0;     // V
    std::uint16_t channel_type = 0;
    std::uint32_t channel_index = 0;  // i, of the template channel
    std::string_view type_word;
    NativeIdentity identity{};
    std::set<std::uint32_t> moved_sequences;  // automation sequences whose order moved up
};

// Sets `set` and clears `clear` in the byte at `offset`.
core::Status change_bits(ByteBuffer& body, std::uint64_t offset, std::uint32_t set, std::uint32_t clear) {
    const std::uint32_t byte = TRY(read_native_field(body, offset, 1));
    // The final mask keeps the result in one byte, since ~clear has all its high bits set.
    // Example: byte 0x61 with clear 0x20 gives 0x41.
    return write_native_int(body, offset, (byte | set) & ~clear & 0xFFu, 1);
}

core::Status add_to_u16(ByteBuffer& body, std::uint64_t offset, std::uint32_t amount) {
    const std::uint32_t value = TRY(read_native_field(body, offset, 2));
    return write_native_int(body, offset, value + amount, 2);
}

core::Problem refuse(const Clone& clone, std::string_view message) {
    return core::refuse_logic_creation(clone.name, message);
}

core::Status write_label(const Clone& clone, ByteBuffer& body, std::uint32_t label_number) {
    const std::string label = " " + std::string(clone.type_word) + " " + std::to_string(label_number);
    if (label.size() > label_size) return std::unexpected(refuse(clone, "Native channel label capacity exceeded"));
    if (body.size() < label_offset + label_size) return std::unexpected(refuse(clone, "The native field is incomplete"));
    // The whole field is zeroed first, so no bytes of a longer old label remain after the new one.
    std::fill_n(body.begin() + label_offset, label_size, 0);
    std::copy(label.begin(), label.end(), body.begin() + label_offset);
    return {};
}

core::Result<ChunkRecord> new_environment_object(const Clone& clone, const ChunkRecord& source) {
    ChunkRecord object = source;
    // Record numbers are 16-bit, which is why add_track_rows refuses track numbers from 65,536 up.
    set_record_number(object, static_cast<std::uint16_t>(clone.track));
    TRY(write_native_int(object.body, 16, clone.track, 4));
    const std::uint64_t after_name = TRY(write_native_name(object, environment_name_offset, clone.name));
    if (clone.channel_id == 0xFFFF'FFFFu) return std::unexpected(refuse(clone, "Channel identity capacity exceeded"));
    TRY(write_native_int(object.body, after_name, clone.channel_id + 1, 2));
    TRY(change_bits(object.body, 45, 1, 0));
    TRY(write_native_int(object.body, 80, 0, 1));
    // The last 16 bytes of the object carry the new track's identity; add_track_rows reads the
    // template's identity from the same place.
    std::copy(clone.identity.begin(), clone.identity.end(), object.body.end() - 16);
    return object;
}

core::Result<ChunkRecord> new_channel(Clone& clone, const ChunkRecord& source) {
    ChunkRecord channel = source;
    set_record_id(channel, clone.channel_id);
    // The template's index is kept in the Clone so shift_later_objects can move up the channels of
    // the same type that follow it.
    clone.channel_index = TRY(read_native_field(channel.body, 6, 2));
    TRY(write_native_int(channel.body, 6, clone.channel_index + 1, 2));
    TRY(write_native_int(channel.body, 128, clone.channel_index + 1, 2));
    clone.channel_type = static_cast<std::uint16_t>(TRY(read_native_field(channel.body, 4, 2)));
    if (clone.channel_type == 64) clone.type_word = "Audio";
    else if (clone.channel_type == 67) clone.type_word = "Inst";
    else return std::unexpected(refuse(clone, "This channel type has no qualified creation profile"));
    // The label number is the template index + 2. Example: a template at index 2 makes the copy
    // index 3, labelled with 4.
    TRY(write_label(clone, channel.body, clone.channel_index + 2));
    // For a 201-byte body, 48 bytes before the end is offset 153, which is where add_track_rows
    // looks for a channel's identity.
    std::copy(clone.identity.begin(), clone.identity.end(), channel.body.end() - 48);
    return channel;
}

// Adds one row of storage to the list that holds `row`; returns nothing or the problem.
core::Status grow_track_list(const Clone& clone, Records& records, std::size_t row) {
    // The list runs from the nearest MSeq before the row to the first empty-bodied Trak after it;
    // only the non-empty Trak records between them count as rows.
    const auto header = find_record_before(records, row, "MSeq");
    if (!header) return std::unexpected(refuse(clone, "The track list has no sequence header"));
    const auto marker =
        find_record(records, row, "Trak", [](const ChunkRecord& record) { return record.body.empty(); });
    if (!marker) return std::unexpected(refuse(clone, "The track list has no closing marker"));
    std::uint64_t rows = 0;
    for (std::size_t i = *header + 1; i < *marker; ++i)
        if (record_has_tag(records[i], "Trak") && !records[i].body.empty()) ++rows;
    if (rows > 0xFFFF'FFFFu)
        return std::unexpected(core::with_detail(
            refuse(clone, "This project has more tracks than Porterly can carry over"), "track row count overflow"));
    ByteBuffer& body = records[*header].body;
    // Storage must be a whole multiple of the row count, and one row's share is added. Example:
    // 600 for 3 rows becomes 800. The rows are counted before the new row is inserted, so this
    // must run before insertion.
    const std::uint64_t storage_at = TRY(name_field_end(body, 16)) + 10;
    const std::uint32_t storage = TRY(read_native_field(body, storage_at, 4));
    if (rows == 0 || storage % rows != 0)
        return std::unexpected(refuse(clone, "Native track row storage count is inconsistent"));
    const std::uint64_t grown = std::uint64_t{storage} + storage / rows;
    if (grown > 0xFFFF'FFFFu) return std::unexpected(refuse(clone, "Native track row storage capacity exceeded"));
    return write_native_int(body, storage_at, static_cast<std::uint32_t>(grown), 4);
}

core::Result<ChunkRecord> new_row(const Clone& clone, const ChunkRecord& source, std::uint32_t row_index) {
    ChunkRecord row = source;
    TRY(write_native_int(row.body, 8, clone.track, 4));
    // Row 0 gets 1 and row 1 gets 0x140001 in the first word, whatever the template held there.
    TRY(write_native_int(row.body, 0, row_index == 0 ? 1u : 0x140001u, 4));
    TRY(change_bits(row.body, 40, 0, 0x20));
    TRY(change_bits(row.body, 43, 0, 0x40));
    // The two rows take identities derived from different strings, built from the name plus
    // "/row/" and the row index.
    const std::string row_name = std::string(clone.name) + "/row/" + std::to_string(row_index);
    const NativeIdentity identity = native_identity(row_name, clone.track);
    std::copy(identity.begin(), identity.end(), row.body.begin() + 24);
    return row;
}

// Moves later automation tracks one order up and adds the new track's binding record.
core::Status bind_automation(Clone& clone, ByteBuffer& table, const ByteBuffer& binding, std::uint32_t order,
                             std::uint32_t sequence) {
    // Steps over the 80-byte bindings and stops before the 16-byte end record. Example: with the
    // template at order 2 and others at 3 and 4, those become 4 and 5, and the new binding takes
    // 3.
    for (std::size_t at = 0; at + end_record_size < table.size(); at += binding_size) {
        const std::uint32_t other = TRY(read_native_field(table, at + 20, 1));
        if (other <= order) continue;
        // The order is a single byte, so a binding already at 255 cannot move up.
        if (other == 255) return std::unexpected(refuse(clone, "Native track order exceeds its field capacity"));
        TRY(write_native_int(table, at + 20, other + 1, 1));
        // The moved binding's sequence number is recorded so shift_later_objects can update that
        // sequence's own order field.
        clone.moved_sequences.insert(TRY(read_native_field(table, at + 32, 4)));
    }
    ByteBuffer added = binding;
    TRY(write_native_int(added, 16, clone.track, 4));
    TRY(write_native_int(added, 20, order + 1, 1));
    TRY(write_native_int(added, 32, sequence, 4));
    table.insert(table.end() - end_record_size, added.begin(), added.end());
    return {};
}

// Shifts what the new channel, track and automation sequence push along.
core::Status shift_later_objects(const Clone& clone, Records& records, std::uint16_t automation_number) {
    // This runs before the copies are inserted, so only existing records are shifted; the copies
    // already carry their final values.
    for (ChunkRecord& record : records) {
        if (record_has_tag(record, "AuCO") || record_has_tag(record, "AuSe")) {
            const std::uint32_t id = TRY(read_record_id(record));
            // Every existing id from the new channel id up moves by one, which frees that id;
            // 0xFFFFFFFF is left alone.
            if (id >= clone.channel_id && id != 0xFFFF'FFFFu) set_record_id(record, id + 1);
            if (!record_has_tag(record, "AuCO") || record.body.size() < channel_body_size) continue;
            const std::uint32_t index = TRY(read_native_field(record.body, 6, 2));
            const std::uint32_t type = TRY(read_native_field(record.body, 4, 2));
            // Only channels of the copy's type whose index is at or above the copy's index move
            // up, and each one is relabelled to match its new index.
            if (type != clone.channel_type || index < clone.channel_index + 1) continue;
            TRY(write_native_int(record.body, 6, index + 1, 2));
            TRY(write_native_int(record.body, 128, index + 1, 2));
            TRY(write_label(clone, record.body, index + 2));
        } else if (record_has_tag(record, "Envi") && record.body.size() > 462) {
            const std::uint64_t at = TRY(name_field_end(record.body, environment_name_offset));
            const std::uint32_t channel = TRY(read_native_field(record.body, at, 2));
            if (channel > clone.channel_id) TRY(write_native_int(record.body, at, channel + 1, 2));
        } else if (record_has_tag(record, "AuCn") && record.body.size() >= 132 && record.body.size() % 4 == 0) {
            // The 16-bit fields at 26 and 34 each grow by one, and a 4-byte entry 1,0,0,0 is
            // appended.
            TRY(add_to_u16(record.body, 26, 1));
            TRY(add_to_u16(record.body, 34, 1));
            record.body.insert(record.body.end(), {1, 0, 0, 0});
        } else if (record_has_tag(record, "MSeq") && clone.moved_sequences.contains(record_number(record))) {
            const std::uint64_t at = TRY(name_field_end(record.body, 16)) + 212;
            // The field holds a complement of the order (add_track_rows writes ~order), so
            // subtracting one raises the order by one. Example: ~2 is 0xFFFD, and 0xFFFC is ~3.
            const std::uint32_t complement = TRY(read_native_field(record.body, at, 2));
            if (complement == 0x8000) return std::unexpected(refuse(clone, "Automation track order capacity exceeded"));
            TRY(write_native_int(record.body, at, complement - 1, 2));
        } else if (record_has_tag(record, "Song")) {
            TRY(register_track_identity(record, clone.track, clone.identity));
            TRY(register_sequence_identity(record, automation_number, native_identity(clone.name, automation_number)));
        }
    }
    return {};
}

void renumber_rows(Records& records) {
    // A Trak with an empty body closes a row list and restarts the count, so each list is indexed
    // from 0 in record order.
    std::uint32_t index = 0;
    for (ChunkRecord& record : records) {
        if (!record_has_tag(record, "Trak")) continue;
        if (record.body.empty()) {
            index = 0;
            continue;
        }
        set_record_row_index(record, index++);
    }
}

}  // namespace

core::Result<std::uint32_t> add_track_rows(NativeDocument& document, std::uint32_t template_track,
                                           std::string_view name) {
    Records& records = document.records;
    Clone clone;
    clone.name = name;

    const auto environment = find_environment_object(records, template_track);
    if (!environment) return std::unexpected(refuse(clone, "The native instrument track profile is missing"));
    const ByteBuffer& object_body = records[*environment].body;
    // The template's identity is the last 16 bytes of its environment object; a shorter body
    // yields fewer bytes, and the channel lookup below then finds nothing.
    const ByteBuffer channel_identity(object_body.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(16, object_body.size())),
                                 object_body.end());
    // The channel is the first 201-byte AuCO whose bytes from offset 153 equal that identity.
    const auto channel = find_record(records, 0, "AuCO", [&](const ChunkRecord& record) {
        return record.body.size() == channel_body_size && channel_identity.size() == 16 &&
               std::equal(channel_identity.begin(), channel_identity.end(), record.body.begin() + 153);
    });
    if (!channel) return std::unexpected(refuse(clone, "The native instrument channel binding is missing"));
    const std::uint32_t template_channel_id = TRY(read_record_id(records[*channel]));
    if (template_channel_id == 0xFFFF'FFFFu) return std::unexpected(refuse(clone, "Channel identity capacity exceeded"));
    // The new channel takes the id right after the template's; shift_later_objects moves the
    // existing holders of that id and above.
    clone.channel_id = template_channel_id + 1;
    const std::uint32_t largest_track = TRY(largest_environment_number(records));
    if (largest_track > 0xFFFF'FFFBu) return std::unexpected(refuse(clone, "Track identity capacity exceeded"));
    // Track numbers step 4 past the largest existing one, so 12 gives 16. The check above keeps
    // the + 4 from wrapping.
    clone.track = largest_track + 4;
    clone.identity = native_identity(name, clone.track);
    if (clone.track >= 65'536) return std::unexpected(refuse(clone, "Native track identity capacity exceeded"));

    const ChunkRecord object = TRY(new_environment_object(clone, records[*environment]));
    const ChunkRecord channel_copy = TRY(new_channel(clone, records[*channel]));

    std::vector<std::size_t> rows;
    // Exactly two 58-byte rows must name the template track at byte 8; the first one found becomes
    // row 0 and the second row 1.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (record_has_tag(records[i], "Trak") && records[i].body.size() == row_body_size &&
            body_u32(records[i], 8) == template_track)
            rows.push_back(i);
    if (rows.size() != 2) return std::unexpected(refuse(clone, "Expected distinct arrange and mixer rows for the new track"));

    // The sequence table is the first EvSq after the second row, and it must share that row's
    // record number.
    const auto table_at = find_record(records, rows[1] + 1, "EvSq");
    if (!table_at) return std::unexpected(refuse(clone, "Native track sequence table is missing"));
    ByteBuffer& table = records[*table_at].body;
    if (record_number(records[*table_at]) != record_number(records[rows[1]]))
        return std::unexpected(refuse(clone, "Native mixer sequence table is not bound to its rows"));
    // The table must be whole 80-byte bindings plus one 16-byte end record: 16, 96, 176 bytes and
    // so on.
    if (table.size() < end_record_size || (table.size() - end_record_size) % binding_size != 0)
        return std::unexpected(refuse(clone, "Native track sequence table has an unsupported shape"));

    std::optional<std::size_t> binding_at;
    for (std::size_t at = 0; at + end_record_size < table.size() && !binding_at; at += binding_size)
        if (body_u32(records[*table_at], at + 16) == template_track) binding_at = at;
    if (!binding_at) return std::unexpected(refuse(clone, "The track has no automation sequence binding"));
    const ByteBuffer binding(table.begin() + static_cast<std::ptrdiff_t>(*binding_at),
                        table.begin() + static_cast<std::ptrdiff_t>(*binding_at + binding_size));
    const std::uint32_t order = binding[20];
    const std::uint32_t sequence = TRY(read_native_field(binding, 32, 4));

    const auto automation = find_record(records, 0, "MSeq", [&](const ChunkRecord& record) {
        return record_number(record) == sequence;
    });
    if (!automation) return std::unexpected(refuse(clone, "The track automation sequence is missing"));
    if (*automation + 2 >= records.size()) return std::unexpected(refuse(clone, "The automation records are incomplete"));
    // Only an empty automation is copied: the MSeq must be followed by an empty Trak and a bare
    // 16-byte EvSq, and these three records are cloned.
    if (!record_has_tag(records[*automation + 1], "Trak") || !records[*automation + 1].body.empty() ||
        !record_has_tag(records[*automation + 2], "EvSq") || records[*automation + 2].body.size() != end_record_size)
        return std::unexpected(refuse(clone, "The new-track profile must contain empty automation"));
    std::vector<ChunkRecord> automation_copy(records.begin() + static_cast<std::ptrdiff_t>(*automation),
                                             records.begin() + static_cast<std::ptrdiff_t>(*automation + 3));
    // Two numbers are chosen: the first free sequence number for the records, and the largest
    // sequence id plus one for the id written inside them.
    const auto automation_number = first_free_sequence_number(records);
    if (!automation_number) return std::unexpected(refuse(clone, "Native sequence identity capacity exceeded"));
    const std::uint32_t largest_sequence = TRY(largest_sequence_id(records));
    if (largest_sequence == 0xFFFF'FFFFu) return std::unexpected(refuse(clone, "Native sequence identity capacity exceeded"));
    const std::uint32_t sequence_id = largest_sequence + 1;
    for (ChunkRecord& record : automation_copy) set_record_number(record, *automation_number);
    TRY(write_native_int(automation_copy[0].body, 8, sequence_id, 4));
    const std::uint64_t after_name = TRY(name_field_end(automation_copy[0].body, 16));
    TRY(write_native_int(automation_copy[0].body, after_name + 204, clone.track, 2));
    // Writes the complement of the template's order, masked to 16 bits, so order 2 is written as
    // 0xFFFD.
    TRY(write_native_int(automation_copy[0].body, after_name + 212, ~order & 0xFFFFu, 2));
    set_record_id(automation_copy[2], sequence_id);

    // Must run before shift_later_objects, which reads the moved sequences collected here.
    TRY(bind_automation(clone, table, binding, order, *automation_number));

    std::vector<std::pair<std::size_t, std::vector<ChunkRecord>>> queued;
    for (std::uint32_t row_index = 0; row_index < 2; ++row_index) {
        TRY(grow_track_list(clone, records, rows[row_index]));
        ChunkRecord row = TRY(new_row(clone, records[rows[row_index]], row_index));
        // Each copy is queued with the index of the record it should follow, taken before any
        // insertion.
        queued.push_back({rows[row_index], {std::move(row)}});
    }
    queued.push_back({*channel, {channel_copy}});
    queued.push_back({*environment, {object}});
    queued.push_back({*automation + 2, std::move(automation_copy)});

    TRY(shift_later_objects(clone, records, *automation_number));

    // Inserting at the highest anchor first leaves every lower anchor pointing at the same record;
    // stable_sort keeps equal anchors in the order they were queued.
    std::stable_sort(queued.begin(), queued.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [after, group] : queued)
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(after + 1), group.begin(), group.end());
    renumber_rows(records);
    return clone.track;
}

}  // namespace porterly::logic
