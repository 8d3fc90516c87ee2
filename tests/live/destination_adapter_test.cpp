/*
 * Tests LiveDestinationAdapter, which writes a session into a folder holding session.als and the
 * audio it uses, copied under Samples/Imported. The Source fixture writes a one-second mono WAV
 * and a stereo AIFF into a temporary folder. It then builds a two-track session whose first track
 * holds both notes and a clip, and calls write_full into out. Results are checked on disk with
 * check_written_live_set and by reading the set back with read_live_set. Most refusals are also
 * checked to leave no out folder behind.
 */
#include "live/adapters/destination_adapter.h"

#include <gtest/gtest.h>

#include <string>

#include "support/audio_fixtures.h"
#include "core/bytes/sha256.h"
#include "live/container/live_template.h"
#include "live/container/tree_access.h"
#include "live/reading/set_reader.h"
#include "live/writing/set_folder_writer.h"
#include "live/writing/written_set_check.h"
#include "support/temp_dir.h"

namespace porterly::live {
namespace {

namespace fs = std::filesystem;
using porterly::testing::read_file;
using porterly::testing::TempDir;
using porterly::testing::write_file;

TEST(LiveDestination, PlacedNamesKeepSafeCharactersAndTheirEnd) {
    // A placed name is the clip index padded to four digits, a dash, and the file name with
    // characters outside the kept set turned into underscores. The accented letter becomes a
    // single underscore and an empty name becomes audio. Index 12345 keeps all five digits, and a
    // long name keeps only its last 80 characters, extension included.
    EXPECT_EQ(placed_sample_path("/a/Kick (take 2).wav", 0), "Samples/Imported/0000-Kick__take_2_.wav");
    EXPECT_EQ(placed_sample_path("/a/Café.aif", 1), "Samples/Imported/0001-Caf_.aif");
    EXPECT_EQ(placed_sample_path("/a/", 12'345), "Samples/Imported/12345-audio");
    const std::string long_name = std::string(96, 'a') + "tail.wav";
    EXPECT_EQ(placed_sample_path("/a/" + long_name, 2), "Samples/Imported/0002-" + long_name.substr(long_name.size() - 80));
}

TEST(LiveDestination, AnswersWhatALiveSetHolds) {
    LiveDestinationAdapter adapter;
    EXPECT_EQ(adapter.format_id(), "live");
    // Live positions use 960,000 ticks per quarter, which is why the 960-tick source positions
    // read back a thousand times larger below.
    EXPECT_EQ(adapter.ticks_per_quarter(), 960'000u);
    EXPECT_TRUE(adapter.splits_mixed_tracks());
    EXPECT_TRUE(adapter.accepts_lane_target(core::MuteTarget{}));
    EXPECT_FALSE(adapter.accepts_lane_target(core::SendLevelTarget{1}));
    EXPECT_FALSE(adapter.keeps_plugin_settings());
}

struct Source {
    TempDir dir;
    // One 16-bit channel at 48,000 Hz with 96,000 data bytes is 48,000 frames, one second,
    // matching the frame count given to its clips.
    std::string wav = porterly::testing::audio::wav(1, 1, 48'000, 16, std::string(2 * 48'000, '\x10'));
    // 24,000 frames of two 16-bit channels are 96,000 bytes, matching the frames and channel count
    // given to its clip.
    std::string aif = porterly::testing::audio::aiff(2, 24'000, 16, 48'000, std::string(4 * 24'000, '\x20'));
    core::SessionModel session;

    Source() {
        write_file(dir / "in/Kick (take 2).wav", wav);
        write_file(dir / "in/Pad.aif", aif);
        session.tempo = 120;
        session.ticks_per_quarter = 960;
        // Bass (track 0) has one note and Pads (track 1) has none. The first Kick clip puts audio
        // on Bass, making it a mixed track. Kick is used by two clips, so it must be placed only
        // once.
        session.tracks = {{"Bass", {{0, 960, 1, 40, 100}}}, {"Pads", {}}};
        session.audio_clips = {clip("in/Kick (take 2).wav", wav, 48'000, 1, 0, 0), clip("in/Pad.aif", aif, 24'000, 2, 1, 960),
                               clip("in/Kick (take 2).wav", wav, 48'000, 1, 1, 1920)};
    }

    core::AudioClip clip(std::string_view name, const std::string& bytes, std::uint64_t frames, std::uint16_t channels,
                         std::uint64_t track, std::uint64_t position) const {
        core::AudioClip made;
        // The hash of the bytes as first written is recorded, so a later change to the file on
        // disk no longer matches it.
        made.file = {dir / name, core::sha256_hex(bytes), frames, 48'000, channels};
        made.track = track;
        made.position = position;
        // Every clip is 480 ticks long, half a beat at 960 per quarter.
        made.length = 480;
        return made;
    }

    core::Result<core::WrittenProject> write(const core::TimingSet& timing = {}) {
        LiveDestinationAdapter adapter;
        // No automation lanes are passed, and the output always goes to out inside the temporary
        // folder.
        return adapter.write_full(session, session.audio_clips, timing, {}, {}, dir / "out");
    }
};

TEST(LiveDestination, MixedTracksSplitAndEachFileIsPlacedOnce) {
    Source source;
    auto written = source.write();
    ASSERT_TRUE(written) << written.error().operation << " / " << written.error().message;
    EXPECT_EQ(written->project_path, source.dir / "out/session.als");
    // The Kick file is copied once, as 0000, although two clips use it, and Pad becomes 0001.
    EXPECT_EQ(read_file(source.dir / "out/Samples/Imported/0000-Kick__take_2_.wav"), source.wav);
    EXPECT_EQ(read_file(source.dir / "out/Samples/Imported/0001-Pad.aif"), source.aif);
    EXPECT_EQ(written->notes.at(0).plain,
              "1 tracks held both audio and notes. Live tracks hold one kind, so the notes sit on a track of their own beside it.");
    EXPECT_EQ(check_written_live_set(source.dir / "out"), std::vector<std::string>{});

    auto set = read_live_set(written->project_path);
    ASSERT_TRUE(set) << set.error().message;
    // The notes of Bass move to a new "Bass notes" track inserted right after it, so Pads shifts
    // from index 1 to 2. The 960-tick note length reads back as 960,000.
    ASSERT_EQ(set->tracks.size(), 3u);
    EXPECT_EQ(set->tracks[0].name, "Bass");
    EXPECT_EQ(set->tracks[1].name, "Bass notes");
    EXPECT_EQ(set->tracks[1].notes, (std::vector<core::NoteItem>{{0, 960'000, 1, 40, 100}}));
    EXPECT_EQ(set->tracks[2].name, "Pads");
    // The Live reader takes WAV only: the AIFF clip is counted, the two WAV clips come back.
    ASSERT_EQ(set->audio_clips.size(), 2u);
    EXPECT_EQ(set->audio_clips[0].track, 0u);
    EXPECT_EQ(set->audio_clips[1].track, 2u);
    // The second Kick clip sat on Pads at 1920 ticks, so it reads back on track 2 at 1,920,000.
    EXPECT_EQ(set->audio_clips[1].position, 1'920'000u);
}

// An unwarped clip across a tempo change plays as many seconds as the check measures over the
// written tempo events, ramps included.
TEST(LiveDestination, ClipsAcrossTempoChangesPassTheCheckOnDisk) {
    Source source;
    source.session.audio_clips[0].position = 1440;  // beats 1.5 to 2.5, across the change at beat 2
    // One beat at any tempo between 90 and 120 lasts at most two thirds of a second, which fits
    // within the one-second file.
    source.session.audio_clips[0].length = 960;
    core::TimingSet timing;
    timing.tempo_points = {{0, 120}, {1920, 90}};
    timing.markers = {{"Here", 960}};
    auto written = source.write(timing);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(check_written_live_set(source.dir / "out"), std::vector<std::string>{});

    // A clip that plays past the end of its file does not pass.
    Source too_long;
    // Three beats from beat 0 take at least 1.5 seconds at any tempo up to 120, longer than the
    // one-second file. The set therefore fails its own check and the out folder is removed.
    too_long.session.audio_clips[0].length = 2880;
    auto refused = too_long.write(timing);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "The new set did not pass its own check (clip Bass plays past the end of "
              "Samples/Imported/0000-Kick__take_2_.wav). Nothing was kept");
    EXPECT_FALSE(fs::exists(too_long.dir / "out"));
}

TEST(LiveDestination, SourcesThatChangedOrAreNotPlainAudioAreRefusedAndNothingIsLeft) {
    Source changed;
    // Appending bytes after the fixture hashed Pad.aif makes the file differ from its recorded
    // hash.
    write_file(changed.dir / "in/Pad.aif", changed.aif + "more");
    auto after_read = changed.write();
    ASSERT_FALSE(after_read);
    EXPECT_EQ(after_read.error().message, "An audio file changed after the session was read. Nothing was written");
    EXPECT_FALSE(fs::exists(changed.dir / "out"));

    Source compressed;
    // An AIFF written with the extra sowt argument is refused with the export advice and leaves no
    // folder.
    write_file(compressed.dir / "in/Pad.aif",
               porterly::testing::audio::aiff(2, 24'000, 16, 48'000, std::string(4 * 24'000, '\x20'), "sowt"));
    auto aifc = compressed.write();
    ASSERT_FALSE(aifc);
    EXPECT_EQ(aifc.error().advice, "Export the audio as WAV or AIFF from your program, then convert again");
    EXPECT_FALSE(fs::exists(compressed.dir / "out"));

    Source short_file;
    // A short WAV-style header stored under the .aif name gets the same advice.
    write_file(short_file.dir / "in/Pad.aif", "RIFF0000WAVE");
    EXPECT_EQ(short_file.write().error().advice, "Export the audio as WAV or AIFF from your program, then convert again");
}

TEST(LiveDestination, ReferencesToMissingTracksAndShortMixerListsAreRefused) {
    Source lane_source;
    LiveDestinationAdapter adapter;
    // A pan lane aimed at track 7 of a two-track session is refused under the item automation.
    std::vector<core::AutomationLane> lanes{{{{{0, 0}, 0.5, false}}, core::PanTarget{}, 7}};
    auto lane = adapter.write_full(lane_source.session, lane_source.session.audio_clips, {}, lanes, {}, lane_source.dir / "out");
    ASSERT_FALSE(lane);
    EXPECT_EQ(lane.error().item, "automation");

    Source clip_source;
    clip_source.session.audio_clips[0].track = 9;
    EXPECT_EQ(clip_source.write().error().message,
              "An audio region sits on a track the session does not have. Nothing was written");

    Source mix_source;
    core::TimingSet timing;
    // A single mixer state for a two-track session is refused under the item mixer, and no folder
    // is left.
    timing.mix_states = {core::MixState{}};
    EXPECT_EQ(mix_source.write(timing).error().item, "mixer");
    EXPECT_FALSE(fs::exists(mix_source.dir / "out"));
}

TEST(LiveDestination, APlainMidiSessionWritesOnlyTheSet) {
    Source source;
    source.session.audio_clips.clear();
    auto written = source.write();
    ASSERT_TRUE(written) << written.error().message;
    std::vector<std::string> names;
    // With no audio clips, only session.als is written, not even a Samples folder.
    for (const auto& entry : fs::recursive_directory_iterator(source.dir / "out")) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"session.als"});
}

TEST(LiveDestination, TheCheckOfAWrittenSetListsEveryFinding) {
    Source source;
    ASSERT_TRUE(source.write());
    // Overwriting the copied AIFF with a bare FORM header yields two findings at once, so the
    // check goes on after the first.
    write_file(source.dir / "out/Samples/Imported/0001-Pad.aif", "FORM");
    std::vector<std::string> findings = check_written_live_set(source.dir / "out");
    EXPECT_EQ(findings, (std::vector<std::string>{"clip Pads records a different size for Samples/Imported/0001-Pad.aif",
                                                  "Samples/Imported/0001-Pad.aif is not a readable WAV or AIFF file"}));
    // A set file that is not compressed is reported with that single finding alone.
    write_file(source.dir / "out/session.als", "<Ableton />");
    EXPECT_EQ(check_written_live_set(source.dir / "out"), std::vector<std::string>{"the set is not compressed"});
}

}  // namespace
}  // namespace porterly::live
