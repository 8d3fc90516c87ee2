/*
 * Builds a new native session from a SessionModel by editing the embedded track template and using
 * the region template for MIDI regions. The input is validated first. The template's constant
 * tempo then supplies the native grid, and the track template is parsed into a WritableSession
 * that every later step edits in place. Each input track, in order, has its notes converted to
 * that grid and its track and playlist identities derived from a SHA-256 digest; the first track
 * takes over the template's own track and each later one is added after it. Regions and tempo are
 * written last, then the image is assembled and reopened.
 */
#include "pro_tools/writer/session_writer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "core/errors/refusals.h"
#include "core/bytes/sha256.h"
#include "pro_tools/document/document_fields.h"
#include "pro_tools/templates/embedded_templates.h"
#include "pro_tools/writer/midi_regions.h"
#include "pro_tools/writer/native_bytes.h"
#include "pro_tools/writer/session_emit.h"
#include "pro_tools/writer/track_records.h"
#include "pro_tools/writer/writer_records.h"

namespace porterly::pro_tools {

namespace {

// The two tempo records must each be a raw run of exactly this size, and the tempo double is
// written at byte 59 of each.
constexpr std::size_t tempo_payload_size = 93;
constexpr std::size_t tempo_value_offset = 59;

core::Problem refuse_track(std::string_view name, std::string_view message) {
    return core::refuse_pro_tools_creation(name, message);
}

// Refusals here happen before any template is opened. Duplicate names are found when a set
// insertion fails; the set holds views into the model's own strings.
core::Status check_input(const core::SessionModel& session) {
    if (session.tracks.empty() || session.ticks_per_quarter == 0)
        return std::unexpected(core::refuse_pro_tools_creation(
            "musical content", "Choose a session with MIDI tracks and a declared musical grid"));
    if (session.tracks.size() > max_written_tracks)
        return std::unexpected(core::refuse_pro_tools_creation(
            "track inventory", "This session has " + std::to_string(session.tracks.size()) +
                                   " MIDI tracks; the current native writer can represent at most " +
                                   std::to_string(max_written_tracks) +
                                   ". No tracks were dropped. Keep the complete source; this conversion needs a "
                                   "larger-session writer profile"));
    std::set<std::string_view> names;
    for (const core::SessionTrack& track : session.tracks)
        if (!names.insert(track.name).second)
            return std::unexpected(refuse_track(
                track.name, "Multiple tracks have this name, and Pro Tools would rename them on opening. Give these "
                            "tracks distinct names in a saved copy, then review and retry"));
    return {};
}

struct PreparedTrack {
    CreatedTrack created;
    TrackIdentities identities;
};

// Converts a track's notes to the template grid and derives its identities. The digest covers a
// fixed prefix, the input position as 8 bytes, the name, and each note's native start, duration,
// pitch and velocity in input order. The same input therefore always yields the same identities,
// and tracks at different positions get different digest input.
core::Result<PreparedTrack> prepare_track(const core::SessionTrack& track, std::uint64_t position,
                                          std::uint32_t template_grid, std::uint32_t input_grid) {
    PreparedTrack prepared;
    prepared.created.name = track.name;
    Bytes digest_input;
    const std::string_view prefix = "Porterly basic native track v1";
    digest_input.insert(digest_input.end(), prefix.begin(), prefix.end());
    append_le(digest_input, position, 8);
    digest_input.insert(digest_input.end(), track.name.begin(), track.name.end());
    for (const core::NoteItem& note : track.notes) {
        // Only channel 1 is accepted; a note on any other channel refuses the whole track.
        if (note.channel != 1)
            return std::unexpected(refuse_track(track.name, "MIDI channel " + std::to_string(note.channel) +
                                                                " has no qualified native encoding in this profile"));
        NativeNote native;
        native.start = TRY(to_native_ticks(note.start, template_grid, input_grid, track.name));
        native.duration = TRY(to_native_ticks(note.length, template_grid, input_grid, track.name));
        native.pitch = note.key;
        native.velocity = note.velocity;
        append_le(digest_input, native.start, 8);
        append_le(digest_input, native.duration, 8);
        digest_input.push_back(native.pitch);
        digest_input.push_back(native.velocity);
        prepared.created.notes.push_back(native);
    }
    // Sorting happens after the digest is fed, so the identities depend on the notes' input order
    // while the stored notes are ordered by start, then pitch, duration and velocity.
    std::stable_sort(prepared.created.notes.begin(), prepared.created.notes.end(),
                     [](const NativeNote& a, const NativeNote& b) {
                         return std::tie(a.start, a.pitch, a.duration, a.velocity) <
                                std::tie(b.start, b.pitch, b.duration, b.velocity);
                     });
    core::Sha256Digest digest =
        core::sha256(std::string_view(reinterpret_cast<const char*>(digest_input.data()), digest_input.size()));
    // The first 8 digest bytes give the track identity and the next 8 give the playlist identity.
    prepared.identities.track = native_identity_from_digest(std::span(digest).subspan(0, 8));
    prepared.identities.playlist = native_identity_from_digest(std::span(digest).subspan(8, 8));
    return prepared;
}

// Empty names and names holding a NUL are refused first, then names that are not UTF-8 or that
// hold control characters.
core::Status check_name(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::unexpected(core::refuse_new_midi_track("A track needs a name"));
    // Our own reader refuses such names, so a session holding one would not open again.
    if (!is_utf8(byte_view(name)) || has_control_characters(name))
        return std::unexpected(
            core::refuse_pro_tools_creation(name, "Track names in a Pro Tools session cannot hold control characters"));
    return {};
}

// The tempo lives in two records that must match: the constant_tempo root and the constant_tempo
// child of the tempo holder. Both first raw children are checked for equality, size and the
// leading marker bytes before either is changed, so a refusal leaves both untouched.
core::Status write_tempo(WritableSession& session, double tempo) {
    if (!std::isfinite(tempo) || tempo <= 0.0)
        return std::unexpected(core::refuse_new_midi_track("The source tempo must be a positive finite number"));
    SectionNode* tempo_root = TRY(find_root_section(session.nodes, content::constant_tempo));
    SectionNode* holder = TRY(find_root_section(session.nodes, writer_records::tempo_holder));
    SectionNode* mirror = TRY(find_child_section(*holder, content::constant_tempo));
    Bytes* first = TRY(raw_child(*tempo_root, 0));
    Bytes* second = TRY(raw_child(*mirror, 0));
    const Bytes marker = {'T', 'e', 'm', 'p', 'o', 2, 0};
    if (*first != *second || first->size() != tempo_payload_size || !std::equal(marker.begin(), marker.end(), first->begin()))
        return std::unexpected(
            core::refuse_new_midi_track("The native tempo records disagree or use an unsupported structure"));
    // The double's bit pattern goes to the same offset in both copies, which keeps them identical.
    const auto bits = std::bit_cast<std::uint64_t>(tempo);
    set_field(*first, tempo_value_offset, bits);
    set_field(*second, tempo_value_offset, bits);
    return {};
}

}  // namespace

// Rescales by template_grid / input_grid using a 128-bit product, which cannot overflow for a u64
// times a u32. Example: 240 ticks at 480 per quarter on a 960 grid give 240 * 960 / 480 = 480,
// while 1 tick at 7 per quarter gives 960 % 7 = 1 and is refused rather than rounded.
core::Result<std::uint64_t> to_native_ticks(std::uint64_t ticks, std::uint32_t template_grid,
                                            std::uint32_t input_grid, std::string_view track_name) {
    const unsigned __int128 product = static_cast<unsigned __int128>(ticks) * template_grid;
    if (input_grid == 0 || product % input_grid != 0)
        return std::unexpected(refuse_track(
            track_name, "A note falls between ticks on Pro Tools' native grid; this conversion would move it"));
    const unsigned __int128 quotient = product / input_grid;
    // The quotient can exceed u64 only when the template grid is finer than the input grid.
    if (quotient > UINT64_MAX) return std::unexpected(refuse_track(track_name, "A note time exceeds the native range"));
    return static_cast<std::uint64_t>(quotient);
}

core::Result<Bytes> write_pro_tools_session(const core::SessionModel& input) {
    TRY(check_input(input));
    SessionDocument track_template = TRY(open_session_document(track_template_file()));
    SessionDocument region_template = TRY(open_session_document(region_template_file()));
    ConstantTempo grid = TRY(read_constant_tempo(track_template));
    WritableSession session = TRY(parse_session_index(track_template));

    // Gathers every track and playlist identity across the session, so any repeat refuses the
    // write, including a track whose identity equals its own playlist's.
    std::set<NativeIdentity> identities;
    std::vector<CreatedTrack> created;
    for (std::size_t position = 0; position < input.tracks.size(); ++position) {
        const core::SessionTrack& track = input.tracks[position];
        PreparedTrack prepared = TRY(prepare_track(track, position, grid.ticks_per_quarter, input.ticks_per_quarter));
        if (!identities.insert(prepared.identities.track).second ||
            !identities.insert(prepared.identities.playlist).second)
            return std::unexpected(
                refuse_track(track.name, "Native identity allocation collided; no project was created"));
        // The name is checked before any edit is made for this track.
        TRY(check_name(track.name));
        // The template already holds one track, which the first input track takes over. add_track
        // requires each later position to equal the current native track count, so tracks must be
        // added in input order.
        if (position == 0) {
            TRY(rebind_template_track(session, track.name, prepared.identities));
        } else {
            TRY(add_track(session, position, track.name, prepared.identities));
        }
        created.push_back(std::move(prepared.created));
    }
    // Regions are written once all tracks exist, from the notes of every created track in input
    // order, together with the template tempo's origin.
    TRY(write_midi_regions(session, region_template, created, grid.origin));
    TRY(write_tempo(session, input.tempo));
    // The result is the stored image, or the first refusal from assembly or from the reopen check.
    return assemble_session_image(session);
}

}  // namespace porterly::pro_tools
