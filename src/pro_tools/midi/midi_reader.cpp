/*
 * Reads the MIDI side of a session into a ProToolsMidi: tempo and sample rate first, then the note
 * tables and the region summaries checked against them, then each MIDI playlist, whose placements
 * copy a region's table notes onto the timeline. A set of placed region indexes is shared by every
 * read_playlist call; afterwards, any region missing from it is reported as unplaced. The audio
 * check and the saved track count then decide whether the track inventory fits strict or lenient
 * mode. The revision is the SHA-256 of the file bytes as passed, and any refused step ends the
 * whole read with its problem.
 */
#include "pro_tools/midi/midi_reader.h"

#include <algorithm>
#include <set>

#include "core/bytes/sha256.h"
#include "core/errors/cancellation.h"
#include "core/model/shared_checks.h"
#include "pro_tools/document/child_blocks.h"
#include "pro_tools/document/document_fields.h"
#include "pro_tools/midi/midi_parts.h"

namespace porterly::pro_tools {

using namespace midi_parts;

namespace {

// A stored placement start below this value is refused as an unsupported timebase; at or above it,
// the tick start is the stored value minus this value.
constexpr std::uint64_t clock_tag_unit = std::uint64_t{1} << 62;

// Builds one track from a playlist by rebasing each placement's region notes onto the timeline. It
// requires `tables` and `regions` from the same document, with every region.table a valid index
// into `tables`. Every region index it uses is inserted into `placed`, which the caller keeps
// across all playlists.
core::Result<MidiTrack> read_playlist(const SessionDocument& document, const SessionSection& playlist,
                                      std::uint64_t origin, const std::vector<NoteTable>& tables,
                                      const std::vector<RegionSummary>& regions, std::set<std::uint64_t>& placed) {
    const ByteView image = document.image;
    const SessionName name = TRY(decode_track_name(image, playlist));
    const std::string& item = name.text;
    // Placement blocks are searched after the name and one 4-byte field; that field is the
    // declared clip count checked next.
    const auto placements = TRY(collect_child_blocks(image, playlist, name.consumed + 4, content::midi_placement));
    // A count that differs from the placements found refuses the playlist instead of reading part
    // of it.
    if (TRY(decode_session_field(session_bytes_range(image, playlist), name.consumed, 4)) != placements.size()) {
        return std::unexpected(refuse_reading_session(item, "The declared MIDI clip count differs from its saved placements"));
    }
    // The identity comes from the playlist block's start offset, so it is the same for every read
    // of the same image.
    MidiTrack track{"playlist:" + std::to_string(playlist.start), name.text, {}};
    for (const SessionSection& placement : placements) {
        TRY(core::check_cancelled());
        const auto children = TRY(collect_child_blocks(image, placement, 0, content::placement));
        // Each placement must hold exactly one placement child, and its fields must be exactly 35
        // bytes; any other shape is refused.
        if (children.size() != 1) return std::unexpected(refuse_reading_session(item, "MIDI placement is missing or duplicated"));
        const ByteView fields = session_bytes_range(image, children.front());
        if (fields.size() != 35) return std::unexpected(refuse_reading_session(item, "Unknown MIDI placement shape"));
        const std::uint64_t stored = TRY(decode_session_field(fields, 7, 8));
        if (stored < clock_tag_unit) {
            return std::unexpected(refuse_reading_session(item, "This MIDI clip uses an unsupported timeline timebase"));
        }
        // Example: stored = 2^62 + 1920 with origin 960 gives ticks 1920, and the clip starts 960
        // ticks after the origin. A tick start below the origin would make ticks - origin wrap, so
        // it is refused first.
        const std::uint64_t ticks = stored - clock_tag_unit;
        if (ticks < origin) {
            return std::unexpected(
                refuse_reading_session(item, "This MIDI clip starts before the supported session origin"));
        }
        // The region index is a 4-byte field at byte 2. It reaches `placed` only after the bounds
        // check, so the unplaced loop never sees an index out of range.
        const std::uint64_t index = TRY(decode_session_field(fields, 2, 4));
        if (index >= regions.size()) {
            return std::unexpected(refuse_reading_session(item, "Placement references a missing region"));
        }
        placed.insert(index);
        const RegionSummary& region = regions[index];
        for (const MidiNote& note : tables[region.table].notes) {
            // The note's region-relative position and duration are checked against the clip start
            // and the region length. The success value becomes the note's timeline position, and
            // the error text becomes the refusal.
            const auto start = core::check_note_in_clip(note.position, note.duration, ticks - origin, region.length);
            if (!start) return std::unexpected(refuse_reading_session(item, start.error()));
            // The copy keeps pitch_offset, so a later edit can still find the pitch byte in the
            // image.
            MidiNote timed = note;
            timed.position = *start;
            track.notes.push_back(timed);
        }
    }
    // Ordering by position, then pitch, duration and velocity makes the track order independent of
    // the order of placements and of notes within a table.
    std::sort(track.notes.begin(), track.notes.end(), [](const MidiNote& a, const MidiNote& b) {
        return std::tie(a.position, a.pitch, a.duration, a.velocity) < std::tie(b.position, b.pitch, b.duration, b.velocity);
    });
    return track;
}

// Whether the session's audio playlists hold nothing but empty channel playlists; refused when
// one holds an event (strict mode only looks).
core::Result<bool> has_empty_audio_tracks(const SessionDocument& document, bool lenient) {
    // Two or more channel playlist lists are refused in both modes, before `lenient` is
    // considered.
    const auto lists = sections_of_type(document.sections, content::channel_playlist_list);
    if (lists.size() >= 2) return std::unexpected(refuse_reading_session("audio", "Audio playlist identity is ambiguous"));
    // A lenient read, or a session without a list, reports no empty audio tracks and reads no
    // further.
    if (lenient || lists.empty()) return false;
    // A list whose first 4-byte field is zero also returns false without reading any channel
    // playlist.
    if (TRY(decode_session_field(session_bytes_range(document.image, lists.front()), 0, 4)) == 0) return false;
    // A single audio event in any channel playlist refuses the session. True therefore means the
    // list exists and every channel playlist in it is empty.
    for (const SessionSection& channel :
         TRY(read_list_section(document, content::channel_playlist_list, content::channel_playlist))) {
        const SessionName name = TRY(decode_track_name(document.image, channel));
        if (!TRY(collect_child_blocks(document.image, channel, name.consumed + 4, content::audio_event)).empty()) {
            return std::unexpected(refuse_reading_session(
                "audio", "Sessions with both audio and MIDI cannot be reviewed this way yet. Your session is not changed"));
        }
    }
    return true;
}

}  // namespace

// Opens the image, then delegates to the document overload with the same bytes for the revision
// hash.
core::Result<ProToolsMidi> read_pro_tools_midi(ByteView file, bool lenient) {
    const SessionDocument document = TRY(open_session_document(file));
    return read_pro_tools_midi(document, file, lenient);
}

core::Result<ProToolsMidi> read_pro_tools_midi(const SessionDocument& document, ByteView file, bool lenient) {
    const ConstantTempo tempo = TRY(read_constant_tempo(document));
    ProToolsMidi midi;
    midi.tempo = tempo.tempo;
    midi.ticks_per_quarter = tempo.ticks_per_quarter;
    midi.sample_rate = TRY(read_sample_rate(document));
    // A sample rate of zero is refused here, so later users of the result never divide by it.
    if (midi.sample_rate == 0) {
        return std::unexpected(
            refuse_reading_session("sample rate", "The sample rate of this session is not one Porterly can use"));
    }
    const std::vector<NoteTable> tables = TRY(read_note_tables(document));
    // The table count is passed so that every region's table index can be checked before any
    // playlist uses it.
    const std::vector<RegionSummary> regions = TRY(summarize_midi_regions(document, tables.size()));
    std::set<std::uint64_t> placed;
    for (const SessionSection& playlist :
         TRY(read_list_section(document, content::midi_playlist_list, content::midi_playlist))) {
        midi.tracks.push_back(TRY(read_playlist(document, playlist, tempo.origin, tables, regions, placed)));
    }
    // Regions are visited in index order, and each one no placement used is reported with its
    // block offset and note count.
    for (std::uint64_t i = 0; i < regions.size(); ++i) {
        if (placed.contains(i)) continue;
        midi.unplaced.push_back({"region:" + std::to_string(regions[i].block.start), regions[i].name,
                                 tables[regions[i].table].notes.size()});
    }
    const bool empty_audio = TRY(has_empty_audio_tracks(document, lenient));
    const SessionSection track_list = TRY(unique_section(document.sections, content::track_list));
    // The session's track count is the 4-byte field at byte 9 of the single track list block.
    const std::uint64_t count = TRY(decode_session_field(session_bytes_range(document.image, track_list), 9, 4));
    const std::uint64_t midi_tracks = midi.tracks.size();
    // This parses as (lenient || empty_audio) ? count < midi_tracks : count != midi_tracks.
    // Example: a strict read with empty audio tracks, count 5 and 3 MIDI playlists passes, giving
    // empty_tracks 2. A strict read without them needs count exactly 3, and a lenient read only
    // refuses fewer than 3.
    if (lenient || empty_audio ? count < midi_tracks : count != midi_tracks) {
        return std::unexpected(refuse_reading_session(
            "track inventory", "Additional source tracks cannot be omitted from this MIDI-only profile"));
    }
    // In lenient mode empty_audio is always false, so empty_tracks is nonzero only for a strict
    // read.
    midi.empty_tracks = empty_audio ? count - midi_tracks : 0;
    midi.revision = core::sha256_hex(char_view(file));
    return midi;
}

// The strict read, which refuses audio events and unexplained tracks.
core::Result<ProToolsMidi> read_pro_tools_midi_only(ByteView file) { return read_pro_tools_midi(file, false); }

// Any refusal of the strict read yields nothing, so a template with audio events or extra tracks
// gives no grid.
std::optional<std::uint32_t> read_pro_tools_template_grid(ByteView template_file) {
    const auto midi = read_pro_tools_midi_only(template_file);
    if (!midi) return std::nullopt;
    return midi->ticks_per_quarter;
}

}  // namespace porterly::pro_tools
