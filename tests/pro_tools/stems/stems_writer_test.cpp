/*
 * Checks the Pro Tools stems writer. stem_file_name and stem_header are called directly, and
 * write_pro_tools_stems is called through StemsFixture, a session model with a Keys note track and
 * an empty Drums track at 120 bpm and 960 ticks per quarter. Clips come from WAV files written
 * into the temporary folder, carrying the hash and format the writer compares. Tests read back the
 * rendered 32-bit float samples after the 58-byte header, the Read me first.txt text and the notes
 * in order, and check that refusals and stops leave no output folder.
 */
#include "pro_tools/stems/stems_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "support/audio_fixtures.h"
#include "core/bytes/sha256.h"
#include "pro_tools/stems/stem_file.h"
#include "core/errors/cancellation.h"
#include "pro_tools/midi/midi_reader.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace porterly::pro_tools {
namespace {

namespace audio = porterly::testing::audio;
using porterly::testing::TempDir;

// The prefix is the track index plus one, at least two digits wide. Slashes and colons become
// dashes, outer spaces and trailing dots go, a name left empty becomes Track, non-ASCII letters
// stay, and a long name is cut to 100 characters.
TEST(StemFile, NamesFollowTheTrackNumberAndACleanedName) {
    EXPECT_EQ(stem_file_name(2, "Lead/Vox: take 2"), "03 Lead-Vox- take 2.wav");
    EXPECT_EQ(stem_file_name(6, "..."), "07 Track.wav");
    EXPECT_EQ(stem_file_name(0, "  (Bass) .mix. "), "01 (Bass) .mix.wav");
    EXPECT_EQ(stem_file_name(11, "Chœur Ünter 合唱"), "12 Chœur Ünter 合唱.wav");
    EXPECT_EQ(stem_file_name(99, std::string(150, 'a')), "100 " + std::string(100, 'a') + ".wav");
}

// 1000 frames × 2 channels × 4 bytes is 8000 data bytes. The RIFF size also counts the 50 header
// bytes after its size field. The layout is 12 opening bytes, a 26-byte fmt chunk of format 3
// (32-bit float) with an empty extension, a 12-byte fact chunk holding the frame count, and the
// 8-byte data head: 12 + 26 + 12 + 8 = 58.
TEST(StemFile, HeaderHoldsFormatFactAndDataIn58Bytes) {
    const std::string text = stem_header(2, 48000, 1000);
    ASSERT_EQ(text.size(), stem_header_size);
    EXPECT_EQ(text.substr(0, 4), "RIFF");
    EXPECT_EQ(text.substr(4, 4), audio::le32(50 + 8000));
    EXPECT_EQ(text.substr(12, 26),
              "fmt " + audio::le32(18) + audio::fmt_body(3, 2, 48000, 32) + audio::le16(0));
    EXPECT_EQ(text.substr(38, 12), "fact" + audio::le32(4) + audio::le32(1000));
    EXPECT_EQ(text.substr(50, 8), "data" + audio::le32(8000));
}

// Little-endian 16-bit PCM bytes; a negative sample keeps its two's complement bits through the
// cast.
std::string pcm16(const std::vector<std::int16_t>& samples) {
    std::string data;
    for (std::int16_t s : samples) data += audio::le16(static_cast<std::uint16_t>(s));
    return data;
}

std::string float32(const std::vector<float>& samples) {
    std::string data;
    for (float s : samples) data += audio::le32(std::bit_cast<std::uint32_t>(s));
    return data;
}

// Everything after the 58-byte header is read as 32-bit floats interleaved by channel, so stereo
// frame n sits at 2n and 2n + 1.
std::vector<float> stem_samples(const std::filesystem::path& path) {
    const std::string bytes = porterly::testing::read_file(path);
    std::vector<float> samples((bytes.size() - stem_header_size) / 4);
    std::memcpy(samples.data(), bytes.data() + stem_header_size, samples.size() * 4);
    return samples;
}

// A clip of a file written into the folder; positions in ticks of a 48 kHz, 120 bpm, 960 grid
// session, where one tick is 25 frames.
core::AudioClip clip_of(const std::filesystem::path& path, const std::string& bytes, std::uint64_t frames,
                        std::uint16_t channels, std::uint32_t rate = 48000) {
    // The hash and frame count recorded here are what the writer compares with the file on disk,
    // as the refusal test shows.
    porterly::testing::write_file(path, bytes);
    core::AudioClip clip;
    clip.file = {path, core::sha256_hex(bytes), frames, rate, channels};
    return clip;
}

struct StemsFixture : ::testing::Test {
    TempDir dir;
    core::SessionModel session;
    core::TimingSet timing;
    std::vector<core::AudioClip> clips;

