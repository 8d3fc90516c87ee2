/*
 * Reads a saved project's ProjectData, turns its audio regions into placements, sets aside those
 * whose files are not found beside the bundle, and pins the rest through collect_logic_media.
 * read_session_audio returns an empty SessionAudio with no media when there is no AuFl chunk, no
 * clip, or no surviving placement. kept_tracks chooses which intake tracks become session tracks.
 */
#include "logic/media/session_audio.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/files/bounded_read.h"
#include "logic/documents/native_lookups.h"

namespace porterly::logic {

namespace fs = std::filesystem;

namespace {
// Placements name their media only by file name, so one name recorded with two directories cannot
// be resolved and is refused; repeating a name with the same directory is accepted.
core::Status refuse_same_name_elsewhere(const std::vector<NativeFile>& files) {
    std::map<std::string, std::string> directories;
    for (const NativeFile& file : files) {
        auto [found, added] = directories.emplace(file.name, file.directory);
        if (!added && found->second != file.directory)
            return std::unexpected(core::refuse(
                "read Logic session", file.name,
                "Two different audio files with this name are in different folders, so Porterly cannot tell which "
                "one a region plays. Your original is unchanged",
                "Save a copy of the project with its audio collected into one folder in Logic, then convert the copy"));
    }
    return core::ok();
}
}  // namespace

core::Result<SessionAudio> read_session_audio(const fs::path& bundle, const LogicIntake& intake, bool unstretched_flex) {
    const std::string document = TRY(core::read_bounded_file(bundle / "Alternatives/000/ProjectData",
                                                             "read Logic ProjectData",
                                                             "Keep the original and review the saved project again"));
    const Bytes bytes = as_bytes(document);
    std::vector<ProjectDataChunk> chunks = TRY(parse_project_data(bytes));
    SessionAudio session;
    if (std::none_of(chunks.begin(), chunks.end(), [](const ProjectDataChunk& c) { return c.has_tag("AuFl"); }))
        return session;

    // More than one tempo change, or a tempo that is not a whole number such as 120.5, takes the
    // rounded-tempo reader; a single whole tempo takes the reviewed reader.
    const bool rounded = intake.tempo_changes.size() >= 2 || intake.tempo != std::trunc(intake.tempo);
    NativeAudio audio = rounded ? TRY(read_logic_audio_rounded_tempo(bytes, intake, unstretched_flex))
                                : TRY(read_reviewed_logic_audio(bytes, intake, unstretched_flex));
    if (audio.clips.empty()) return session;
    TRY(refuse_same_name_elsewhere(audio.files));

    // File directories are resolved against the folder that holds the bundle; a bundle given as a
    // bare name resolves against ".".
    const fs::path base = bundle.has_parent_path() ? bundle.parent_path() : fs::path(".");
    std::set<std::string> missing;
    for (const NativeFile& file : audio.files) {
        std::error_code error;
        // exists with an error_code returns false on failure, so a file that cannot be looked at
        // counts as missing.
        if (!fs::exists(base / file.directory / file.name, error)) missing.insert(file.name);
    }
    // A region whose file is missing is only counted and its track noted; every other placement is
    // moved into the session in its original order.
    for (Placement& placement : audio.clips) {
        if (missing.contains(placement.media)) {
            session.tracks_with_missing_audio.insert(placement.track);
            ++session.missing_regions;
        } else {
            session.placements.push_back(std::move(placement));
        }
    }
    for (NativeFile& file : audio.files)
        if (!missing.contains(file.name)) session.files.push_back(std::move(file));
    // This counts distinct missing names, not regions, so three regions playing one lost file give
    // missing_files 1 and missing_regions 3.
    session.missing_files = missing.size();
    if (session.placements.empty()) return session;

    // The copy takes its clips and files from the session because the entries in audio were moved
    // from above; audio.flexed was not moved and is still read below.
    NativeAudio found = audio;
    found.clips = session.placements;
    found.files = session.files;
    session.media = TRY(collect_logic_media(bundle, found));
    const std::set<std::string> flexed(audio.flexed.begin(), audio.flexed.end());
    // Only surviving placements whose identity is listed as flexed are counted.
    for (const Placement& placement : session.placements)
        if (flexed.contains(placement.identity)) ++session.flexed_regions;
    return session;
}

std::vector<LogicTrack> kept_tracks(const LogicIntake& intake, const std::set<std::uint64_t>& tracks_with_audio) {
    // Tracks named by a MIDI region join the audio tracks, so each row is tested once.
    std::set<std::uint64_t> used = tracks_with_audio;
    // A track counts as used when it has surviving audio or at least one MIDI region.
    for (const LogicMidiRegion& region : intake.midi_regions) used.insert(region.track);
    std::vector<LogicTrack> kept;
    std::span<const LogicTrack> rows = intake.tracks;
    while (const LogicTrack* track = next_kept_track(rows, used, {})) kept.push_back(*track);
    return kept;
}

}  // namespace porterly::logic
