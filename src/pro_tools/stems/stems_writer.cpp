/*
 * Writes a Pro Tools result folder: a notes session holding every track except those with only
 * audio, one rendered stem file per audio track, and instructions. write_pro_tools_stems builds
 * the notes session in memory, fills a StemsOutcome and writes the session file. It then hands off
 * to write_with_audio, which renders each track through render_track_stem and writes the
 * instructions. If that second stage fails, the whole output folder is removed. The returned notes
 * come from stems_notes over the same outcome.
 */
#include "pro_tools/stems/stems_writer.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "core/errors/cancellation.h"
#include "core/files/durable_file.h"
#include "core/files/output_files.h"
#include "platform/files.h"
#include "pro_tools/document/session_file.h"
#include "pro_tools/stems/stem_file.h"
#include "pro_tools/stems/stem_problems.h"
#include "pro_tools/stems/stems_notes.h"
#include "pro_tools/writer/session_writer.h"

namespace porterly::pro_tools {

namespace fs = std::filesystem;

namespace {

// Control characters become spaces: our own reader refuses names that hold them.
std::string clean_track_name(std::string_view name, bool& changed) {
    std::string cleaned;
    std::size_t i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        // Bytes below 0x20 and DEL each become one space.
        if (lead < 0x20 || lead == 0x7F) {
            cleaned.push_back(' ');
            // changed is only ever set, never cleared, so the caller must start it at false.
            changed = true;
            ++i;
        } else if (lead == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            cleaned.push_back(' ');
            changed = true;
            i += 2;
        } else {
            cleaned.push_back(name[i++]);
        }
    }
    return cleaned;
}

// bytes is empty when no track was kept; tracks maps each kept track back to its position in the
// source session.
struct NotesSession {
    std::optional<Bytes> bytes;
    std::vector<std::size_t> tracks;  // positions in the source session
    std::uint64_t renamed = 0;
};

core::Result<NotesSession> write_notes_session(const core::SessionModel& session, std::span<const core::AudioClip> clips) {
    std::vector<bool> has_audio(session.tracks.size(), false);
    for (const core::AudioClip& clip : clips)
        if (clip.track < has_audio.size()) has_audio[clip.track] = true;
    NotesSession notes;
    core::SessionModel subset;
    // Apart from the kept tracks, only the tempo and the grid are copied into the subset.
    subset.tempo = session.tempo;
    subset.ticks_per_quarter = session.ticks_per_quarter;
    for (std::size_t t = 0; t < session.tracks.size(); ++t) {
        // A track is dropped only when it has audio and no notes; tracks with neither are kept.
        if (session.tracks[t].notes.empty() && has_audio[t]) continue;
        core::SessionTrack track = session.tracks[t];
        bool changed = false;
        track.name = clean_track_name(track.name, changed);
        if (changed) ++notes.renamed;
        subset.tracks.push_back(std::move(track));
        notes.tracks.push_back(t);
    }
    // No session bytes are produced when every track was dropped.
    if (!subset.tracks.empty()) notes.bytes = TRY(write_pro_tools_session(subset));
    return notes;
}

std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool is_muted(const core::TimingSet& timing, std::size_t track) {
    // A track with no mix state counts as not muted.
    return track < timing.mix_states.size() && (timing.mix_states[track].mute || timing.mix_states[track].switched_off);
}

void count_lanes(const core::TimingSet&, std::span<const core::AutomationLane> lanes, const std::vector<bool>& has_audio,
                 StemsOutcome& outcome) {
    for (const core::AutomationLane& lane : lanes) {
        // A lane on a track with no clips, or on a track index past the session's end, counts as
        // elsewhere.
        if (lane.track < has_audio.size() && has_audio[lane.track])
            ++outcome.lanes_on_audio_tracks;
        else
            ++outcome.lanes_elsewhere;
    }
}

// Deletes the whole output folder, ignoring any failure, and returns the original problem so that
// it reaches the caller instead of a cleanup error.
core::Problem remove_output(const fs::path& output, core::Problem problem) {
    std::error_code ignored;
    fs::remove_all(output, ignored);
    return problem;
}

core::Result<core::WrittenProject> write_with_audio(const core::SessionModel& session,
                                                    std::span<const core::AudioClip> clips,
                                                    const core::TimingSet& timing,
                                                    std::span<const core::AutomationLane> lanes, const fs::path& output,
                                                    const NotesSession& notes, StemsOutcome& outcome) {
    const fs::path audio_folder = output / audio_folder_name;
    // mkdir fails when the folder already exists, so an existing audio folder is refused rather
    // than reused.
    if (::mkdir(audio_folder.c_str(), 0777) != 0)
        return std::unexpected(core::with_io_cause(
            refuse_convert_session(audio_folder.string(), "The audio folder could not be made", writable_location_advice),
            core::IoError::from_errno(errno)));

    // Clips keep their list order within each track; a clip naming a track past the session's end
    // is counted and dropped.
    std::vector<std::vector<const core::AudioClip*>> per_track(session.tracks.size());
    for (const core::AudioClip& clip : clips) {
        if (clip.track < per_track.size())
            per_track[clip.track].push_back(&clip);
        else
            ++outcome.clips_of_missing_tracks;
    }
    const StemInput input{session, timing, lanes};
    std::vector<std::string> files;
    // The number of tracks with clips is the total for progress reporting.
    const auto audio_tracks = static_cast<std::uint64_t>(
        std::count_if(per_track.begin(), per_track.end(), [](const auto& track_clips) { return !track_clips.empty(); }));
    std::uint64_t rendered_tracks = 0;
    for (std::size_t t = 0; t < per_track.size(); ++t) {
        if (per_track[t].empty()) continue;
        const std::string name = stem_file_name(t, session.tracks[t].name);
        RenderedStem rendered = TRY(render_track_stem(input, t, per_track[t], audio_folder, name, outcome.counts));
        // A track whose clips were all left out renders nothing and adds no file name.
        if (rendered.written) files.push_back(name);
        // Rendering takes a while for long sessions: one step per track.
        core::report_progress("audio", ++rendered_tracks, audio_tracks);
    }
    outcome.files_written = files.size();

    core::WrittenProject written;
    if (!files.empty()) {
        const std::string text =
            instructions_text(notes.bytes.has_value(), clips.front().file->sample_rate, session.tempo, files);
        auto cannot_save = [&](const core::IoError& error) {
            return core::with_io_cause(refuse_convert_session(output.string(), "The instructions could not be saved",
                                                              writable_location_advice),
                                       error);
        };
        TRY(core::write_new_file(output / instructions_name, text, cannot_save));
        // The folder is synced after the instructions file is created, so its entry is made
        // durable too.
        if (auto synced = platform::sync_folder(output); !synced)
            return std::unexpected(cannot_save(core::IoError::from_errno(synced.error())));
        written.notes = stems_notes(timing, outcome);
        written.notes.push_back({core::Element::audio_regions, core::Fate::approximated,
                                 "Audio is written as one file per track in the folder " +
                                     std::string(audio_folder_name) +
                                     ", lined up from the start of the session; import them into Pro Tools as "
                                     "described in Read me first.txt. The clips are not separate regions there."});
        // The project points at the notes session when one exists, otherwise at the instructions.
        written.project_path = output / (notes.bytes ? notes_session_name : instructions_name);
        return written;
    }
    // With no stem and no notes session there is nothing usable; the caller then removes the
    // output folder.
    if (!notes.bytes)
        return std::unexpected(refuse_convert_session("audio",
                                                      "Every audio region is muted or unusable, so there is nothing to write",
                                                      "Unmute the audio in the original session and convert again"));
    std::error_code removed;
    // Removing a folder this way succeeds only while it is empty, and any error is ignored.
    fs::remove(audio_folder, removed);
    written.notes = stems_notes(timing, outcome);
    written.notes.push_back({core::Element::audio_regions, core::Fate::lost,
                             "No audio was written because every audio region was left out."});
    written.project_path = output / notes_session_name;
    return written;
}

}  // namespace

