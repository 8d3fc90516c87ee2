/*
 * Validates a packaged session before use. It requires tracks and audio files with unique names,
 * mono or stereo and nonzero length, plus track and clip identities unique across the session and
 * clips whose ranges fit their files. The first failure returns a message for the user; success
 * returns nothing.
 */
#include "core/media/packaged_audio.h"

#include <map>
#include <set>
#include <string_view>

namespace porterly::core {

namespace {

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

}  // namespace

std::expected<void, std::string> check_packaged_audio(const PackagedSession& session) {
    if (session.tracks.empty()) return fail("Session has no tracks; select a session with audio content");

    // Names are unique once this loop passes, so the map holds each clip's first match.
    std::map<std::string_view, const PackagedAudioFile*> files;
    for (const PackagedAudioFile& file : session.audio_files) {
        // emplace runs first, so a repeated name is caught before its format is checked; the keys
        // view the session's strings, valid for this call.
        bool usable = files.emplace(file.name, &file).second && (file.channels == 1 || file.channels == 2) &&
                      file.frames != 0;
        if (!usable)
            return fail("An audio file is missing, repeated or not mono or stereo. Restore a complete mono or stereo WAV");
    }

    std::set<std::string_view> track_identities;
    // Declared outside the track loop, so clip identities must be unique across all tracks, not
    // just within one.
    std::set<std::string_view> clip_identities;
    bool any_clip = false;
    for (const PackagedTrack& track : session.tracks) {
        if (!track_identities.insert(track.identity).second)
            return fail("Duplicate track identity; export an unambiguous source revision");
        for (const PackagedClip& clip : track.clips) {
            any_clip = true;
            auto found = files.find(clip.audio_file);
            if (found == files.end()) return fail("Clip " + clip.name + " references absent audio; restore its packaged media");
            std::uint64_t source_end = 0;
            std::uint64_t timeline_end = 0;
            // The source range must fit its file: with 1000 frames, offset 900 and duration 100
            // end at 1000 and pass, while duration 101 fails; sums that overflow are refused too.
            bool usable = clip_identities.insert(clip.identity).second && clip.duration != 0 &&
                          !__builtin_add_overflow(clip.source_offset, clip.duration, &source_end) &&
                          source_end <= found->second->frames &&
                          !__builtin_add_overflow(clip.position, clip.duration, &timeline_end);
            if (!usable)
                return fail("Clip " + clip.name +
                            " appears twice or has a range Porterly cannot use. Restore the source export");
        }
    }
    // Tracks that hold no clips at all leave the session unusable.
    if (!any_clip) return fail("Session has no clips; select a session with audio content");
    return {};
}

}  // namespace porterly::core
