/*
 * Reads MIDI note tables and the MIDI regions that refer to them. read_note_tables searches the
 * note-tables payload for each marker string. After each marker it reads a u32 count at marker+11
 * and that many 35-byte note records from marker+15, and it requires the number of tables found to
 * equal the u32 at offset 0. summarize_midi_regions accepts only clip records with one fixed
 * layout after the name. It refuses a region whose table index is not below table_count, and
 * refuses when any table is left unreferenced.
 */
#include <algorithm>

#include "pro_tools/document/child_blocks.h"
#include "pro_tools/document/document_fields.h"
#include "pro_tools/midi/midi_parts.h"

namespace porterly::pro_tools::midi_parts {

namespace {

constexpr std::string_view table_marker = "MdNLB";
// Only the first 18 bytes of each record are decoded; the rest are skipped by this stride.
constexpr std::uint64_t note_record_size = 35;

// Record layout: 5-byte position at +0, pitch byte at +8, 5-byte duration at +9, velocity byte at
// +17. The caller's end check keeps these reads inside the payload.
core::Result<MidiNote> read_note(ByteView payload, std::uint64_t at, std::uint64_t image_offset) {
    MidiNote note;
    note.position = TRY(decode_session_field(payload, at, 5));
    const std::uint64_t pitch = payload[at + 8];
    note.duration = TRY(decode_session_field(payload, at + 9, 5));
    const std::uint64_t velocity = payload[at + 17];
    // Velocity must be 1..127, pitch at most 127, and the duration nonzero.
    if (velocity == 0 || velocity > 127 || pitch > 127 || note.duration == 0) {
        return std::unexpected(
            refuse_reading_session("MIDI note", "A note has a pitch, length or volume Porterly cannot use"));
    }
    note.pitch = static_cast<std::uint8_t>(pitch);
    note.velocity = static_cast<std::uint8_t>(velocity);
    // Absolute image offset of the pitch byte: with payload_start 1000 and a record at 20, it is
    // 1028.
    note.pitch_offset = image_offset + at + 8;
    return note;
}

}  // namespace

core::Result<std::vector<NoteTable>> read_note_tables(const SessionDocument& document) {
    const SessionSection section = TRY(unique_section(document.sections, content::note_tables));
    const ByteView payload = session_bytes_range(document.image, section);
    const std::uint64_t declared = TRY(decode_session_field(payload, 0, 4));
    const std::string_view text = char_view(payload);
    std::vector<NoteTable> tables;
    // Each search starts where the previous table ended, so marker bytes inside earlier
    // records are never taken for a table.
    for (std::uint64_t search = 4; search + table_marker.size() <= payload.size();) {
        const std::size_t marker = text.find(table_marker, search);
        if (marker == std::string_view::npos) break;
        const auto refuse_table = [] {
            return std::unexpected(refuse_reading_session("MIDI", "Note table is empty or truncated"));
        };
        // The count field at marker+11..14 must fit before anything is decoded.
        if (marker + 15 > payload.size()) return refuse_table();
        const std::uint64_t count = TRY(decode_session_field(payload, marker + 11, 4));
        // For example, count 2 makes the table end 15 + 70 = 85 bytes after its marker. The
        // product is computed before the bound check.
        const std::uint64_t end = marker + 15 + note_record_size * count;
        if (count == 0 || end > payload.size()) return refuse_table();
        NoteTable table;
        for (std::uint64_t i = 0; i < count; ++i) {
            table.notes.push_back(TRY(read_note(payload, marker + 15 + note_record_size * i, section.payload_start)));
        }
        tables.push_back(std::move(table));
        search = end;
    }
    // Markers found must match the declared table count exactly; extra or missing tables are
    // refused alike.
    if (tables.size() != declared) {
        return std::unexpected(refuse_reading_session(
            "MIDI", "Some MIDI in this project cannot be converted yet. Your project is not changed. Remove it in a "
                    "copy, or wait for an update"));
    }
    return tables;
}

core::Result<std::vector<RegionSummary>> summarize_midi_regions(const SessionDocument& document,
                                                                std::uint64_t table_count) {
    const ByteView image = document.image;
    const auto blocks = TRY(read_list_section(document, content::midi_region_list, content::midi_region));
    // One flag per table, set when some region points at it.
    std::vector<bool> referenced(table_count, false);
    std::vector<RegionSummary> regions;
    for (const SessionSection& block : blocks) {
        const auto record = TRY(read_block_header(image, block.payload_start, block.end));
        if (!record) return std::unexpected(refuse_reading_session("MIDI region", "Missing region payload"));
        // The clip record must end exactly four bytes before its region block ends; those four
        // bytes are then read as a u32.
        if (record->content_type != content::clip_record || record->end + 4 != block.end) {
            return std::unexpected(refuse_reading_session("MIDI region", "Unknown region-to-note binding"));
        }
        const SessionName name = TRY(decode_track_name(image, *record));
        const ByteView clip = session_bytes_range(image, *record);
        const std::uint64_t r = name.consumed;
        // The accepted layout after the name is the bytes 0 and 1, then a byte whose low nibble is
        // zero and whose high nibble is a field width of 1..8, then two zero bytes. For example,
        // 0x30 gives width 3 and a field at r+5..r+7.
        const unsigned width = r + 5 <= clip.size() ? clip[r + 2] >> 4 : 0;
        const bool fixed = r + 5 <= clip.size() && clip[r] == 0 && clip[r + 1] == 1 && (clip[r + 2] & 0x0F) == 0 &&
                           clip[r + 3] == 0 && clip[r + 4] == 0 && width >= 1 && width <= 8 &&
                           r + 5 + width <= clip.size();
        if (!fixed) {
            return std::unexpected(refuse_reading_session(
                "MIDI clip", "This clip has source trimming or sync geometry that cannot yet be transferred precisely"));
        }
        RegionSummary region{block, TRY(decode_session_field(image, block.end - 4, 4)),
                             TRY(decode_session_field(clip, r + 5, width)), name.text};
        // An index at or past table_count would read outside `referenced`, so it is refused first.
        if (region.table >= table_count) {
            return std::unexpected(refuse_reading_session(
                name.text,
                "This MIDI clip references missing notes. Restore a complete saved session or backup before retrying"));
        }
        referenced[region.table] = true;
        regions.push_back(std::move(region));
    }
    // Every table must be referenced by at least one region.
    if (std::find(referenced.begin(), referenced.end(), false) != referenced.end()) {
        return std::unexpected(refuse_reading_session(
            "MIDI clip list", "Some saved MIDI notes have no clip reference, so their role cannot be determined. "
                              "Restore a complete session or backup before retrying"));
    }
    return regions;
}

}  // namespace porterly::pro_tools::midi_parts