core::Result<core::WrittenProject> write_pro_tools_stems(const core::SessionModel& session,
                                                         std::span<const core::AudioClip> clips,
                                                         const core::TimingSet& timing,
                                                         std::span<const core::AutomationLane> lanes,
                                                         const fs::path& output) {
    // The notes session is built in memory before anything is written here.
    const NotesSession notes = TRY(write_notes_session(session, clips));
    StemsOutcome outcome;
    outcome.session_written = notes.bytes.has_value();
    outcome.renamed_tracks = notes.renamed;
    std::vector<bool> has_audio(session.tracks.size(), false);
    for (const core::AudioClip& clip : clips)
        if (clip.track < has_audio.size()) has_audio[clip.track] = true;
    // Muted note tracks are counted only among the tracks kept in the notes session.
    for (std::size_t t : notes.tracks) {
        if (is_muted(timing, t)) ++outcome.muted_note_tracks;
    }
    for (std::size_t t = 0; t < session.tracks.size(); ++t)
        if (has_audio[t] && session.tracks[t].notes.empty()) outcome.some_track_only_audio = true;
    count_lanes(timing, lanes, has_audio, outcome);

    core::OutputFiles files;
    if (notes.bytes) files.emplace(std::string(notes_session_name), as_text(*notes.bytes));
    // Without clips only the notes session is written, and one must exist.
    if (clips.empty()) {
        if (!notes.bytes)
            return std::unexpected(refuse_convert_session("Pro Tools session", "The session holds no tracks to write",
                                                          "Choose a session with at least one track"));
        TRY(core::write_output_files(output, files));
        outcome.without_audio = true;
        return core::WrittenProject{output / notes_session_name, stems_notes(timing, outcome)};
    }
    TRY(core::write_output_files(output, files));
    // Only a failure from the audio stage removes the output folder, including the notes session
    // saved just before.
    auto written = write_with_audio(session, clips, timing, lanes, output, notes, outcome);
    if (!written) return std::unexpected(remove_output(output, std::move(written).error()));
    return written;
}

}  // namespace porterly::pro_tools
