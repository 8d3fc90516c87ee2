/*
 * Adapts a saved session to the core session model. read_session, read_timing and read_plugins
 * each load through the shared SessionReadings, which rereads the file but reuses the decode while
 * it is unchanged. read_session uses the strict notes-only read when it succeeds and otherwise the
 * comp read, adding the lenient MIDI tracks when they are usable. read_timing and read_plugins
 * follow the same choice, so their mix states and inserts line up with the model's tracks. Every
 * loss is reported as a ledger entry, and a cancellation from any read is passed on unchanged.
 */
#include "pro_tools/source/source_adapter.h"

#include <algorithm>

#include "core/model/session_model.h"
#include "core/report/ledger.h"
#include "pro_tools/comp/comp_reader.h"
#include "pro_tools/inserts/insert_reader.h"
#include "pro_tools/source/audio_clips.h"

namespace porterly::pro_tools {

namespace {

constexpr std::string_view retry_advice = "Keep the original session and retry";
// This grid applies to a comp read when no template grid was given and no MIDI is usable.
constexpr std::uint32_t fallback_grid = 960;

// A zero count adds no entry.
void add_count_notice(std::vector<core::Entry>& notes, std::uint64_t count, core::Element element, core::Fate fate,
                      std::string_view singular, std::string_view plural) {
    if (count > 0) core::push_ledger_entry(notes, element, fate, core::count_phrase(count, singular, plural));
}

bool cancelled(const core::Problem& problem) { return problem.code == core::ProblemCode::cancelled; }

std::vector<core::NoteItem> model_notes(const MidiTrack& track) {
    std::vector<core::NoteItem> notes;
    notes.reserve(track.notes.size());
    // Positions and durations carry over unchanged in ticks, so the model must use the MIDI read's
    // ticks_per_quarter.
    for (const MidiNote& note : track.notes) notes.push_back({note.position, note.duration, 1, note.pitch, note.velocity});
    return notes;
}

void add_midi_tracks(const ProToolsMidi& midi, core::SessionModel& model) {
    // Each MIDI track becomes one model track in read order. Unplaced regions are reported only as
    // a count.
    for (const MidiTrack& track : midi.tracks) model.tracks.push_back({track.name, model_notes(track)});
    if (!midi.unplaced.empty()) {
        core::push_ledger_entry(model.notes, core::Element::midi_notes, core::Fate::approximated,
                                std::to_string(midi.unplaced.size()) + " clips that are not on the timeline were not carried.");
    }
}

// What a notes-only read cannot carry of the session's meter and track switches.
void add_notes_only_losses(const SessionDocument& document, core::SessionModel& model) {
    // A meter that cannot be read is only noted; the model is still built.
    if (!read_session_meter(document)) {
        core::push_ledger_entry(model.notes, core::Element::meter_map, core::Fate::approximated,
                                "The session's meter changes could not be read, so the copy opens in 4/4.");
    }
    const auto switches = read_track_switches(document);
    if (!switches) {
        core::push_ledger_entry(model.notes, core::Element::track_states, core::Fate::approximated,
                                "The tracks' mute and solo could not be read and open as plain.");
        // When the switches cannot be read, one note is added and nothing is counted.
        return;
    }
    // Muted, soloed and unclear tracks are each counted once.
    const auto set = static_cast<std::uint64_t>(std::count_if(switches->begin(), switches->end(), [](const auto& state) {
        return state.muted || state.soloed || state.unclear;
    }));
    add_count_notice(model.notes, set, core::Element::track_states, core::Fate::approximated,
                     "track's mute or solo was not carried over and it opens as plain.",
                     "tracks' mute or solo were not carried over and they open as plain.");
}

core::SessionModel notes_only_model(const SessionDocument& document, const ProToolsMidi& midi) {
    core::SessionModel model;
    model.tempo = midi.tempo;
    model.ticks_per_quarter = midi.ticks_per_quarter;
    add_midi_tracks(midi, model);
    // Empty audio tracks accepted by the strict read are reported as lost.
    add_count_notice(model.notes, midi.empty_tracks, core::Element::tracks, core::Fate::lost,
                     "track with nothing on it, such as an empty audio track, was not carried over.",
                     "tracks with nothing on them, such as empty audio tracks, were not carried over.");
    add_notes_only_losses(document, model);
    model.notes.push_back(core::no_audio_regions_note());
    return model;
}

// The lenient MIDI read when the comp has other tracks and it finds at least one MIDI track.
const ProToolsMidi* usable_midi(const SessionReading& reading, const core::CompInventory& inventory) {
    // The result is null when the comp has no other tracks, the lenient read failed or it found no
    // MIDI track.
    if (inventory.other_tracks.empty() || !reading.midi || reading.midi->tracks.empty()) return nullptr;
    return &*reading.midi;
}

// The switches of the track that holds the notes of `midi_track`: the one other track of that name.
std::optional<core::TrackState> midi_track_state(const core::CompInventory& inventory, std::string_view midi_track) {
    // A second track with the same name makes the match ambiguous and returns nothing; otherwise
    // the single match's state is found by identity.
    const core::OtherTrack* match = nullptr;
    for (const core::OtherTrack& other : inventory.other_tracks) {
        if (other.name != midi_track) continue;
        if (match) return std::nullopt;
        match = &other;
    }
    if (!match) return std::nullopt;
    for (const core::TrackState& state : inventory.track_states)
        if (state.identity == match->identity) return state;
    return std::nullopt;
}

core::Result<core::SessionModel> comp_model(const SessionReading& reading, const core::CompInventory& inventory,
                                            const std::filesystem::path& path, std::uint32_t template_grid) {
    const ProToolsMidi* midi = usable_midi(reading, inventory);
    // Audio clips use the grid of the usable MIDI read when there is one, so audio and notes share
    // the model's ticks_per_quarter.
    const SampleGrid grid{inventory.sample_rate, inventory.tempo, midi ? midi->ticks_per_quarter : template_grid};
    const std::vector<ChannelRows> content = TRY(selected_comp_content(inventory));
    // A bare file name has no parent path, so its files are looked up in the current folder.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    AudioFiles files(folder, inventory.sample_rate);

    core::SessionModel model;
    model.tempo = inventory.tempo;
    model.ticks_per_quarter = grid.grid;
    ClipCounts counts;
    // On success selected_comp_content returns one entry per selection, so this normally covers
    // every audio selection.
    const std::size_t tracks = std::min(inventory.audio.size(), content.size());
    for (std::size_t t = 0; t < tracks; ++t) {
        model.tracks.push_back({inventory.audio[t].track_name, {}});
        // Index t matches the model track just pushed, because audio tracks are pushed before any
        // MIDI track.
        TRY(add_track_clips(content[t], t, grid, files, counts, model.audio_clips));
    }

    std::uint64_t alternates = 0;
    // Every take of a selection beyond one is counted as an alternate.
    for (const core::Selection& selection : inventory.audio) alternates += selection.takes.size() - 1;
    using core::Element;
    using core::Fate;
    auto& notes = model.notes;
    add_count_notice(notes, counts.missing, Element::audio_regions, Fate::approximated,
                     "audio clip was not carried over because its file was not found next to the session.",
                     "audio clips were not carried over because their files were not found next to the session.");
    add_count_notice(notes, counts.unreadable, Element::audio_regions, Fate::approximated,
                     "audio clip was not carried over because its file could not be read.",
                     "audio clips were not carried over because their files could not be read.");
    add_count_notice(notes, counts.too_short, Element::audio_regions, Fate::approximated,
                     "audio clip was not carried over because its file is shorter than the session expects.",
                     "audio clips were not carried over because their files are shorter than the session expects.");
    add_count_notice(notes, counts.under_grid, Element::audio_regions, Fate::approximated,
                     "audio clip was not carried over because it is shorter than one step of the session's time grid.",
                     "audio clips were not carried over because they are shorter than one step of the session's time "
                     "grid.");
    add_count_notice(notes, counts.one_side, Element::audio_regions, Fate::approximated,
                     "audio clip plays only one side of a stereo file and was not carried over.",
                     "audio clips play only one side of a stereo file and were not carried over.");
    add_count_notice(notes, counts.unpaired, Element::audio_regions, Fate::approximated,
                     "audio clip in a second left or right file was not carried over because it could not be paired "
                     "with the first.",
                     "audio clips in a second left or right file were not carried over because they could not be "
                     "paired with the first.");
    add_count_notice(notes, alternates, Element::audio_regions, Fate::approximated, "alternate take was not carried over.",
                     "alternate takes were not carried over.");
    add_count_notice(notes, inventory.unowned_takes, Element::audio_regions, Fate::approximated,
                     "saved playlist belongs to no track and was not carried over.",
                     "saved playlists belong to no track and were not carried over.");
    const auto unclear = static_cast<std::uint64_t>(std::count_if(
        inventory.track_states.begin(), inventory.track_states.end(), [](const auto& state) { return state.unclear; }));
    add_count_notice(notes, unclear, Element::track_states, Fate::approximated,
                     "track's mute and solo could not be read and opens as plain.",
                     "tracks' mute and solo could not be read and open as plain.");

    const std::uint64_t others = inventory.other_tracks.size();
    // Without usable MIDI, every other track is reported as not carried, with its notes.
    if (!midi) {
        add_count_notice(notes, others, Element::tracks, Fate::approximated,
                         "track that holds no audio was not carried over, and any notes on it could not be read.",
                         "tracks that hold no audio were not carried over, and any notes on them could not be read.");
        return model;
    }
    // More MIDI tracks than other tracks is refused, which also keeps the subtraction at the end
    // from wrapping.
    if (others < midi->tracks.size()) {
        return std::unexpected(
            core::refuse(read_session_operation, "tracks", "The tracks of this session could not be matched up", retry_advice));
    }
    add_midi_tracks(*midi, model);
    // A note track's switches are carried through its name; a name that several tracks share
    // leaves them plain, and a set switch of such a track is said.
    std::uint64_t unplaced_switches = 0;
    // A track is counted only when it has a set mute or solo, carries notes under its name and
    // shares that name with another track. Here the state exists, so an empty result from
    // midi_track_state means the name is ambiguous.
    for (const core::OtherTrack& other : inventory.other_tracks) {
        const auto state = std::find_if(inventory.track_states.begin(), inventory.track_states.end(),
                                        [&](const core::TrackState& s) { return s.identity == other.identity; });
        if (state == inventory.track_states.end() || !(state->muted || state->soloed)) continue;
        // Only a track carried for its notes; one left out is said under tracks.
        const bool carried = std::any_of(midi->tracks.begin(), midi->tracks.end(),
                                         [&](const MidiTrack& track) { return track.name == other.name; });
        if (carried && !midi_track_state(inventory, other.name)) ++unplaced_switches;
    }
    add_count_notice(notes, unplaced_switches, Element::track_states, Fate::approximated,
                     "track's mute or solo was not carried over and it opens as plain.",
                     "tracks' mute or solo were not carried over and they open as plain.");
    // Other tracks beyond those matched by MIDI tracks are reported as carrying nothing.
    add_count_notice(notes, others - midi->tracks.size(), Element::tracks, Fate::approximated,
                     "track that holds no audio or notes was not carried over.",
                     "tracks that hold no audio or notes were not carried over.");
    return model;
}

}  // namespace

ProToolsSourceAdapter::ProToolsSourceAdapter(std::optional<std::uint32_t> template_grid)
    : template_grid_(template_grid) {}

std::string_view ProToolsSourceAdapter::format_id() const { return core::pro_tools_format_id; }

core::Result<core::SessionModel> ProToolsSourceAdapter::read_session(const std::filesystem::path& project) const {
    // Any load failure other than cancellation is replaced by one refusal, keeping the original
    // detail, or its message when the detail is empty.
    auto loaded = readings_.load(project, read_session_operation, read_session_advice);
    if (!loaded) {
        if (cancelled(loaded.error())) return std::unexpected(loaded.error());
        return std::unexpected(core::with_detail(
            core::refuse(read_session_operation, project.native(),
                         "The saved session could not be read. Save it again in your DAW, then try again",
                         read_session_advice),
            loaded.error().detail.empty() ? loaded.error().message : loaded.error().detail));
    }
    const SessionReading& reading = **loaded;
    // A successful strict read wins: the model is built from notes only, even if the comp read
    // also succeeded.
    if (reading.notes_only) return notes_only_model(*reading.document, *reading.notes_only);
    const core::Problem& notes_problem = reading.notes_only.error();
    if (cancelled(notes_problem)) return std::unexpected(notes_problem);
    if (!reading.comp) {
        const core::Problem& comp_problem = reading.comp.error();
        if (cancelled(comp_problem)) return std::unexpected(comp_problem);
        // When the comp read fails because the session has no audio, the strict read's problem is
        // returned, since it describes the notes-only refusal.
        const bool no_audio = comp_problem.message.find("holds no audio") != std::string::npos ||
                              comp_problem.message.find("has no audio") != std::string::npos;
        return std::unexpected(no_audio ? notes_problem : comp_problem);
    }
    // Only a cancellation of the lenient read stops here; any other failure leaves the comp model
    // without MIDI tracks.
    if (!reading.midi && cancelled(reading.midi.error())) return std::unexpected(reading.midi.error());
    return comp_model(reading, *reading.comp, project, template_grid_.value_or(fallback_grid));
}

core::Result<core::TimingSet> ProToolsSourceAdapter::read_timing(const std::filesystem::path& project) const {
    // A load failure other than cancellation gives empty timing instead of a refusal.
    auto loaded = readings_.load(project, "review Pro Tools comp",
                                 "Keep the original session and restore access to the saved file before retrying");
    if (!loaded) {
        if (cancelled(loaded.error())) return std::unexpected(loaded.error());
        return core::TimingSet{};
    }
    const SessionReading& reading = **loaded;
    core::TimingSet timing;
    if (!reading.comp) {
        if (cancelled(reading.comp.error())) return std::unexpected(reading.comp.error());
        // A notes-only session keeps its meter; its tracks' switches are reported by the session read.
        if (!reading.document) return timing;
        const auto meter = read_session_meter(*reading.document);
        if (meter && !(*meter == core::Meter{4, 4})) timing.time_signatures.push_back({0, meter->numerator, meter->denominator});
        return timing;
    }
    const core::CompInventory& inventory = *reading.comp;
    // Mix states are pushed one per audio selection, then one per usable MIDI track, matching the
    // order of model tracks built by comp_model.
    for (const core::Selection& selection : inventory.audio) {
        core::MixState state;
        const auto found = std::find_if(inventory.track_states.begin(), inventory.track_states.end(),
                                        [&](const core::TrackState& s) { return s.identity == selection.track_identity; });
        if (found != inventory.track_states.end()) {
            state.mute = found->muted;
            state.solo = found->soloed;
        }
        timing.mix_states.push_back(state);
    }
    if (const ProToolsMidi* midi = usable_midi(reading, inventory)) {
        for (const MidiTrack& track : midi->tracks) {
            core::MixState state;
            if (const auto found = midi_track_state(inventory, track.name)) {
                state.mute = found->muted;
                state.solo = found->soloed;
            }
            timing.mix_states.push_back(state);
        }
    }
    // A 4/4 meter is left implicit; any other meter is added once, at position 0.
    if (!(inventory.meter == core::Meter{4, 4})) {
        timing.time_signatures.push_back({0, inventory.meter.numerator, inventory.meter.denominator});
    }
    return timing;
}

core::CarriedFeatures ProToolsSourceAdapter::carried_features() const {
    using core::Element;
    return {Element::tracks,    Element::midi_notes,   Element::audio_regions, Element::tempo_map,
            Element::meter_map, Element::track_states, Element::plugin_state,  Element::stock_plugins};
}

core::Result<core::PluginSet> ProToolsSourceAdapter::read_plugins(const std::filesystem::path& project,
                                                                  const core::ReadOptions&) const {
    // Load problems, including cancellation, are returned as they are.
    const auto loaded = TRY(readings_.load(project, read_session_operation, "Choose a complete saved session and retry"));
    const SessionReading& reading = *loaded;
    if (!reading.document) return std::unexpected(reading.document.error());
    if (!reading.notes_only && cancelled(reading.notes_only.error())) return std::unexpected(reading.notes_only.error());
    // Only the audio tracks of a comp read are carried; a notes-only session carries none.
    std::vector<std::string> carried;
    // Track identities are passed only when the strict read failed and the comp read succeeded. A
    // notes-only session, or a comp failure other than cancellation, passes an empty list.
    if (!reading.notes_only && reading.comp) {
        for (const core::Selection& selection : reading.comp->audio) carried.push_back(selection.track_identity);
    } else if (!reading.comp && cancelled(reading.comp.error())) {
        return std::unexpected(reading.comp.error());
    }
    return read_session_inserts(*reading.document, carried);
}

}  // namespace porterly::pro_tools
