/*
 * Tests check_packaged_audio, which validates a PackagedSession of audio files and of tracks
 * holding clips, returning success or the message of the first rule that fails. usable_session
 * builds a valid baseline, and each case changes one field of a fresh copy, so each expected
 * message belongs to a single rule. Messages are compared exactly, and several different faults
 * share one text.
 */
#include "core/media/packaged_audio.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace porterly::core {
namespace {

PackagedSession usable_session() {
    PackagedSession session;
    // Each audio file is name, frames and channels: a.wav has 1000 stereo frames, b.wav 500 mono
    // frames.
    session.audio_files = {{"a.wav", 1000, 2}, {"b.wav", 500, 1}};
    // Verse reads 600 frames from offset 400, ending exactly at frame 1000; Chorus uses all 500
    // frames of b.wav, placed at timeline position 48,000.
    session.tracks = {
        {"t1", {{"c1", "Verse", "a.wav", 0, 600, 400}}},  // offset + duration equals the file's frames
        {"t2", {{"c2", "Chorus", "b.wav", 48'000, 500, 0}}},
    };
    return session;
}

TEST(CheckPackagedAudio, AcceptsAUsableSession) { EXPECT_TRUE(check_packaged_audio(usable_session()).has_value()); }

TEST(CheckPackagedAudio, GivesTheFirstFailure) {
    const std::string bad_file =
        "An audio file is missing, repeated or not mono or stereo. Restore a complete mono or stereo WAV";
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        std::function<void(PackagedSession&)> change;
        std::string message;
    };
    // Offset 401 with duration 600 ends at 1001, one past a.wav's 1000 frames; an offset of max
    // overflows offset plus duration, and a position of max - 10 plus 600 overflows the timeline.
    // "No clips" keeps both tracks, so the no-tracks rule passes first.
    const Case cases[] = {
        {"no tracks", [](PackagedSession& s) { s.tracks.clear(); },
         "Session has no tracks; select a session with audio content"},
        {"repeated file", [](PackagedSession& s) { s.audio_files.push_back({"a.wav", 10, 1}); }, bad_file},
        {"three channels", [](PackagedSession& s) { s.audio_files[1].channels = 3; }, bad_file},
        {"zero channels", [](PackagedSession& s) { s.audio_files[1].channels = 0; }, bad_file},
        {"no frames", [](PackagedSession& s) { s.audio_files[0].frames = 0; }, bad_file},
        {"repeated track", [](PackagedSession& s) { s.tracks[1].identity = "t1"; },
         "Duplicate track identity; export an unambiguous source revision"},
        {"absent audio", [](PackagedSession& s) { s.tracks[1].clips[0].audio_file = "c.wav"; },
         "Clip Chorus references absent audio; restore its packaged media"},
        {"clip identity repeated on another track", [](PackagedSession& s) { s.tracks[1].clips[0].identity = "c1"; },
         "Clip Chorus appears twice or has a range Porterly cannot use. Restore the source export"},
        {"zero duration", [](PackagedSession& s) { s.tracks[0].clips[0].duration = 0; },
         "Clip Verse appears twice or has a range Porterly cannot use. Restore the source export"},
        {"past the file's end", [](PackagedSession& s) { s.tracks[0].clips[0].source_offset = 401; },
         "Clip Verse appears twice or has a range Porterly cannot use. Restore the source export"},
        {"source range overflows", [max](PackagedSession& s) { s.tracks[0].clips[0].source_offset = max; },
         "Clip Verse appears twice or has a range Porterly cannot use. Restore the source export"},
        {"timeline range overflows", [max](PackagedSession& s) { s.tracks[0].clips[0].position = max - 10; },
         "Clip Verse appears twice or has a range Porterly cannot use. Restore the source export"},
        {"no clips", [](PackagedSession& s) { for (auto& track : s.tracks) track.clips.clear(); },
         "Session has no clips; select a session with audio content"},
    };
    // Each case starts from a fresh session, and ASSERT stops the test at the first change that is
    // wrongly accepted.
    for (const Case& c : cases) {
        PackagedSession session = usable_session();
        c.change(session);
        auto checked = check_packaged_audio(session);
        ASSERT_FALSE(checked.has_value()) << c.what;
        EXPECT_EQ(checked.error(), c.message) << c.what;
    }
}

}  // namespace
}  // namespace porterly::core
