/*
 * Tests read_session_audio on bundles written by LogicProjectBuilder, and kept_tracks on hand-made
 * intakes. project() gives a three-track project. add_audio adds a file descriptor, a region and
 * an arrangement event for one WAV and remembers its bytes. read writes the bundle and,
 * optionally, the WAVs, reads the intake at any sample rate and then the session audio. The tests
 * check that placements whose files are absent are dropped and counted, that one name in two
 * folders is refused, and which tracks kept_tracks retains.
 */
#include "logic/media/session_audio.h"

#include <gtest/gtest.h>

#include "support/audio_fixtures.h"
#include "logic/intake/logic_intake.h"
#include "logic/project_builder.h"
#include "support/temp_dir.h"

namespace porterly::logic {
namespace {

namespace fs = std::filesystem;
namespace audio = porterly::testing::audio;
using testing::LogicProjectBuilder;

class SessionAudioTest : public ::testing::Test {
protected:
    fs::path bundle() const { return dir_ / "Project/song.logicx"; }

    // Tracks "Keys" (instrument), "Drums" and "Bass" (neither instrument); audio on tracks 2 and 3.
    LogicProjectBuilder project() {
        LogicProjectBuilder builder;
        builder.add_track({.name = "Keys"});
        builder.add_track({.name = "Drums", .instrument = false});
        builder.add_track({.name = "Bass", .instrument = false});
        return builder;
    }
    void add_audio(LogicProjectBuilder& builder, std::uint16_t group, const std::string& name, std::uint8_t track,
                   const std::string& directory = "Audio Files") {
        // Twenty data bytes are 10 mono 16-bit frames, matching the descriptor's frame count and
        // the region's duration.
        const std::string wav = audio::wav(1, 1, 48'000, 16, std::string(20, '\x01'));
        builder.add_chunk("AuFl",
                          testing::audio_file_body({.name = name, .directory = directory,
                                                    .bytes = static_cast<std::uint32_t>(wav.size()), .frames = 10, .bits = 16}),
                          {.number = group});
        builder.add_chunk("AuRg", testing::audio_region_body(name + " region", 0, 10, group), {.number = group, .id = 1});
        // The event names the file group and region 1, matching the chunk number and id set above.
        builder.add_arrangement_record(testing::audio_event_record(0, track, group, 1));
        // Keyed by folder and name, so one name in two folders keeps two entries.
        wavs_[directory + "/" + name] = wav;
    }
    core::Result<SessionAudio> read(const LogicProjectBuilder& builder, bool write_audio = true) {
        builder.write(bundle());
        if (write_audio)
            for (const auto& [relative, bytes] : wavs_) {
                fs::create_directories((dir_ / "Project" / relative).parent_path());
                porterly::testing::write_file(dir_ / "Project" / relative, bytes);
            }
        intake_ = read_logic_intake_any_rate(bundle()).value();
        return read_session_audio(bundle(), intake_, false);
    }

    porterly::testing::TempDir dir_;
    std::map<std::string, std::string> wavs_;
    LogicIntake intake_;
};

TEST_F(SessionAudioTest, AProjectWithoutAudioFilesHasNoAudio) {
    LogicProjectBuilder builder = project();
    auto session = read(builder);
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_TRUE(session->placements.empty());
    EXPECT_FALSE(session->media);
    EXPECT_EQ(session->missing_files, 0U);
}

TEST_F(SessionAudioTest, DropsPlacementsOfMissingFilesAndCollectsTheRest) {
    LogicProjectBuilder builder = project();
    add_audio(builder, 1, "Kick.wav", 2);
    add_audio(builder, 2, "Bass.wav", 3);
    builder.add_region(3, "Line", 0, 960);
    builder.write(bundle());
    // Only Kick.wav is written; Bass.wav stays missing.
    fs::create_directories(dir_ / "Project/Audio Files");
    porterly::testing::write_file(dir_ / "Project/Audio Files/Kick.wav", wavs_["Audio Files/Kick.wav"]);
    intake_ = read_logic_intake_any_rate(bundle()).value();
    auto session = read_session_audio(bundle(), intake_, false);
    ASSERT_TRUE(session) << session.error().message;
    ASSERT_EQ(session->placements.size(), 1U);
    EXPECT_EQ(session->placements[0].media, "Kick.wav");
    EXPECT_EQ(session->files.size(), 1U);
    EXPECT_EQ(session->missing_regions, 1U);
    EXPECT_EQ(session->missing_files, 1U);
    EXPECT_EQ(session->tracks_with_missing_audio, (std::set<std::uint64_t>{3}));
    ASSERT_TRUE(session->media);
    EXPECT_EQ(session->media->media_by_name.size(), 1U);

    std::vector<std::string> names;
    // Drums is kept because track 2 is passed in, and Keys because it is an instrument.
    for (const LogicTrack& track : kept_tracks(intake_, {2})) names.push_back(track.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Keys", "Drums", "Bass"}));  // Bass keeps its MIDI region
}

TEST_F(SessionAudioTest, RefusesOneNameInTwoFolders) {
    LogicProjectBuilder builder = project();
    add_audio(builder, 1, "Kick.wav", 2);
    add_audio(builder, 2, "Kick.wav", 3, "Other Files");
    // Both files are written, so the refusal comes from the name clash, with item naming the file.
    auto session = read(builder);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().operation, "read Logic session");
    EXPECT_EQ(session.error().item, "Kick.wav");
}

TEST_F(SessionAudioTest, KeepsQuietInstrumentsOnly) {
    LogicIntake intake;
    // T1 to T3 are instruments and T4 is not; T2 is then muted and T3 powered off, which leaves T1
    // alone.
    for (std::uint64_t number = 1; number <= 4; ++number) {
        LogicTrack track;
        track.number = number;
        track.name = "T" + std::to_string(number);
        track.instrument = number != 4;
        intake.tracks.push_back(track);
    }
    intake.tracks[1].muted = true;
    intake.tracks[2].power_off = true;
    std::vector<std::string> names;
    for (const LogicTrack& track : kept_tracks(intake, {})) names.push_back(track.name);
    EXPECT_EQ(names, std::vector<std::string>{"T1"});
}

}  // namespace
}  // namespace porterly::logic