    StemsFixture() {
        // Keys holds one quarter-long note and Drums nothing, so a clip on track 1 renders into
        // the Drums stem. At 48 kHz one tick is 25 frames.
        session.tracks = {{"Keys", {{0, 960, 1, 60, 100}}}, {"Drums", {}}};
        session.tempo = 120.0;
        session.ticks_per_quarter = 960;
    }
    std::filesystem::path output() const { return dir / "out"; }
    core::Result<core::WrittenProject> write(std::span<const core::AutomationLane> lanes = {}) {
        return write_pro_tools_stems(session, clips, timing, lanes, output());
    }
};

TEST_F(StemsFixture, FadesShrinkToTheRegionAndOverlapsAdd) {
    // 150 frames of 0.5 with fades of 100 and 100 frames (4 ticks each): both become 75.
    std::vector<std::int16_t> half(150, 16384);
    core::AudioClip faded = clip_of(dir / "half.wav", audio::wav(1, 1, 48000, 16, pcm16(half)), 150, 1);
    // 16384 / 32768 is 0.5, and 6 ticks cover the full 150 frames.
    faded.track = 1;
    faded.length = 6;
    faded.fade_in = 4;
    faded.fade_out = 4;
    // A stereo float clip of two frames from frame 100, gain 2, overlapping the first; the rest
    // of its tick lies past its file's end, within the one-tick tolerance.
    core::AudioClip stereo = clip_of(dir / "stereo.wav", audio::wav(3, 2, 48000, 32, float32({0.25f, -0.25f, 0.25f, -0.25f})), 2, 2);
    stereo.track = 1;
    stereo.position = 4;
    stereo.length = 1;
    stereo.gain = 2.0;
    clips = {faded, stereo};

    auto written = write();
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written->project_path, output() / "session.ptx");
    // Only Drums carries audio, so it is the single stem; Keys' notes go into session.ptx.
    const auto samples = stem_samples(output() / "Audio to import" / "02 Drums.wav");
    ASSERT_EQ(samples.size(), 300u);  // stereo, 150 frames
    // Frame 0 starts the fade-in and frame 149 ends the fade-out, so both are silent. Inside the
    // fade-in, frame i is 0.5 × i / 75; at frame 30 that is 0.2.
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[1], 0.0f);
    EXPECT_EQ(samples[2 * 149], 0.0f);
    EXPECT_FLOAT_EQ(samples[2 * 30], static_cast<float>(0.5 * 30 / 75));
    // The fades meet: no frame plays at the full level.
    EXPECT_FLOAT_EQ(samples[2 * 74], static_cast<float>(0.5 * 74 / 75));
    EXPECT_FLOAT_EQ(samples[2 * 75], static_cast<float>(0.5 * 74 / 75));
    // Frame 100: the faded clip (inside its fade-out) plus 0.5 and -0.5 of the stereo clip.
    const float faded_at_100 = static_cast<float>(0.5 * (150 - 100 - 1) / 75.0);
    EXPECT_FLOAT_EQ(samples[2 * 100], faded_at_100 + 0.5f);
    EXPECT_FLOAT_EQ(samples[2 * 100 + 1], faded_at_100 - 0.5f);
    // The file list at the end names only the stem that was written.
    EXPECT_EQ(porterly::testing::read_file(output() / "Read me first.txt"),
              "How to open this in Pro Tools\n\n"
              "1. Open session.ptx in Pro Tools. It holds the music notes.\n"
              "2. Choose File, then Import, then Audio, and select every file in the folder named Audio to import.\n"
              "3. Choose to add them as new tracks, and set the location to Session Start.\n"
              "4. The files line up with each other and with the tempo. Each holds one track's audio from the start "
              "of the session, with its level and fades already applied.\n"
              "\nFiles:\n02 Drums.wav\n");
}

