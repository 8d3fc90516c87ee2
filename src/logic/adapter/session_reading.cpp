/*
 * Turns a Logic project bundle into a SessionModel. It reads the kept project, builds one track of
 * notes for each kept Logic track, then appends a " (muted)" twin for each track that has notes
 * from muted regions. When media are present, every audio placement becomes a clip whose start and
 * end are converted from samples to ticks. Whatever is dropped, cut or placed inexactly is written
 * to the session's ledger notes. read_logic_timing reads the same project and builds the tempo,
 * meter and mix states; it adds one muted mix state for each twin.
 */
#include "logic/adapter/session_reading.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/errors/cancellation.h"
#include "core/report/ledger.h"
#include "core/time/tempo_walk.h"
#include "logic/audio/native_audio.h"
#include "logic/intake/logic_intake.h"
#include "logic/media/kept_project.h"

namespace porterly::logic {

namespace {
using core::count_phrase;
using core::Element;
using core::Fate;

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

void note(std::vector<core::Entry>& notes, Element element, Fate fate, std::string text) {
    core::push_ledger_entry(notes, element, fate, std::move(text));
}

// Turns the counts gathered while expanding regions into approximated midi_notes ledger entries.
// Each nonzero count gives one entry, with singular or plural wording. The muted-region wording
// depends on whether muted notes were left out or kept.
void tally_notes(std::vector<core::Entry>& notes, const NoteTally& tally, bool leave_out_muted) {
    auto add = [&](std::string text) { note(notes, Element::midi_notes, Fate::approximated, std::move(text)); };
    if (const std::uint64_t n = tally.muted_regions; n != 0) {
        if (leave_out_muted)
            add(n == 1 ? "1 region is muted in your session; its notes were left out as you chose."
                       : std::to_string(n) + " regions are muted in your session; their notes were left out as you chose.");
        else
            add(n == 1 ? "1 region is muted in your session; it is kept and stays muted."
                       : std::to_string(n) + " regions are muted in your session; they are kept and stay muted.");
    }
    if (tally.controller_points != 0)
        add(count_phrase(tally.controller_points, "controller point", "controller points") +
            " (sustain pedal and similar) are not carried over.");
    if (tally.other_events != 0)
        add(count_phrase(tally.other_events, "other event", "other events") +
            " (such as pitch bend or program changes) are not carried over.");
    auto was = [](std::uint64_t n) { return n == 1 ? "was" : "were"; };
    if (const std::uint64_t n = tally.cut_at_end; n != 0)
        add(count_phrase(n, "note", "notes") + " ending at a region's edge " + was(n) + " cut to it.");
    if (const std::uint64_t n = tally.cut_at_start; n != 0)
        add(count_phrase(n, "note", "notes") + " starting before " + (n == 1 ? "its" : "their") + " region " + was(n) +
            " cut to the region's start.");
    if (const std::uint64_t n = tally.outside; n != 0)
        add(count_phrase(n, "note", "notes") + " outside the edges of a region " + was(n) + " left out.");
}

// Notes of one track, split by whether their region was muted; the muted ones later become a
// separate track.
struct TrackNotes {
    std::vector<core::NoteItem> audible, muted;
};

// Scans every MIDI region in the intake and uses only those on this track. Muted regions that have
// notes are counted even when they are then left out.
core::Result<TrackNotes> track_notes(const LogicTrack& track, const LogicIntake& intake, const core::ReadOptions& options,
                                     NoteTally& tally) {
    TrackNotes notes;
    for (const LogicMidiRegion& region : intake.midi_regions) {
        if (region.track != track.number) continue;
        if (region.muted && !region.notes.empty()) {
            ++tally.muted_regions;
            tally.muted_notes += region.notes.size();
        }
        if (region.muted && (options.leave_out_muted_regions || region.notes.empty())) continue;
        NoteTally scratch;
        // A muted region expands into a throwaway tally, so its cuts, controllers and outside
        // notes do not reach the report.
        auto made = region_notes(region, region.muted ? scratch : tally);
        if (!made) {
            // If the failure came from a stop request, TRY returns the cancellation problem;
            // otherwise the region is refused and named by its track and region.
            TRY(core::check_cancelled());
            return std::unexpected(refuse_read_logic_session(track.name + " / " + region.name, made.error()));
        }
        auto& into = region.muted ? notes.muted : notes.audible;
        into.insert(into.end(), made->begin(), made->end());
    }
    return notes;
}

// The result never fails. exact is only ever cleared, so after several calls it is true only if
// every conversion came out whole.
core::Result<std::uint64_t> clip_ticks_exact(std::uint64_t samples, const LogicIntake& intake, std::uint16_t tempo,
                                             bool& exact) {
    auto [ticks, whole] = samples_to_ticks(samples, static_cast<std::uint32_t>(intake.sample_rate), tempo,
                                           intake.ticks_per_quarter);
    exact = exact && whole;
    return ticks;
}
}  // namespace

core::Problem refuse_read_logic_session(std::string_view item, std::string_view message) {
    return core::refuse("read Logic session", item, message,
                        "Your saved Logic project is unchanged. Choose a supported project or convert with the full "
                        "conversion");
}

// Ticks are samples × ticks_per_quarter × tempo / (rate × 60), rounded half up by adding half the
// divisor. The 128-bit product cannot overflow, and the result saturates at UINT64_MAX. Example:
// 44100 samples at 44100 Hz, 120 bpm and 960 ticks per quarter give 5080320000 / 2646000 = 1920
// ticks, and the flag is true.
std::pair<std::uint64_t, bool> samples_to_ticks(std::uint64_t samples, std::uint32_t rate, std::uint16_t tempo,
                                                std::uint32_t ticks_per_quarter) {
    using u128 = unsigned __int128;
    const u128 scaled = u128{samples} * ticks_per_quarter * tempo;
    const u128 divisor = u128{rate} * 60;
    const u128 ticks = (scaled + u128{rate} * 30) / divisor;
    return {ticks > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(ticks), scaled % divisor == 0};
}

// Tempo points are listed only when there are two or more tempo changes, and a meter only when it
// is not 4/4. Mix states are one per kept track followed by `twins` muted ones. The list is
// emptied when every state equals the default MixState.
core::TimingSet build_logic_timing(const LogicIntake& intake, const std::vector<LogicTrack>& kept, std::uint64_t twins) {
    core::TimingSet timing;
    if (intake.tempo_changes.size() >= 2)
        for (const LogicTempoChange& change : intake.tempo_changes) timing.tempo_points.push_back({change.position, change.bpm});
    if (intake.meter_numerator != 4 || intake.meter_denominator != 4)
        timing.time_signatures.push_back(
            {0, static_cast<std::uint32_t>(intake.meter_numerator), static_cast<std::uint32_t>(intake.meter_denominator)});
    for (const LogicTrack& track : kept) timing.mix_states.push_back({1.0, 0.0, track.muted, track.soloed, track.power_off});
    for (std::uint64_t i = 0; i < twins; ++i) timing.mix_states.push_back({1.0, 0.0, true, false, false});
    if (std::all_of(timing.mix_states.begin(), timing.mix_states.end(),
                    [](const core::MixState& state) { return state == core::MixState{}; }))
        timing.mix_states.clear();
    for (const LogicTempoChange& change : intake.tempo_changes) timing.gradual_tempo_changes += change.flag ? 1 : 0;
    return timing;
}

core::Result<core::SessionModel> read_logic_session(const std::filesystem::path& bundle, const core::ReadOptions& options) {
    std::shared_ptr<const KeptProject> project = TRY(read_kept_project(bundle, options.unstretched_flex));
    const LogicIntake& intake = project->intake;
    const SessionAudio& audio = project->audio;
    const std::vector<LogicTrack>& kept = project->kept;
    // Tracks are matched to the kept list by identity, not by number.
    std::set<std::string> kept_identities;
    for (const LogicTrack& track : kept) kept_identities.insert(track.identity);

    core::SessionModel session;
    session.tempo = intake.tempo;
    session.ticks_per_quarter = intake.ticks_per_quarter;
    std::vector<core::SessionTrack> twins;
    std::map<std::uint64_t, std::uint64_t> index_by_number;
    std::vector<std::string> without_content, without_audio;
    NoteTally tally;
    for (const LogicTrack& track : intake.tracks) {
        if (!kept_identities.contains(track.identity)) {
            (audio.tracks_with_missing_audio.contains(track.number) ? without_audio : without_content).push_back(track.name);
            continue;
        }
        TrackNotes notes = TRY(track_notes(track, intake, options, tally));
        // Maps a Logic track number to its session index. Twins are never entered here, so audio
        // clips can only land on kept tracks.
        index_by_number.emplace(track.number, session.tracks.size());
        session.tracks.push_back({track.name, std::move(notes.audible)});
        if (!notes.muted.empty()) twins.push_back({track.name + " (muted)", std::move(notes.muted)});
    }
    // The refusal text depends on whether missing audio files are the reason nothing was kept.
    if (session.tracks.empty()) {
        if (audio.missing_regions != 0)
            return std::unexpected(core::refuse(
                "read Logic session", "tracks",
                "None of the audio files this project uses could be found beside it, so there is nothing to carry "
                "over. Your original is unchanged",
                "Put the audio files back where the project expects them, or collect them in Logic first, then try again"));
        return std::unexpected(core::refuse("read Logic session", "tracks",
                                            "This project has no notes, audio or instruments that Porterly can carry "
                                            "over. Your original is unchanged",
                                            "Choose a project that has recorded or played content"));
    }
    // Twins go after all kept tracks, so the indices recorded in index_by_number stay valid.
    session.tracks.insert(session.tracks.end(), twins.begin(), twins.end());

    std::vector<core::Entry>& notes = session.notes;
    tally_notes(notes, tally, options.leave_out_muted_regions);
    if (const std::uint64_t n = audio.missing_regions; n != 0)
        note(notes, Element::audio_regions, Fate::lost,
             count_phrase(n, "audio region", "audio regions") + " use " +
                 count_phrase(audio.missing_files, "audio file", "audio files") +
                 " that could not be found beside the project, so they were left out.");
    if (const std::uint64_t n = audio.flexed_regions; n != 0)
        note(notes, Element::time_stretch, Fate::lost,
             n == 1 ? "1 audio region used Flex or another timing change, which is not carried over. It plays at its "
                      "original timing, so it may not line up with the beat as it did in Logic."
                    : std::to_string(n) + " audio regions used Flex or another timing change, which is not carried "
                                          "over. They play at their original timing, so they may not line up with the "
                                          "beat as they did in Logic.");
    const auto stacked = static_cast<std::uint64_t>(
        std::count_if(kept.begin(), kept.end(), [](const LogicTrack& track) { return track.stacked; }));
    if (stacked != 0)
        note(notes, Element::routing, Fate::lost,
             stacked == 1 ? "1 track is part of a track stack; the stack is not carried over and it is written as an "
                            "ordinary track."
                          : std::to_string(stacked) + " tracks are part of a track stack; the stack is not carried over "
                                                      "and they are written as ordinary tracks.");

    if (audio.media) {
        // With at most one tempo change and a whole-number tempo, clips are converted from sample
        // positions with exact integer arithmetic. Otherwise they are placed through the tempo map
        // from their native positions.
        const bool sample_route = intake.tempo_changes.size() < 2 && intake.tempo == std::trunc(intake.tempo);
        std::uint16_t tempo = 0;
        if (sample_route) tempo = TRY(require_whole_tempo(intake.tempo_changes.size(), intake.tempo));
        const core::TimingSet timing = build_logic_timing(intake, kept, 0);
        const double initial_bpm = intake.tempo_changes.empty() ? intake.tempo : intake.tempo_changes.front().bpm;
        const core::PreparedTempoMap map(timing.tempo_points, intake.ticks_per_quarter, initial_bpm);
        std::uint64_t inexact = 0;
        // The first placement of a file creates its AudioFileRef, and later placements of the same
        // file reuse it.
        std::map<std::string, core::SharedAudioFile, std::less<>> described;  // by file name: clips share one
        // Each placement must resolve to a listed file, a portable media name and a snapshot; any
        // miss refuses the whole read.
        for (const Placement& placement : audio.placements) {
            auto file = std::find_if(audio.files.begin(), audio.files.end(),
                                     [&](const NativeFile& f) { return f.name == placement.media; });
            if (file == audio.files.end())
                return std::unexpected(
                    refuse_read_logic_session(placement.name, "An audio region points at a file the project does not list"));
            auto portable = audio.media->media_by_name.find(placement.media);
            if (portable == audio.media->media_by_name.end())
                return std::unexpected(refuse_read_logic_session(
                    placement.name, "An audio file could not be found beside the project. Restore it and try again"));
            auto snapshot = std::find_if(audio.media->snapshots.begin(), audio.media->snapshots.end(),
                                         [&](const auto& pair) { return pair.second.relative == portable->second; });
            if (snapshot == audio.media->snapshots.end())
                return std::unexpected(refuse_read_logic_session(
                    placement.media, "An audio file could not be found beside the project. Restore it and try again"));
            // The rate is narrowed to 32 bits below, so larger rates are refused first.
            if (file->rate > UINT32_MAX)
                return std::unexpected(refuse_read_logic_session(placement.media, "This audio file's sample rate is not supported"));
            std::uint64_t start = 0, end = 0;
            bool exact = true;
            if (sample_route) {
                start = TRY(clip_ticks_exact(placement.position, intake, tempo, exact));
                // The end is converted on its own rather than from the duration, so start and end
                // each round to the nearest tick.
                end = TRY(clip_ticks_exact(placement.position + placement.duration, intake, tempo, exact));
            } else {
                // Native positions are counted from wide_region_origin in wide units per quarter
                // and are scaled here to the project's ticks per quarter.
                if (placement.native_position < wide_region_origin)
                    return std::unexpected(refuse_read_logic_session(placement.name, "An audio region starts before the project does"));
                const double exact_start = static_cast<double>(placement.native_position - wide_region_origin) /
                                           (static_cast<double>(wide_units_per_quarter) / intake.ticks_per_quarter);
                const double rounded = std::round(exact_start);
                // A value of 2^64 or more saturates to UINT64_MAX instead of overflowing the cast.
                start = rounded >= 18446744073709551616.0 ? UINT64_MAX : static_cast<std::uint64_t>(rounded);
                // The end is found by adding the clip's duration in seconds to its start time on
                // the tempo map and converting back, so the clip's length in ticks follows any
                // tempo changes it spans.
                const double end_time = map.seconds_at(start) + static_cast<double>(placement.duration) /
                                                                    static_cast<double>(intake.sample_rate);
                end = map.ticks_at(end_time);
                // Placement is exact only when the start fell on a whole tick and the end tick's
                // time is within half a sample of the true end.
                exact = exact_start == rounded &&
                        std::abs(map.seconds_at(end) - end_time) < 0.5 / static_cast<double>(intake.sample_rate);
            }
            auto track = index_by_number.find(placement.track);
            if (track == index_by_number.end())
                return std::unexpected(
                    refuse_read_logic_session(placement.name, "An audio region sits on a track this copy does not carry"));
            if (!exact) ++inexact;
            core::AudioClip clip;
            auto shared = described.find(placement.media);
            if (shared == described.end()) {
                shared = described.emplace(placement.media, core::AudioFileRef{snapshot->first, snapshot->second.sha256,
                                                                               file->frames,
                                                                               static_cast<std::uint32_t>(file->rate),
                                                                               file->channels}).first;
            }
            clip.file = shared->second;
            clip.track = track->second;
            clip.position = start;
            // If rounding puts the end before the start, the length is 0 rather than wrapping
            // around.
            clip.length = end >= start ? end - start : 0;
            clip.file_offset = placement.source_offset;
            clip.muted = placement.muted;
            session.audio_clips.push_back(std::move(clip));
        }
        if (inexact != 0)
            note(notes, Element::audio_regions, Fate::approximated,
                 inexact == 1 ? "1 audio region is placed to the nearest tick of the tempo grid, not to the exact sample."
                              : std::to_string(inexact) + " audio regions are placed to the nearest tick of the tempo "
                                                          "grid, not to the exact sample.");
        note(notes, Element::fades, Fate::lost, "Fades on audio regions are not read from the Logic project yet.");
        note(notes, Element::volume, Fate::lost, "Region gain is not read from the Logic project yet.");
    }
    // The no-audio note is added only when the project had no audio at all, not when its audio
    // went missing.
    if (audio.placements.empty() && audio.missing_regions == 0) notes.push_back(core::no_audio_regions_note());
    if (!without_content.empty())
        note(notes, Element::tracks, Fate::approximated,
             count_phrase(without_content.size(), "track", "tracks") + " without notes, audio or an instrument " +
                 (without_content.size() == 1 ? "was" : "were") + " not carried: " + joined(without_content) + ".");
    if (!without_audio.empty())
        note(notes, Element::tracks, Fate::approximated,
             count_phrase(without_audio.size(), "track", "tracks") + " held only audio whose files could not be found, so " +
                 (without_audio.size() == 1 ? "it was" : "they were") + " left out: " + joined(without_audio) + ".");
    return session;
}

// Unless muted regions are left out, counts one twin for each kept track that has a muted region
// with notes. Each twin adds one muted mix state after the kept tracks.
core::Result<core::TimingSet> read_logic_timing(const std::filesystem::path& bundle, const core::ReadOptions& options) {
    std::shared_ptr<const KeptProject> project = TRY(read_kept_project(bundle, options.unstretched_flex));
    const LogicIntake& intake = project->intake;
    const std::vector<LogicTrack>& kept = project->kept;
    std::uint64_t twins = 0;
    if (!options.leave_out_muted_regions)
        for (const LogicTrack& track : kept)
            twins += std::any_of(intake.midi_regions.begin(), intake.midi_regions.end(), [&](const LogicMidiRegion& region) {
                return region.track == track.number && region.muted && !region.notes.empty();
            });
    return build_logic_timing(intake, kept, twins);
}

}  // namespace porterly::logic
