/*
 * Builds the gzip-compressed set from the MIDI template and the session. Track and clip prototypes
 * are copied out of the template first. Then one track is appended per session track: the audio
 * prototype for tracks with audio clips in full mode, otherwise the MIDI prototype filled with
 * notes. The template's own tracks are removed afterwards. Full mode then writes timing, locators,
 * mixers, lanes and plug-in devices, and after every edit control identifiers are checked unique
 * before serialising; plain-MIDI mode also reads the compressed bytes back against the session.
 */
#include "live/writing/set_builder.h"

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "core/files/output_path.h"
#include "core/text/xml_document.h"
#include "live/container/gzip_member.h"
#include "live/container/live_template.h"
#include "live/container/tree_access.h"
#include "live/container/xml_writer.h"
#include "live/templates/template_tree.h"
#include "live/writing/plain_midi_readback.h"
#include "live/writing/plugin_devices.h"
#include "live/writing/set_parts.h"

namespace porterly::live {

// Only control elements that carry an Id attribute take part. Recording stops at the first repeat,
// so only that identifier appears in the refusal.
core::Status check_unique_control_ids(Element root) {
    std::set<std::string, std::less<>> seen;
    std::optional<std::string> repeated;
    for_each_element(root, [&](Element node) {
        if (repeated || !is_control_element(node.name()) || !node.attribute("Id")) return;
        std::string_view id = node.attribute("Id").value();
        if (!seen.emplace(id).second) repeated = std::string(id);
    });
    if (repeated)
        return std::unexpected(refuse_plain_midi("native project identifiers",
                                                 "Two controls share identifier " + *repeated +
                                                     "; this project would require host repair and will not be published"));
    return {};
}

namespace {

core::Status set_track_names(Element track, const std::string& name) {
    TRY(write_live_value(track, "Name/EffectiveName", std::string_view(name)));
    TRY(write_live_value(track, "Name/UserName", std::string_view(name)));
    return {};
}

}  // namespace

core::Result<BuiltSet> build_live_set_xml(const core::SessionModel& session, const AudioContext* audio,
                                          const SetExtras& extras) {
    // Tempo must be finite and within 20 to 400 inclusive; a NaN or infinite tempo fails the
    // isfinite test before the range is checked.
    if (session.tracks.empty() || !std::isfinite(session.tempo) || session.tempo < 20 || session.tempo > 400)
        return std::unexpected(refuse_plain_midi("session", "A nonempty MIDI arrangement and supported fixed tempo are required"));
    // Full mode needs both the audio context and the timing. With only one of them the set is
    // built in plain-MIDI mode and read back.
    const bool full = audio != nullptr && extras.timing != nullptr;

    const std::string template_bytes = TRY(midi_template_bytes());
    LiveDocument document = TRY(unpack_live_template(template_bytes));
    Element live_set = TRY(core::require_xml_path(document.root(), "LiveSet"));

    // The prototypes live in their own document so they survive when the template's tracks are
    // removed below. The clip is copied from the already copied track.
    pugi::xml_document prototypes;
    Element midi_track = prototypes.append_copy(TRY(core::require_xml_path(live_set, "Tracks/MidiTrack")));
    Element midi_clip = prototypes.append_copy(
        TRY(core::require_xml_path(midi_track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events/MidiClip")));
    // Only confirms that the clip prototype holds a note event; the build fails if it does not.
    TRY(core::require_xml_path(midi_clip, "Notes/KeyTracks/KeyTrack/Notes/MidiNoteEvent"));

    const std::uint64_t largest = core::largest_id(document.root());
    // counter starts one past the largest identifier, which would wrap at the maximum.
    if (largest == std::numeric_limits<std::uint64_t>::max())
        return std::unexpected(refuse_plain_midi("native identifiers", "Identifier range exhausted"));
    std::uint64_t counter = largest + 1;

    Element tracks = TRY(core::require_xml_path(live_set, "Tracks"));
    // Captured before the loop so that only the template's tracks, and none of the appended ones,
    // are removed afterwards.
    std::vector<Element> template_tracks = child_elements(tracks);
    for (std::size_t i = 0; i < session.tracks.size(); ++i) {
        const core::SessionTrack& source = session.tracks[i];
        bool has_audio = false;
        if (full)
            for (const core::AudioClip& clip : audio->clips) has_audio = has_audio || clip.track == i;
        Element track = append_copy(tracks, has_audio ? audio->track_prototype : midi_track);
        // Track Id is the session index, and tracks are appended in session order. Once the
        // template tracks are gone, a track's position under Tracks equals its session index,
        // which the chain indices in add_live_plugin_devices rely on.
        set_attribute(track, "Id", std::to_string(i));
        renumber_track_controls(track, counter);
        TRY(set_track_names(track, source.name));
        if (has_audio)
            TRY(fill_audio_track(track, *audio, session, *extras.timing, i));
        else
            TRY(build_midi_track(track, midi_clip, source, session.ticks_per_quarter));
    }
    for (Element old : template_tracks) tracks.remove_child(old);
    clear_children(TRY(set_xml_value_at_path(live_set, "GroovePool/Grooves")));
    // Written from counter after every track has been renumbered.
    TRY(write_live_value(live_set, "NextPointeeId", counter));

    BuiltSet built;
    TRY(write_main_tempo(live_set, session.tempo));
    if (full) {
        TRY(write_timing(live_set, session, *extras.timing, built.notes));
        TRY(write_locators(live_set, *extras.timing, session.ticks_per_quarter));
        TRY(write_mixers(live_set, extras.mix_states, built.notes));
        if (!extras.lanes.empty()) TRY(write_lanes(live_set, extras.lanes, session.ticks_per_quarter, built.notes));
        // Plug-in devices come last among the full-mode edits, so their identifiers start above
        // everything already written. The uniqueness check that follows also covers them.
        if (!extras.chains.empty()) TRY(add_live_plugin_devices(live_set, extras.chains, built.notes));
    }
    TRY(check_unique_control_ids(document.root()));

    const std::string text = TRY(serialize_live_xml(document.root()));
    std::optional<std::string> bytes = gzip_member(text);
    if (!bytes)
        return std::unexpected(core::file_operation_problem(
            core::IoError::without_code(core::IoErrorKind::other, "The set could not be compressed")));
    built.bytes = std::move(*bytes);
    // Only plain-MIDI sets are read back here; full sets are checked on disk by the caller.
    if (!full) TRY(read_back_plain_midi_set(built.bytes, session));
    return built;
}

}  // namespace porterly::live
