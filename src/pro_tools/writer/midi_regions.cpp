/*
 * Writes one MIDI region for each created track with notes into a session tree built from the
 * track template. write_midi_regions validates each track's notes and serialises them into a note
 * chunk appended to one payload. It clones the region record and the placement from the region
 * template with fresh identities, then fills in name, length, number and position. A SHA-256
 * digest of position, name and notes feeds both the chunk identity and the region record's tail,
 * and the note-table and region-list roots are then replaced outright.
 */
#include "pro_tools/writer/midi_regions.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include "core/errors/refusals.h"
#include "core/bytes/sha256.h"
#include "pro_tools/document/document_fields.h"
#include "pro_tools/writer/native_bytes.h"
#include "pro_tools/writer/record_edits.h"

namespace porterly::pro_tools {

namespace {

// ORed into every written start and duration, and added to the timeline origin of each placement.
constexpr std::uint64_t clock_bit = std::uint64_t{1} << 62;
// Caps note ends; since bytes_needed(2^40 - 1) is 5, region lengths also fit the 4-bit width
// nibble that fill_region_body writes.
constexpr std::uint64_t largest_note_end = (std::uint64_t{1} << 40) - 1;

core::Problem refuse(std::string_view message) { return core::refuse_new_midi_track(message); }
core::Problem refuse_content(std::string_view message) {
    return core::refuse_pro_tools_creation("new MIDI content", message);
}

void append_text(Bytes& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// The position counts every track, empty ones included, so identical tracks at different positions
// still get different digests.
core::Sha256Digest region_digest(std::uint64_t position, const CreatedTrack& track) {
    core::Sha256 hash;
    hash.update("Porterly native MIDI region v1");
    Bytes fields;
    append_le(fields, position, 8);
    append_text(fields, track.name);
    for (const NativeNote& note : track.notes) {
        append_le(fields, note.start, 8);
        append_le(fields, note.duration, 8);
        fields.push_back(note.pitch);
        fields.push_back(note.velocity);
        fields.push_back(note.release);
    }
    hash.update(fields.data(), fields.size());
    return hash.finish();
}

// The largest note end, once every note is checked.
core::Result<std::uint64_t> check_notes(const std::vector<NativeNote>& notes) {
    // Starts may repeat but never decrease: (start 10, duration 5) then (10, 3) gives ends 15 and
    // 13 and a result of 15, while a later start of 8 is refused.
    std::uint64_t previous_start = 0;
    std::uint64_t largest_end = 0;
    for (const NativeNote& note : notes) {
        std::uint64_t end = 0;
        bool valid = note.pitch <= 127 && note.velocity >= 1 && note.velocity <= 127 && note.release <= 127 &&
                     note.duration != 0 && note.start >= previous_start &&
                     !__builtin_add_overflow(note.start, note.duration, &end) && end <= largest_note_end;
        if (!valid)
            return std::unexpected(
                refuse_content("Notes must have valid pitch, velocity, duration and chronological positions"));
        previous_start = note.start;
        largest_end = std::max(largest_end, end);
    }
    return largest_end;
}

// Each note row is 35 bytes: start, pitch, duration, velocity and release, then two words holding
// only clock_bit. The 11 bytes from pitch to release are also gathered as tails after the rows.
// For two notes the table is 70 + 8 + 22 + 8 + 10 = 118 bytes.
Bytes note_chunk(const std::vector<NativeNote>& notes, const NativeIdentity& identity) {
    const std::uint64_t count = notes.size();
    Bytes table;
    Bytes tails;
    for (const NativeNote& note : notes) {
        append_le(table, note.start | clock_bit, 8);
        std::size_t tail_start = table.size();
        table.push_back(note.pitch);
        append_le(table, note.duration | clock_bit, 8);
        table.push_back(note.velocity);
        table.push_back(note.release);
        tails.insert(tails.end(), table.begin() + static_cast<std::ptrdiff_t>(tail_start), table.end());
        append_le(table, clock_bit, 8);
        append_le(table, clock_bit, 8);
    }
    append_le(table, count, 4);
    append_le(table, 11, 4);
    table.insert(table.end(), tails.begin(), tails.end());
    append_le(table, count, 4);
    append_le(table, 0x00020002, 4);
    table.resize(table.size() + 2 * count + 6, 0);

    Bytes rest;
    append_text(rest, "MdNLB");
    append_le(rest, 3, 2);
    append_le(rest, table.size(), 4);
    append_le(rest, count, 4);
    rest.insert(rest.end(), table.begin(), table.end());
    append_text(rest, "MdES");
    append_le(rest, 1, 2);
    append_le(rest, 15, 4);
    append_text(rest, "MdTEL");
    append_le(rest, 1, 2);
    append_le(rest, 4, 4);
    append_le(rest, 0, 4);
    append_le(rest, 0, 4);
    rest.insert(rest.end(), identity.begin(), identity.end());
    rest.push_back(1);

    // MdChun's size field covers everything after it, from the MdNLB tag through the final byte.
    Bytes chunk;
    append_text(chunk, "MdChun");
    append_le(chunk, 1, 2);
    append_le(chunk, rest.size(), 4);
    chunk.insert(chunk.end(), rest.begin(), rest.end());
    return chunk;
}

// Minimal little-endian width, never below one byte: 0 and 255 give 1, 256 gives 2, and 2^40 - 1
// gives 5.
unsigned bytes_needed(std::uint64_t value) {
    return std::max(1u, static_cast<unsigned>((std::bit_width(value) + 7) / 8));
}

// The name is written first because the later offsets depend on its new length n. The high nibbles
// of bytes n + 5 and n + 6 give two field widths, and the length field starts at n + 9 plus the
// first width.
core::Status fill_region_body(Bytes& body, std::string_view name, std::uint64_t length,
                              const core::Sha256Digest& digest) {
    TRY(write_native_name(body, 0, name));
    const std::size_t n = name.size();
    if (body.size() <= n + 6 || body[n + 6] > 0x8F)
        return std::unexpected(refuse("The length of a region cannot be read from the project"));
    const std::size_t first_width = body[n + 5] >> 4;
    const std::size_t old_width = body[n + 6] >> 4;
    const std::size_t field = n + 9 + first_width;
    if (field + old_width > body.size())
        return std::unexpected(refuse("The length of a region cannot be read from the project"));
    // The length is rewritten at its minimal width, so the record can grow or shrink; a length of
    // 1000 takes 2 bytes, and byte n + 6 gets high nibble 2 with its low nibble kept.
    const unsigned width = bytes_needed(length);
    Bytes length_bytes;
    append_le(length_bytes, length, width);
    auto at = body.begin() + static_cast<std::ptrdiff_t>(field);
    body.erase(at, at + static_cast<std::ptrdiff_t>(old_width));
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(field), length_bytes.begin(), length_bytes.end());
    body[n + 6] = static_cast<std::uint8_t>((width << 4) | (body[n + 6] & 0x0F));
    if (body.size() < 16) return std::unexpected(refuse("Native region identity is truncated"));
    // The record's last 16 bytes take the first half of the digest.
    std::copy_n(digest.begin(), 16, body.end() - 16);
    return {};
}

struct RegionPrototypes {
    SectionNode region;
    SectionNode placement;
};

// Requires at least one region record, of which the first is used, and exactly one playlist with a
// unique placement.
core::Result<RegionPrototypes> region_prototypes(const SessionDocument& region_template) {
    WritableSession source = TRY(parse_session_index(region_template));
    SectionNode* list = TRY(find_root_section(source.nodes, content::midi_region_list));
    std::vector<SectionNode> regions = collect_child_sections(*list, content::midi_region);
    if (regions.empty()) return std::unexpected(refuse("Native region creation profile is missing"));
    SectionNode* playlists = TRY(find_root_section(source.nodes, content::midi_playlist_list));
    SectionNode playlist = TRY(take_prototype(collect_child_sections(*playlists, content::midi_playlist), 1));
    SectionNode* placement = TRY(find_child_section(playlist, content::midi_placement));
    return RegionPrototypes{std::move(regions.front()), std::move(*placement)};
}

// Counts only playlist sections, so raw runs between them don't shift the position.
core::Result<SectionNode*> nth_playlist(SectionNode& playlists, std::size_t position) {
    std::size_t seen = 0;
    for (SectionNode& child : playlists.children) {
        if (!child.is_section || child.content_type != content::midi_playlist) continue;
        if (seen++ == position) return &child;
    }
    return std::unexpected(refuse("The new note destination is missing"));
}

}  // namespace

core::Status write_midi_regions(WritableSession& session, const SessionDocument& region_template,
                                const std::vector<CreatedTrack>& tracks, std::uint64_t timeline_origin) {
    RegionPrototypes prototypes = TRY(region_prototypes(region_template));

    SectionNode* playlists = TRY(find_root_section(session.nodes, content::midi_playlist_list));
    Bytes* playlist_counts = TRY(raw_child(*playlists, 0));
    // The leading count must equal the number of tracks, so playlist n belongs to track n.
    if (field_at<std::uint32_t>(*playlist_counts, 0) != tracks.size())
        return std::unexpected(refuse("New notes do not match the created track count"));
    const auto region_count = static_cast<std::uint64_t>(
        std::count_if(tracks.begin(), tracks.end(), [](const CreatedTrack& track) { return !track.notes.empty(); }));

    Bytes note_payload;
    append_le(note_payload, region_count, 4);
    Bytes list_count;
    append_le(list_count, region_count, 4);
    std::vector<SectionNode> region_list{SectionNode::raw(std::move(list_count))};

    // Numbers are dense over tracks with notes: for tracks A (notes), B (none) and C (notes), A
    // and C get regions 0 and 1 but positions 0 and 2.
    std::uint32_t region_number = 0;
    for (std::size_t position = 0; position < tracks.size(); ++position) {
        const CreatedTrack& track = tracks[position];
        if (track.notes.empty()) continue;
        if (track.notes.size() > 0xFFFFFFFFu)
            return std::unexpected(refuse_content("The note data exceeds the native field capacity"));
        core::Sha256Digest digest = region_digest(position, track);
        NativeIdentity identity = native_identity_from_digest(digest);
        std::uint64_t length = TRY(check_notes(track.notes));
        Bytes chunk = note_chunk(track.notes, identity);
        note_payload.insert(note_payload.end(), chunk.begin(), chunk.end());

        // Each clone draws identities from session.next_identity, so successive clones don't reuse
        // one.
        SectionNode region = TRY(clone_with_fresh_identities(session, prototypes.region)).section;
        SectionNode* body_record = TRY(find_child_section(region, content::clip_record));
        Bytes* body = TRY(raw_child(*body_record, 0));
        TRY(fill_region_body(*body, track.name, length, digest));
        set_field(*TRY(raw_child_of_length(region, 1, 4)), 0, region_number);
        region_list.push_back(std::move(region));

        SectionNode placement = TRY(clone_with_fresh_identities(session, prototypes.placement)).section;
        SectionNode* placed = TRY(find_child_section(placement, content::placement));
        // This 35-byte run gets the region number as 4 bytes at offset 2 and the clock-marked
        // origin as 8 bytes at offset 7.
        Bytes* placed_fields = TRY(raw_child_of_length(*placed, 0, 35));
        // 0xC000000000000000 plus 2^62 is exactly 2^64, so any smaller origin adds without
        // wrapping.
        if (timeline_origin >= 0xC000000000000000u) return std::unexpected(refuse("Native timeline origin overflow"));
        set_field(*placed_fields, 2, region_number);
        set_field(*placed_fields, 7, timeline_origin + clock_bit);

        SectionNode* playlist = TRY(nth_playlist(*playlists, position));
        Bytes* name_and_count = TRY(raw_child(*playlist, 0));
        const std::optional<std::uint32_t> name_length = field_at<std::uint32_t>(*name_and_count, 0);
        // field_at fails on runs shorter than 4 bytes, so the subtraction cannot wrap.
        if (!name_length || *name_length > name_and_count->size() - 4)
            return std::unexpected(refuse("The native track name is truncated"));
        // The u32 after the name counts the playlist's placements; it must be 0 and becomes 1.
        TRY(update_counted_field(*name_and_count, std::size_t{*name_length} + 4, 0, 1));
        playlist->children.insert(playlist->children.begin() + 1, std::move(placement));
        ++region_number;
    }

    // Both roots are rebuilt here, dropping whatever note tables and regions the template held.
    SectionNode* notes_root = TRY(find_root_section(session.nodes, content::note_tables));
    notes_root->children = {SectionNode::raw(std::move(note_payload))};
    SectionNode* regions_root = TRY(find_root_section(session.nodes, content::midi_region_list));
    regions_root->children = std::move(region_list);
    return {};
}

}  // namespace porterly::pro_tools