TEST_F(StemsFixture, LanesMutesAndOtherRatesShapeTheAudio) {
    // 32767 / 2 gives 16383 in each sample.
    std::vector<std::int16_t> full(1024, 32767 / 2);
    core::AudioClip steady = clip_of(dir / "steady.wav", audio::wav(1, 1, 48000, 16, pcm16(full)), 1024, 1);
    steady.track = 1;
    steady.length = 41;  // 1025 frames, one past the file's end
    core::AudioClip muted = steady;
    // muted is dropped. other is at 44100 Hz against the track's first region at 48000, so it is
    // dropped. lost names track 7, which the session lacks.
    muted.muted = true;
    core::AudioClip other = clip_of(dir / "other.wav", audio::wav(1, 1, 44100, 16, pcm16(full)), 1024, 1, 44100);
    other.track = 1;
    core::AudioClip lost = steady;
    lost.track = 7;
    clips = {steady, muted, other, lost};
    // Volume 0.5 throughout; mute on from tick 11 (frame 275): the second 256-frame block fades to
    // silence, the later ones are silent.
    std::vector<core::AutomationLane> lanes = {
        {{{{0, 0}, 0.5, false}}, core::VolumeTarget{}, 1},
        {{{{0, 0}, 0.0, false}, {{11, 0}, 1.0, false}}, core::MuteTarget{}, 1},
    };
    timing.markers = {{"Verse", 0}};
    // Keys' state is not the default, which draws the mute, pan and solo notes below; Drums keeps
    // the defaults.
    timing.mix_states = {{1.0, 0.3, true, true, false}, {}};

    auto written = write(lanes);
    ASSERT_TRUE(written) << written.error().message;
    const auto samples = stem_samples(output() / "Audio to import" / "02 Drums.wav");
    // Every kept clip is mono, so the stem is mono: one sample per frame, 1025 in all.
    ASSERT_EQ(samples.size(), 1025u);
    const double level = (32767 / 2) / 32768.0 * 0.5;
    // level is 16383 / 32768 under volume 0.5.
    EXPECT_FLOAT_EQ(samples[0], static_cast<float>(level));
    EXPECT_FLOAT_EQ(samples[255], static_cast<float>(level));
    // Frame 255 ends the first 256-frame block at full level, and frame 384 sits halfway through
    // the second block's fade, so it is at half level. From frame 512 the mute holds, and frame
    // 1024 is past the file's end anyway.
    EXPECT_FLOAT_EQ(samples[384], static_cast<float>(level * 0.5));
    EXPECT_EQ(samples[512], 0.0f);
    EXPECT_EQ(samples[1024], 0.0f);

    std::vector<std::string> texts;
    for (const core::Entry& note : written->notes) texts.push_back(note.plain);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "2 automation lanes are applied into the rendered audio files; the Pro Tools session itself "
                         "holds no automation.",
                         "Mute is not carried over: 1 muted note track opens unmuted in Pro Tools.",
                         "Tracks that hold only audio are not in the notes session; their audio files are named with "
                         "the track's number and name.",
                         "Markers are not carried over; Pro Tools sessions written here have none.",
                         "Pan is not carried over; the audio files are written as recorded.",
                         "Solo is not carried over; muted tracks are left out of the audio files.",
                         "1 muted audio region was left out.",
                         "1 audio region in a different sample rate or channel layout from its track's first region "
                         "was left out.",
                         "1 audio region belonged to a track the session does not have and was left out.",
                         "Audio is written as one file per track in the folder Audio to import, lined up from the "
                         "start of the session; import them into Pro Tools as described in Read me first.txt. The "
                         "clips are not separate regions there.",
                     }));
}

TEST_F(StemsFixture, AMutedAudioTrackIsLeftOutAndSaidSo) {
    // Guitar is track 0 and gets the clip at track 0; drums is a copy moved to track 1.
    session.tracks = {{"Guitar", {}}, {"Drums", {}}};
    std::vector<std::int16_t> full(64, 8192);
    core::AudioClip guitar = clip_of(dir / "guitar.wav", audio::wav(1, 1, 48000, 16, pcm16(full)), 64, 1);
    guitar.length = 2;
    core::AudioClip drums = guitar;
    drums.track = 1;
    clips = {guitar, drums};
    // The third field is set for Guitar, which makes it a muted track, so its stem is not written
    // at all.
    timing.mix_states = {{1.0, 0.0, true, false, false}, {}};

    auto written = write();
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_FALSE(std::filesystem::exists(output() / "Audio to import" / "01 Guitar.wav"));
    EXPECT_TRUE(std::filesystem::exists(output() / "Audio to import" / "02 Drums.wav"));
    const auto said = std::find_if(written->notes.begin(), written->notes.end(), [](const core::Entry& note) {
        return note.plain == "1 muted audio track is left out of the audio files instead of being written muted.";
    });
    ASSERT_NE(said, written->notes.end());
    // The note is filed under track states and marked approximated.
    EXPECT_EQ(said->element, core::Element::track_states);
    EXPECT_EQ(said->fate, core::Fate::approximated);
}

