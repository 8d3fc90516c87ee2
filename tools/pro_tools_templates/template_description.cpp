/*
 * Builds the two template sessions as labelled block trees and stores them through a
 * SessionBuilder. Each helper returns one top-level block, or a nested tree, whose labelled parts
 * are later found by name. template_file adds the blocks, then lays out the index twice: once with
 * zero offsets and once with the offsets that first layout produced. Finally it stores the session
 * with the template encoding and key byte. The track name, the region name, the identities and
 * clock_bit are shared by several blocks, so the same track appears consistently in each of them.
 */
#include "template_description.h"

#include <functional>
#include <string>

#include "pro_tools/document/document_fields.h"
#include "pro_tools/session_blocks.h"
#include "pro_tools/writer/writer_records.h"

namespace porterly::pro_tools::templates {

namespace {

using testing::Block;
using testing::ByteWriter;
using testing::SessionBuilder;
using namespace writer_records;

// Content types of records that only these templates use, to separate raw fields that the
// writer addresses by their position among a record's children.
constexpr std::uint16_t playlist_lane = 0x105a;
constexpr std::uint16_t selection_slot = 0x2016;
constexpr std::uint16_t track_options = 0x2611;
constexpr std::uint16_t view_header = 0x258c;

constexpr std::string_view track_name = "MIDI 1";
constexpr std::string_view region_name = "MIDI 1-01";
// Bit 62 is ORed into every 64-bit time written below (note start, note length, placement
// position); for example the length 960000 is stored as 960000 | 2^62.
constexpr std::uint64_t clock_bit = std::uint64_t{1} << 62;

// Identities of the template's track and playlist: 42, then eight bytes of text.
Bytes track_identity() { return ByteWriter().u32(42).text("PTtrack1"); }
Bytes playlist_identity() { return ByteWriter().u32(42).text("PTplay01"); }

// The one note of the region template: a quarter note of middle C.
constexpr std::uint64_t note_length = template_grid;
constexpr std::uint8_t note_pitch = 60;
constexpr std::uint8_t note_velocity = 100;

// With no region the block is only a zero count. Otherwise one note record is wrapped in a table,
// the table sits under "MdNLB" with its byte size, and all of that sits under "MdChun" with its
// size. Each size is taken from the bytes already built, so editing an inner field keeps the
// lengths right.
Block note_tables(bool with_region) {
    if (!with_region) return Block(content::note_tables, ByteWriter().u32(0));
    Bytes record = ByteWriter()
                       .u64(0 | clock_bit).u8(note_pitch).u64(note_length | clock_bit).u8(note_velocity).u8(0)
                       .u64(clock_bit).u64(clock_bit);
    // The table repeats the note's pitch, length and velocity after the record itself, so a change
    // to the note constants reaches both copies.
    Bytes table = ByteWriter().bytes(record).u32(1).u32(11).u8(note_pitch).u64(note_length | clock_bit)
                      .u8(note_velocity).u8(0).u32(1).u32(0x00020002).u16(0).zeros(6);
    Bytes rest = ByteWriter().text("MdNLB").u16(3).u32(table.size()).u32(1).bytes(table)
                     .text("MdES").u16(1).u32(15).text("MdTEL").u16(1).u32(4).u32(0)
                     .u32(0).u32(42).text("PTregn01").u8(1);
    return Block(content::note_tables, ByteWriter().u32(1).text("MdChun").u16(1).u32(rest.size()).bytes(rest));
}

// The region's length is written in 3 bytes, which holds note_length (960000 is below 2^24); a
// longer note would need a wider field.
Block region_list(bool with_region) {
    if (!with_region) return Block(content::midi_region_list, ByteWriter().u32(0));
    // Name, the fixed bytes, a 3-byte length (one quarter note), no clip gain, the digest.
    Bytes body = ByteWriter().name(region_name).u8(0).u8(1).u8(0x30).u16(0).put(note_length, 3)
                     .u32(0xFFFFFFFF).u16(0).text("PTregiondigest01");
    Block region(content::midi_region);
    // put appends its bytes after the child just added, so the four zero bytes follow the clip
    // record inside the region.
    region.child(Block(content::clip_record, body)).put(ByteWriter().u32(0));
    // The label "region" is what the index looks up for the region template's second section
    // group.
    return Block(content::midi_region_list, ByteWriter().u32(1), {region.named("region")});
}

// The u32 after the playlist name counts the placed regions (1 or 0) and must match whether the
// placement child is added. The placement puts the region at template_origin, 3,840,000 ticks,
// with clock_bit set.
Block playlists(bool with_region) {
    Block playlist(content::midi_playlist);
    playlist.put(ByteWriter().name(track_name).u32(with_region ? 1 : 0));
    if (with_region) {
        Bytes placed = ByteWriter().u16(0).u32(0).u8(0).u64(template_origin + clock_bit).zeros(20);
        playlist.child(Block(content::midi_placement, ByteWriter().u16(1), {Block(content::placement, placed)}));
    }
    // The lane record is present in both templates, so only the placement differs between them.
    playlist.child(Block(playlist_lane, ByteWriter().u32(0)));
    playlist.put(ByteWriter().u8(1).u32(0).bytes(playlist_identity()));
    return Block(content::midi_playlist_list, ByteWriter().u32(1), {playlist.named("playlist")});
}

Block track_list() {
    // The track body carries the same name and identity that the configuration and display blocks
    // repeat.
    Bytes track = ByteWriter().u32(0).name(track_name).u32(0).bytes(track_identity()).u32(0);
    return Block(content::track_list, ByteWriter().zeros(9).u32(1),
                 {Block(content::track, track).named("track")});
}

// Which track is selected and the track's number, in fields between small records.
Block selection_block() {
    // Each put writes raw fields after the selection_slot added just before it, so the order of
    // child and put calls fixes which field follows which record.
    Block fields(selection_fields);
    fields.child(Block(selection_slot)).put(ByteWriter().u8(1).zeros(61));
    fields.child(Block(selection_slot)).put(ByteWriter().u32(1));
    fields.child(Block(selection_slot)).put(ByteWriter().u32(0));
    fields.child(Block(selection_slot)).put(ByteWriter().u32(0).u32(1));
    return Block(selection, ByteWriter().u16(0),
                 {Block(selection_state, ByteWriter().u16(0), {fields})});
}

Block track_configurations() {
    // The name mirror holds the track name followed by three copies of the track identity.
    Bytes mirror = ByteWriter().name(track_name).bytes(track_identity()).bytes(track_identity())
                       .bytes(track_identity());
    Block solo(content::solo_state);
    solo.child(Block(content::name_mirror, mirror).named("name mirror")).put(ByteWriter().zeros(7));
    Block configuration(track_configuration);
    // Children and raw fields alternate in exactly this order: solo state, fields, selection,
    // field, insert slots, track options, trailing fields.
    configuration.child(solo)
        .put(ByteWriter().u32(0).u32(1).u32(0).u8(0))
        .child(selection_block())
        .put(ByteWriter().u32(0))
        .child(Block(content::insert_slots, ByteWriter().u16(0)))
        .child(Block(track_options, ByteWriter().u32(0)))
        .put(ByteWriter().u8(0).u32(0).zeros(17));
    return Block(content::binding_catalog, ByteWriter().u32(1), {configuration.named("configuration")});
}

// Only the leading u16 differs between copies: 0 for the display records and the entry, 1 for the
// mirror.
Bytes display_fields(std::uint16_t lead) {
    return ByteWriter().u16(lead).name(track_name).zeros(6).bytes(track_identity()).u8(1);
}

Block display() {
    Bytes records = ByteWriter().zeros(14).u32(1).bytes(display_fields(0)).u8(0);
    Bytes entry = ByteWriter().bytes(display_fields(0)).u32(0).bytes(track_identity()).u8(0);
    Bytes mirrored = ByteWriter().bytes(display_fields(1)).u32(0).bytes(track_identity()).u8(0);
    Block block(display_records, records);
    // The u32 1 is written between the entry and the mirror, and both children are labelled for
    // the index.
    block.child(Block(display_entry, entry).named("display entry"))
        .put(ByteWriter().u32(1))
        .child(Block(display_entry, mirrored).named("display mirror"));
    return block;
}

Block groups() {
    Bytes members = ByteWriter().name("All").zeros(7).u32(1).u16(0).u32(0);
    return Block(group_list, ByteWriter().u32(1), {Block(group, members)});
}

// Nested as root, panel, tracks, list; only the innermost track view is labelled, for the index's
// last entry.
Block view_state() {
    Block list(view_list);
    list.child(Block(view_header, ByteWriter().u32(0)))
        .put(ByteWriter().u32(1))
        .child(Block(track_view, ByteWriter().u16(0).u32(0)).named("track view"));
    Block tracks(view_tracks, ByteWriter().u16(0), {list});
    Block panel(view_panel, ByteWriter().u16(0), {tracks});
    return Block(view_root, ByteWriter().u32(0), {panel});
}

Block meter() {
    return Block(content::meter, ByteWriter().text("Meter").u16(2).u32(12).u32(0).u64(1'000'000'000'000));
}

using OffsetOf = std::function<std::uint32_t(std::string_view)>;

// The parameters come in a different order from IndexRecord's fields {section, value, type, flag};
// flag and value default to 0.
IndexRecord record(std::uint16_t type, std::uint32_t section, std::uint8_t flag = 0, std::uint32_t value = 0) {
    return IndexRecord{section, value, type, flag};
}

// Each entry pairs the records it refers to with groups of section offsets looked up by label
// through at. The "region" label is only asked for when the region exists. The two display entries
// with flag 1 and value 1 refer to the mirror, and one entry has no section groups at all.
std::vector<IndexEntry> index_entries(const OffsetOf& at, bool with_region) {
    std::vector<IndexEntry> entries = {
        {{record(content::sample_rate, at("sample rate"))}, {{at("sample rate")}}},
        {{record(content::constant_tempo, at("tempo"))}, {{at("tempo")}, {at("tempo mirror")}}},
        {{record(content::meter, at("meter")), record(tempo_holder, at("tempo holder"))},
         {{at("meter"), at("tempo holder")}}},
        {{record(content::note_tables, at("notes"))}, {{at("notes")}}},
        {{record(content::midi_region_list, at("regions"))},
         with_region ? std::vector<std::vector<std::uint32_t>>{{at("regions")}, {at("region")}}
                     : std::vector<std::vector<std::uint32_t>>{{at("regions")}}},
        {{record(content::midi_playlist_list, at("playlists"))}, {{at("playlists")}, {at("playlist")}}},
        {{record(content::track_list, at("tracks"))}, {{at("tracks")}, {at("track")}}},
        {{record(content::binding_catalog, at("configurations"))},
         {{at("configurations")}, {at("configuration"), at("name mirror")}}},
        {{record(display_records, at("display"))}, {{at("display")}, {at("display entry"), at("display mirror")}}},
        {{record(display_records, at("display")), record(display_entry, at("display entry"))},
         {{at("display entry")}}},
        {{record(display_records, at("display"), 1, 1), record(display_entry, at("display mirror"))},
         {{at("display mirror")}}},
        {{record(display_records, at("display"), 1, 1), record(content::track_list, at("tracks"))}, {}},
        {{record(group_list, at("groups"))}, {{at("groups")}}},
        {{record(view_root, at("view")), record(track_view, no_section_reference)},
         {{at("view")}, {at("track view")}}},
    };
    return entries;
}

Bytes template_file(bool with_region) {
    SessionBuilder session;
    session.add(testing::sample_rate_block(template_sample_rate).named("sample rate"))
        .add(testing::constant_tempo_block(template_tempo, template_grid, template_origin).named("tempo"))
        .add(meter().named("meter"))
        .add(note_tables(with_region).named("notes"))
        .add(region_list(with_region).named("regions"))
        .add(playlists(with_region).named("playlists"))
        .add(track_list().named("tracks"))
        .add(track_configurations().named("configurations"))
        .add(display().named("display"))
        .add(groups().named("groups"))
        .add(view_state().named("view"))
        .add(Block(tempo_holder, ByteWriter().u32(0),
                   {testing::constant_tempo_block(template_tempo, template_grid, template_origin).named("tempo mirror")})
                 .named("tempo holder"));
    // The index comes first in the file, so only its shape moves the other blocks: lay it out
    // once with placeholders, then with the offsets that layout gives.
    session.index(index_entries([](std::string_view) { return 0u; }, with_region));
    // index_entries runs before the second index call, so session.offset reads positions from the
    // layout made with the placeholder index. That layout has the same shape, since each
    // placeholder 0 takes the same four bytes as a real offset.
    session.index(index_entries(
        [&session](std::string_view label) { return static_cast<std::uint32_t>(session.offset(label)); },
        with_region));
    // Produces the stored file with the header and encoding layer, using template_encoding 5 and
    // template_key_byte 0x4d.
    return session.stored(template_encoding, template_key_byte);
}

}  // namespace

// The track template holds the same blocks with the region parts empty: zero note and region
// counts and no placement.
Bytes track_template_file() { return template_file(false); }
Bytes region_template_file() { return template_file(true); }

}  // namespace porterly::pro_tools::templates
