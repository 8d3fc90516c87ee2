/*
 * Writes a Live Set folder. It checks that every chain, clip and lane names an existing session
 * track and that mix states match the track count. It splits tracks that hold both audio and notes
 * and remaps all per-track references to the new numbering. Each distinct audio source is checked
 * to be plain WAV or AIFF and given a numbered path under Samples/Imported. The set is built in
 * full mode when the session carries anything beyond plain notes and one tempo, written with its
 * media, and checked on disk; the folder is kept only when that check finds nothing.
 */
#include "live/writing/set_folder_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "core/files/bounded_read.h"
#include "core/files/project_folder.h"
#include "live/templates/template_tree.h"
#include "live/writing/set_builder.h"
#include "live/writing/written_set_check.h"

namespace porterly::live {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view operation = "write Live Set";
constexpr std::string_view media_advice = "Your original is unchanged. Restore the audio files beside the session and convert again";
constexpr std::string_view reference_advice = "Convert again from your original session";
// Clip gains above this value are reported once in the notes after the set is written.
constexpr double loudest_clip_gain = 15.848931924611135;

constexpr core::MediaCopyTexts live_media_texts{
    operation,
    media_advice,
    "An audio file could not be read. Restore it and retry",
    media_advice,
    "An audio file changed after the session was read. Nothing was written",
    media_advice,
};

std::unexpected<core::Problem> refused(std::string_view item, std::string_view message, std::string_view advice) {
    return std::unexpected(core::refuse(operation, item, message, advice));
}

// The session with Live's rule applied: a track holds audio clips or notes, not both.
struct Reshaped {
    core::SessionModel session;
    std::vector<std::uint64_t> source_of;     // for each new track, the session track it came from
    std::vector<std::uint64_t> first_new_of;  // for each session track, its first new track
    std::vector<core::AudioClip> clips;
    // Number of session tracks that were split in two.
    std::uint64_t split = 0;
};

// Expects every clip's track to be below the session's track count, as checked in write_live_set,
// because has_audio is indexed by it. Example: tracks A (audio and notes) and B (notes) become A
// without notes, "A notes" and B, with first_new_of = {0, 2}, source_of = {0, 0, 1} and split = 1.
// Clips move to first_new_of, which is the audio half of a split pair.
Reshaped reshape(const core::SessionModel& session, std::span<const core::AudioClip> clips) {
    Reshaped out;
    out.session.tempo = session.tempo;
    out.session.ticks_per_quarter = session.ticks_per_quarter;
    std::vector<bool> has_audio(session.tracks.size(), false);
    for (const core::AudioClip& clip : clips) has_audio[static_cast<std::size_t>(clip.track)] = true;
    for (std::size_t i = 0; i < session.tracks.size(); ++i) {
        const core::SessionTrack& track = session.tracks[i];
        out.first_new_of.push_back(out.session.tracks.size());
        if (has_audio[i] && !track.notes.empty()) {
            // The audio half keeps the name and gets an empty note list; the notes go to the
            // following track, whose name has " notes" appended.
            out.session.tracks.push_back({track.name, {}});
            out.session.tracks.push_back({track.name + " notes", track.notes});
            out.source_of.insert(out.source_of.end(), {i, i});
            ++out.split;
        } else {
            out.session.tracks.push_back(track);
            out.source_of.push_back(i);
        }
    }
    for (core::AudioClip clip : clips) {
        clip.track = out.first_new_of[static_cast<std::size_t>(clip.track)];
        out.clips.push_back(std::move(clip));
    }
    return out;
}

core::Problem unreadable_source(const fs::path& source, std::string_view detail) {
    return core::with_detail(core::refuse(operation, source.string(), live_media_texts.unreadable_message, media_advice),
                             detail);
}

// Opens a source to learn its kind and size; its bytes are checked as they are copied.
core::Result<std::uint64_t> plain_audio_size(const fs::path& source) {
    auto file = core::open_regular_file(source, operation, media_advice);
    if (!file) return std::unexpected(unreadable_source(source, file.error().message));
    struct stat status {};
    if (::fstat(file->get(), &status) != 0)
        return std::unexpected(unreadable_source(source, core::IoError::from_errno(errno).display()));
    // head is zeroed so the view below is defined even when no read happens. A file of 12 bytes or
    // fewer is refused.
    char head[12] = {};
    const bool long_enough = status.st_size > 12;
    if (long_enough && ::pread(file->get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        return std::unexpected(unreadable_source(source, core::IoError::from_errno(errno).display()));
    const std::string_view bytes(head, sizeof head);
    // Bytes 0–3 and 8–11 decide the kind. AIFF-C carries a different form type, so it is refused
    // along with anything else.
    const bool wav = bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WAVE";
    const bool aiff = bytes.starts_with("FORM") && bytes.substr(8, 4) == "AIFF";
    if (!long_enough || (!wav && !aiff))
        return refused(source.string(),
                       "Your project is not changed. This audio file is not a plain WAV or AIFF file. Compressed AIFF-C "
                       "cannot go into a Live Set",
                       "Export the audio as WAV or AIFF from your program, then convert again");
    return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

// Keeps ASCII letters, digits, '-' and '.', turns every other byte into '_', and drops UTF-8
// continuation bytes so each multibyte character becomes one '_'. The last 80 characters are kept
// so the extension survives. Example: "Café 1.wav" with number 3 gives
// "Samples/Imported/0003-Caf__1.wav".
std::string placed_sample_path(const fs::path& source, std::size_t number) {
    std::string name = source.filename().string();
    if (name.empty()) name = "audio";
    std::string safe;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if ((byte & 0xC0) == 0x80) continue;  // the rest of a character already replaced
        const bool kept = (byte < 0x80 && std::isalnum(byte)) || byte == '-' || byte == '.';
        safe += kept ? static_cast<char>(byte) : '_';
    }
    if (safe.size() > 80) safe = safe.substr(safe.size() - 80);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Samples/Imported/%04zu-", number);
    return prefix + safe;
}

core::Result<core::WrittenProject> write_live_set(const core::SessionModel& session, std::span<const core::AudioClip> clips,
                                                  const core::TimingSet& timing,
                                                  std::span<const core::AutomationLane> lanes,
                                                  std::span<const core::PluginChain> chains, const fs::path& output) {
    // Every track reference is checked against the session before anything is reshaped or written,
    // because reshape and the remapping below index by these numbers.
    const std::size_t tracks = session.tracks.size();
    for (const core::PluginChain& chain : chains)
        if (chain.track >= tracks)
            return refused("plug-ins", "A plug-in chain sits on a track the session does not have. Nothing was written",
                           reference_advice);
    for (const core::AudioClip& clip : clips)
        if (clip.track >= tracks)
            return refused("audio region", "An audio region sits on a track the session does not have. Nothing was written",
                           reference_advice);
    // A lane is refused like a chain rather than dropped without a word.
    for (const core::AutomationLane& lane : lanes)
        if (lane.track >= tracks)
            return refused("automation", "An automation lane sits on a track the session does not have. Nothing was written",
                           reference_advice);
    // Mix states are one a track or none; a shorter list would leave tracks without their own.
    if (!timing.mix_states.empty() && timing.mix_states.size() != tracks)
        return refused("mixer", "The mixer settings do not match the tracks of the session. Nothing was written",
                       reference_advice);

    Reshaped reshaped = reshape(session, clips);
    std::vector<core::Entry> notes;
    if (reshaped.split > 0)
        notes.push_back({core::Element::tracks, core::Fate::approximated,
                         std::to_string(reshaped.split) +
                             " tracks held both audio and notes. Live tracks hold one kind, so the notes sit on a track "
                             "of their own beside it."});
    std::vector<core::MixState> mix;
    // Each new track takes the mix state of its source, so both halves of a split track get the
    // same one. With no mix states the list stays empty.
    for (std::uint64_t source : reshaped.source_of)
        if (!timing.mix_states.empty()) mix.push_back(timing.mix_states[static_cast<std::size_t>(source)]);
    std::vector<core::AutomationLane> moved_lanes(lanes.begin(), lanes.end());
    // Lanes and chains move to first_new_of, which is the audio half of a split pair.
    for (core::AutomationLane& lane : moved_lanes) lane.track = reshaped.first_new_of[static_cast<std::size_t>(lane.track)];
    std::vector<core::PluginChain> moved_chains(chains.begin(), chains.end());
    for (core::PluginChain& chain : moved_chains) chain.track = reshaped.first_new_of[static_cast<std::size_t>(chain.track)];

    PlacedMedia media;
    std::vector<core::MediaCopy> copies;
    // Each distinct source path is sized and numbered once, in clip order. Its number is the count
    // of copies so far, so names start at 0000 and stay distinct even when file names match.
    for (const core::AudioClip& clip : reshaped.clips) {
        if (media.relative_paths.contains(clip.file->path)) continue;
        std::uint64_t size = TRY(plain_audio_size(clip.file->path));
        std::string relative = placed_sample_path(clip.file->path, copies.size());
        media.relative_paths.emplace(clip.file->path, relative);
        media.sizes.emplace(relative, size);
        copies.push_back({clip.file->path, relative, clip.file->sha256});
    }

    // Plain-MIDI mode is used only with no audio, no tempo points, signatures, markers, mix
    // states, lanes or chains, and no gradual tempo change. Only that mode is read back inside
    // build_live_set_xml.
    const bool full = !reshaped.clips.empty() || !timing.tempo_points.empty() || !timing.time_signatures.empty() ||
                      !timing.markers.empty() || !timing.mix_states.empty() || !lanes.empty() || !chains.empty() ||
                      timing.gradual_tempo_changes > 0;
    BuiltSet built;
    if (full) {
        AudioPrototypes prototypes = TRY(load_audio_prototypes());
        AudioContext audio{prototypes.track, prototypes.clip, reshaped.clips, &media};
        built = TRY(build_live_set_xml(reshaped.session, &audio, SetExtras{&timing, mix, moved_lanes, moved_chains}));
    } else {
        built = TRY(build_live_set_xml(reshaped.session, nullptr, {}));
    }
    notes.insert(notes.end(), built.notes.begin(), built.notes.end());

    // The folder is created, then media are copied before the set file is written, so the on-disk
    // check sees the set together with its samples.
    core::ProjectFolderWriter folder(output, live_media_texts);
    TRY(folder.create_output());
    TRY(folder.copy_media(copies));
    TRY(folder.write_file(live_set_file_name, built.bytes));
    // The set is checked on disk after writing. keep() runs only when there are no findings;
    // otherwise the findings are joined with "; " into the refusal.
    std::vector<std::string> findings = check_written_live_set(output);
    if (!findings.empty()) {
        std::string joined;
        for (const std::string& finding : findings) joined += (joined.empty() ? "" : "; ") + finding;
        return refused("the new Live Set", "The new set did not pass its own check (" + joined + "). Nothing was kept",
                       "Your original is unchanged. Try again, or tell support what you were converting");
    }
    folder.keep();
    // At most one note is added, however many clips exceed the gain.
    for (const core::AudioClip& clip : reshaped.clips) {
        if (clip.gain > loudest_clip_gain) {
            notes.push_back({core::Element::volume, core::Fate::approximated,
                             "Some audio is louder than Live's clip gain allows, so it was set to the most Live offers."});
            break;
        }
    }
    return core::WrittenProject{output / live_set_file_name, std::move(notes)};
}

}  // namespace porterly::live