TEST_F(StemsFixture, MonoRegionsFillBothSidesOfAStereoTrackAndSplitPairsTheirOwn) {
    // No track has notes, so no session.ptx is written and the readme becomes the project path.
    session.tracks = {{"Keys", {}}};
    core::AudioClip mono = clip_of(dir / "mono.wav", audio::wav(1, 1, 44100, 16, pcm16({8192, 8192})), 2, 1, 44100);
    mono.length = 1;  // 44100 / 1920 = 22.97 frames: 23, past the file's end within the tolerance
    core::AudioClip left = clip_of(dir / "left.wav", audio::wav(1, 1, 44100, 16, pcm16({4096, 4096})), 2, 1, 44100);
    left.right_file = clip_of(dir / "right.wav", audio::wav(1, 1, 44100, 16, pcm16({-4096, -4096})), 2, 1, 44100).file;
    // Tick 2 at 44100 Hz is 2 × 22.97 = 45.9 frames, so the pair starts at frame 46. Its left file
    // fills the left channel and its right file fills the right.
    left.position = 2;
    left.length = 1;
    clips = {mono, left};
    auto written = write();
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written->project_path, output() / "Read me first.txt");
    const auto samples = stem_samples(output() / "Audio to import" / "01 Keys.wav");
    // The stem ends after the pair's 23 frames from frame 46, giving 69 stereo frames.
    ASSERT_EQ(samples.size(), 2u * (46 + 23));
    // The mono clip gives 8192 / 32768 = 0.25 on both sides, the pair gives 4096 and -4096 as
    // ±0.125, and frame 48 is past the pair's 2-frame files.
    EXPECT_EQ(samples[0], 0.25f);
    EXPECT_EQ(samples[1], 0.25f);
    EXPECT_EQ(samples[2 * 46], 0.125f);
    EXPECT_EQ(samples[2 * 46 + 1], -0.125f);
    EXPECT_EQ(samples[2 * 47 + 1], -0.125f);
    EXPECT_EQ(samples[2 * 48], 0.0f);
    const std::string instructions = porterly::testing::read_file(output() / "Read me first.txt");
    // The stems are at 44100 Hz, so the instructions ask for a new session at that rate and at the
    // session tempo.
    EXPECT_NE(instructions.find("1. In Pro Tools choose File, then New Session. Set the sample rate to 44100 Hz.\n"
                                "2. Set the tempo to 120.00 beats per minute.\n"),
              std::string::npos)
        << instructions;
}

TEST_F(StemsFixture, NotesOnlySessionsStillSayWhatTheyDoNotCarry) {
    // There are no clips: Keys has notes, and every timing feature, plus a lane on track 0 (Keys),
    // gets its own note.
    timing.markers = {{"Intro", 0}};
    timing.time_signatures = {{0, 4, 4}, {3840, 3, 4}};
    timing.tempo_points = {{0, 120.0}, {3840, 90.0}};
    timing.mix_states = {{1.0, -0.5, false, false, false}, {1.0, 0.0, true, false, false}};
    const std::vector<core::AutomationLane> lanes = {{{{{0, 0}, 0.5, false}}, core::VolumeTarget{}, 0}};
    auto written = write(lanes);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written->project_path, output() / "session.ptx");
    EXPECT_FALSE(std::filesystem::exists(output() / "Audio to import"));
    std::vector<core::Element> elements;
    for (const core::Entry& note : written->notes) elements.push_back(note.element);
    // The notes come in this element order, starting with track states; the plain texts at indices
    // 1 and 4 are checked below.
    EXPECT_EQ(elements, (std::vector<core::Element>{core::Element::track_states, core::Element::automation,
                                                    core::Element::markers, core::Element::meter_map,
                                                    core::Element::tempo_map, core::Element::pan}));
    EXPECT_EQ(written->notes[1].plain,
              "1 automation lane sits on a track with no audio, so there was nothing to apply it to.");
    EXPECT_EQ(written->notes[4].plain, "Tempo changes are not carried over; the notes session keeps the first tempo only.");
}

