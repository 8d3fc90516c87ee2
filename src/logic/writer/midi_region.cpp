/*
 * Adds one MIDI region with a track's notes to a native document, built from records of the
 * embedded region template. That template gives a placement, the first 80 bytes of a 96-byte
 * "EvSq" that starts with 0x20, plus the "MSeq", "Trak" and "EvSq" records of the region it names.
 * write_midi_region gives the copies the first free sequence number and the largest sequence id
 * plus one, writes the track's name, length and number, and builds note events. It checks the song
 * end marker before changing anything. It then adds the placement to the track's arrangement, sets
 * flags on the track row, registers the identity in the "Song" record and appends the three
 * records.
 */
#include "logic/writer/midi_region.h"

#include <algorithm>
#include <string>

#include "core/bytes/byte_order.h"
#include "core/errors/refusals.h"
#include "core/model/sort_orders.h"
#include "logic/templates/embedded_templates.h"
#include "logic/writer/native_fields.h"
#include "logic/writer/native_identity.h"
#include "logic/writer/record_lookups.h"
#include "logic/writer/timing_profile.h"

namespace porterly::logic {

namespace {

constexpr std::size_t placement_size = 80;
constexpr std::size_t end_record_size = 16;

core::Problem refuse_region(std::string_view message) { return core::refuse_logic_creation("region profile", message); }

// The region template's placement record and the three records of the region it names.
struct RegionTemplate {
    ByteBuffer placement;
    ChunkRecord sequence;
    ChunkRecord row;
    ChunkRecord events;
};

core::Result<RegionTemplate> read_region_template() {
    const NativeDocument document = TRY(parse_template_document(region_project_template()));
    const Records& records = document.records;
    // The placement has to be followed by a 16-byte end record, which fixes the body at exactly 96
    // bytes.
    const auto witness = find_record(records, 0, "EvSq", [](const ChunkRecord& record) {
        return record.body.size() == placement_size + end_record_size && record.body[0] == 0x20;
    });
    if (!witness) return std::unexpected(refuse_region("Native placement witness is missing"));
    // The word at 32 holds the record number of the region's "MSeq"; the placement written later
    // uses the same offset.
    const std::uint32_t number = TRY(read_native_field(records[*witness].body, 32, 4));
    const auto sequence = find_record(records, 0, "MSeq", [number](const ChunkRecord& record) {
        return record_number(record) == number;
    });
    if (!sequence)
        return std::unexpected(core::with_detail(
            refuse_region("This project's regions could not be matched to the original"),
            "native region witness is missing"));
    // The row and events must sit right after the sequence, so two more records are needed.
    if (*sequence + 2 >= records.size()) return std::unexpected(refuse_region("Native region records are incomplete"));
    const ChunkRecord& row = records[*sequence + 1];
    const ChunkRecord& events = records[*sequence + 2];
    if (!record_has_tag(row, "Trak") || !record_has_tag(events, "EvSq") || events.body.size() < 48)
        return std::unexpected(refuse_region("Native region sequence shape changed"));
    const ByteBuffer& witness_body = records[*witness].body;
    return RegionTemplate{ByteBuffer(witness_body.begin(), witness_body.begin() + placement_size),
                          records[*sequence], row, events};
}

// Takes the line by value and returns the changed copy.
std::array<std::uint8_t, 16> put_u32(std::array<std::uint8_t, 16> line, std::size_t at, std::uint32_t value) {
    core::store(std::span(line), at, value, core::Endian::little);
    return line;
}

struct RegionEvents {
    ByteBuffer bytes;
    std::uint32_t length = 0;  // the largest note end, in Logic ticks
};

core::Result<RegionEvents> note_events(const core::SessionTrack& track, std::uint32_t ticks_per_quarter,
                                       std::uint32_t base) {
    std::vector<core::NoteItem> notes = track.notes;
    // A stable sort keeps notes that compare equal in their original order.
    std::stable_sort(notes.begin(), notes.end(), core::note_order);
    RegionEvents events;
    for (const core::NoteItem& note : notes) {
        // Valid notes have channel 1 to 16, key 0 to 127, velocity 1 to 127 and a nonzero length.
        if (note.channel < 1 || note.channel > 16 || note.key > 127 || note.velocity < 1 || note.velocity > 127 ||
            note.length == 0)
            return std::unexpected(
                core::refuse_logic_creation(track.name, "A note in this project has a value Porterly cannot use"));
        const std::uint32_t start = TRY(to_logic_ticks(ticks_per_quarter, track.name, note.start));
        const std::uint32_t length = TRY(to_logic_ticks(ticks_per_quarter, track.name, note.length));
        if (std::uint64_t{start} + length > 0xFFFF'FFFFu)
            return std::unexpected(core::refuse_logic_creation(track.name, "Note end exceeds Logic's time range"));
        // The region length is measured from the region start, so the base is not included.
        events.length = std::max(events.length, start + length);
        if (std::uint64_t{base} + start > 0xFFFF'FFFFu)
            return std::unexpected(core::refuse_logic_creation(track.name, "Note position exceeds Logic's time range"));
        std::array<std::uint8_t, 16> head{};
        // The note-on status byte carries the zero-based channel, so channel 10 gives 0x99.
        // Velocity sits at 11, key at 12, byte 15 is 1, and the position, base plus start, is the
        // 32-bit word at 4.
        head[0] = static_cast<std::uint8_t>(0x90 | (note.channel - 1));
        head[11] = note.velocity;
        head[12] = note.key;
        head[15] = 1;
        append_event_record(events.bytes, put_u32(head, 4, base + start));
        // Every note is followed by a second 16-byte record with 0x89 at byte 7 and the note
        // length at 12.
        std::array<std::uint8_t, 16> duration{};
        duration[7] = 0x89;
        append_event_record(events.bytes, put_u32(duration, 12, length));
    }
    return events;
}

core::Status check_song_end(const Records& records, const core::SessionTrack& track, std::size_t row,
                            std::uint32_t region_length) {
    const auto marker = find_record_before(records, row, "MSeq");
    if (!marker)
        return std::unexpected(
            core::refuse_logic_creation(track.name, "The arrangement's end-marker record is missing"));
    // The song end is the 32-bit word 60 bytes past the end of the name field of the "MSeq" before
    // the row.
    const std::uint64_t end_at = TRY(name_field_end(records[*marker].body, 16)) + 60;
    const std::uint32_t song_end = TRY(read_native_field(records[*marker].body, end_at, 4));
    // A song end at tick 1000 with a note ending at 1200 fails, and the refusal gives both ticks.
    if (song_end >= region_length) return {};
    return std::unexpected(core::with_detail(
        core::refuse("create native Logic project", track.name,
                     "This song is longer than Porterly can write to Logic yet. Nothing was written, and your "
                     "session is not changed. Convert it in shorter parts",
                     "Convert it in shorter parts, or choose another program to convert to"),
        "The last note ends at tick " + std::to_string(region_length) + ", beyond the new-project end marker at tick " +
            std::to_string(song_end)));
}

}  // namespace

core::Status write_midi_region(NativeDocument& document, const core::SessionTrack& track,
                               std::uint32_t ticks_per_quarter, std::uint32_t track_number, std::uint8_t position,
                               std::size_t row) {
    Records& records = document.records;
    RegionTemplate region = TRY(read_region_template());

    // The record number and the sequence id are separate: the id is one more than the largest in
    // use and is refused at the 32-bit maximum.
    const auto number = first_free_sequence_number(records);
    if (!number)
        return std::unexpected(
            core::refuse_logic_creation(track.name, "The project has no free native sequence identities"));
    const std::uint32_t largest_id = TRY(largest_sequence_id(records));
    if (largest_id == 0xFFFF'FFFFu)
        return std::unexpected(core::refuse_logic_creation(track.name, "Native sequence identity capacity exceeded"));
    const std::uint32_t sequence_id = largest_id + 1;

    // The arrangement is the first "EvSq" after the track row, and it must share the row's number.
    const auto arrangement = find_record(records, row + 1, "EvSq");
    if (!arrangement)
        return std::unexpected(
            core::refuse_logic_creation(track.name, "Track arrangement has no sequence terminator"));
    if (record_number(records[*arrangement]) != record_number(records[row]))
        return std::unexpected(core::refuse_logic_creation(track.name, "Track arrangement binding changed"));

    set_record_number(region.sequence, *number);
    TRY(write_native_int(region.sequence.body, 8, sequence_id, 4));
    // Returns the offset just past the written name; the fields below are written relative to it.
    const std::uint64_t after_name = TRY(write_native_name(region.sequence, 16, track.name));

    // The template's word at 4 is added to every note position but not to the durations.
    const std::uint32_t base = TRY(read_native_field(region.events.body, 4, 4));
    const RegionEvents events = TRY(note_events(track, ticks_per_quarter, base));
    TRY(check_song_end(records, track, row, events.length));

    TRY(write_native_int(region.sequence.body, after_name + 4, 0, 4));
    // This is the same offset past the name that check_song_end reads in the arrangement's "MSeq".
    TRY(write_native_int(region.sequence.body, after_name + 60, events.length, 4));
    TRY(write_native_int(region.sequence.body, after_name + 204, track_number, 2));

    set_record_number(region.row, *number);
    set_record_number(region.events, *number);
    set_record_id(region.events, sequence_id);
    // The new event body is the note records followed by the template's 16-byte end record.
    ByteBuffer body = events.bytes;
    body.insert(body.end(), region.events.body.end() - end_record_size, region.events.body.end());
    region.events.body = std::move(body);

    // The placement gets the track number at 16, the position byte at 20 and the new sequence
    // number at 32.
    TRY(write_native_int(region.placement, 16, track_number, 4));
    TRY(write_native_int(region.placement, 20, position, 1));
    TRY(write_native_int(region.placement, 32, *number, 4));
    ByteBuffer& placements = records[*arrangement].body;
    if (placements.size() < end_record_size)
        return std::unexpected(core::refuse_logic_creation(track.name, "Arrangement terminator is incomplete"));
    // This is the first change to the document's records; the placement goes just before the
    // arrangement's end record.
    placements.insert(placements.end() - end_record_size, region.placement.begin(), region.placement.end());

    const std::uint32_t flags = TRY(read_native_field(records[row].body, 0, 4));
    // ORs these bits into the row's flag word and leaves the others as they were.
    TRY(write_native_int(records[row].body, 0, flags | 0x140000u, 4));

    // Derived like every other new identity, so equal notes on two tracks get distinct identities.
    const auto song = find_record(records, 0, "Song");
    // A missing "Song" record is refused after the placement and flags have already been written.
    if (!song) return std::unexpected(core::refuse_logic_creation("project", "The song identity registry is missing"));
    TRY(register_sequence_identity(records[*song], *number, native_identity(track.name, *number)));

    // The region's records are appended at the very end of the record list rather than next to the
    // track.
    records.push_back(std::move(region.sequence));
    records.push_back(std::move(region.row));
    records.push_back(std::move(region.events));
    return {};
}

}  // namespace porterly::logic