TEST_F(StemsFixture, NothingToWriteLeavesNoFolder) {
    // The one audio track has only a muted clip, so nothing can be rendered and no folder is
    // created.
    session.tracks = {{"Drums", {}}};
    std::vector<std::int16_t> full(16, 1000);
    core::AudioClip muted = clip_of(dir / "a.wav", audio::wav(1, 1, 48000, 16, pcm16(full)), 16, 1);
    muted.length = 4;
    muted.muted = true;
    clips = {muted};
    auto refused = write();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Every audio region is muted or unusable, so there is nothing to write");
    EXPECT_FALSE(std::filesystem::exists(output()));

    // With a note track added the write succeeds, with no audio folder and a closing note saying
    // why.
    session.tracks.push_back({"Keys", {{0, 960, 1, 60, 100}}});
    auto written = write();
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_FALSE(std::filesystem::exists(output() / "Audio to import"));
    EXPECT_EQ(written->notes.back().plain, "No audio was written because every audio region was left out.");
}

TEST_F(StemsFixture, ChangedOrMismatchedAudioIsRefusedAndTheFolderRemoved) {
    std::vector<std::int16_t> full(16, 1000);
    core::AudioClip changed = clip_of(dir / "a.wav", audio::wav(1, 1, 48000, 16, pcm16(full)), 16, 1);
    changed.track = 1;
    changed.length = 4;
    // A hash of 64 zeros differs from the written file's hash, so the writer refuses and removes
    // its output.
    changed.file.edit().sha256 = std::string(64, '0');
    clips = {changed};
    auto refused = write();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "An audio file changed after the session was read");
    EXPECT_FALSE(std::filesystem::exists(output()));

    // The same file recorded as 17 frames while it holds 16 gives the mismatch refusal.
    clips[0] = clip_of(dir / "a.wav", audio::wav(1, 1, 48000, 16, pcm16(full)), 17, 1);
    clips[0].track = 1;
    clips[0].length = 4;
    refused = write();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "An audio file does not match what was read from the session");
    EXPECT_FALSE(std::filesystem::exists(output()));

    // A position at frame 2^32 or later.
    clips[0].file.edit().frames = 16;
    // 171,798,692 × 25 = 4,294,967,300 frames, just past 2^32 = 4,294,967,296.
    clips[0].position = 171'798'692;  // × 25 frames
    refused = write();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "A region sits too far into the session for one audio file");
}

TEST_F(StemsFixture, AStopRequestEndsTheRenderAndLeavesNoFolder) {
    session.tracks = {{"Drums", {}}};
    std::vector<std::int16_t> full(4096, 1000);
    clips = {clip_of(dir / "a.wav", audio::wav(1, 1, 48000, 16, pcm16(full)), 4096, 1)};
    // 100 ticks is 2500 frames of the 4096-frame file.
    clips[0].length = 100;
    // The flag is raised before the write starts. Success, a refusal other than cancelled, or a
    // leftover folder each return a message naming what went wrong.
    const std::string outcome = porterly::testing::in_child([&]() -> std::string {
        core::raise_stop_flag();
        auto written = write();
        if (written) return "written";
        if (written.error().code != core::ProblemCode::cancelled) return "refused: " + written.error().message;
        return std::filesystem::exists(output()) ? "folder left" : "";
    });
    EXPECT_EQ(outcome, "");
}

TEST_F(StemsFixture, ControlCharactersInNamesBecomeSpacesWithANote) {
    // The tab is turned into a space. Drums gets a note so that both tracks go into the notes
    // session, which is read back with read_pro_tools_midi_only.
    session.tracks[0].name = "Keys\tleft";
    session.tracks[1].notes = {{0, 10, 1, 40, 90}};
    auto written = write();
    ASSERT_TRUE(written) << written.error().message;
    const std::string stored = porterly::testing::read_file(output() / "session.ptx");
    auto midi = read_pro_tools_midi_only(byte_view(stored));
    ASSERT_TRUE(midi) << midi.error().message;
    ASSERT_EQ(midi->tracks.size(), 2u);
    EXPECT_EQ(midi->tracks[0].name, "Keys left");
    ASSERT_FALSE(written->notes.empty());
    EXPECT_EQ(written->notes[0].plain,
              "1 track name held characters that Pro Tools sessions cannot carry; each was replaced by a space.");
}

}  // namespace
}  // namespace porterly::pro_tools
