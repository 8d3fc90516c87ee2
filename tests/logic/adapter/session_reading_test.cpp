/*
 * Writes a Logic bundle to a temporary folder with `LogicProjectBuilder` and reads it back through
 * `LogicSourceAdapter`. The tests check the tracks, notes and audio clips, and the plain-text
 * ledger entries in `notes`. They also check timing, automation lanes and how often media is
 * collected. A test writes its project first, and every read after that goes through the one
 * adapter the fixture holds. The test on repeated reads compares the global
 * `media_collections_made` counter against its value before the reads.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/audio_fixtures.h"
#include "core/bytes/sha256.h"
#include "logic/adapter/source_adapter.h"
#include "logic/automation_builder.h"
#include "logic/media/kept_project.h"
#include "logic/project_builder.h"
#include "support/temp_dir.h"

namespace porterly::logic {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Keeps the entries in ledger order, so tests can compare the whole list or a single position.
std::vector<std::string> texts(const std::vector<core::Entry>& entries) {
    std::vector<std::string> out;
    for (const core::Entry& entry : entries) out.push_back(entry.plain);
    return out;
}

// Each test gets a fresh temporary folder and adapter, so no cached collection carries over from
// another test.
class LogicSessionTest : public ::testing::Test {
protected:
    // The bundle sits in "Project", next to the "Audio Files" folder that the audio regions
    // resolve against.
    fs::path bundle() const { return dir_ / "Project/song.logicx"; }

    // "Keys" with an audible and a muted region, "Drums" with one audio region at `sample`,
    // and "Spare", an empty track that is no instrument.
    LogicProjectBuilder project(std::uint64_t sample = 24'000) {
        // The builder numbers tracks from 1: region 1 lands on "Keys", and the audio event's track
        // 2 becomes session track 1, "Drums".
        LogicProjectBuilder builder;
        builder.add_track({.name = "Keys"});
        builder.add_track({.name = "Drums", .instrument = false});
        builder.add_track({.name = "Spare", .instrument = false});
        // The controller point (64, 127) is there only to produce the ledger line saying
        // controllers are not carried.
        builder.add_region(1, "Verse", 0, 3840).note(0, 60, 100, 480).controller(0, 64, 127);
        MidiRegionSpec& muted = builder.add_region(1, "Idea", 3840, 1920);
        muted.muted = true;
        muted.note(0, 62, 90, 240);
        // 96,000 bytes of 16-bit data make the 48,000 frames the tests expect the clip's file to
        // report.
        const std::string wav = porterly::testing::audio::wav(1, 1, 48'000, 16, std::string(96'000, '\x01'));
        builder.add_chunk("AuFl", audio_file_body({.name = "Kick.wav", .bytes = static_cast<std::uint32_t>(wav.size()),
                                                   .frames = 48'000, .bits = 16}),
                          {.number = 1});
        // The region plays 24,000 samples, half a second, which the session reports as a length of
        // 960 ticks.
        builder.add_chunk("AuRg", audio_region_body("Kick", 0, 24'000, 3), {.number = 1, .id = 1});
        // The wide position of `sample` at 120 beats a minute: 2 quarters a second.
        builder.add_arrangement_record(audio_event_record(sample * 2 * wide_units_per_quarter / 48'000, 2, 1, 1));
        // The WAV must exist on disk under "Audio Files", or the "Drums" track is dropped (see the
        // last test).
        fs::create_directories(dir_ / "Project/Audio Files");
        porterly::testing::write_file(dir_ / "Project/Audio Files/Kick.wav", wav);
        return builder;
    }

    porterly::testing::TempDir dir_;
    LogicSourceAdapter adapter_;
};

// The muted region is split onto its own track, "Keys (muted)", and "Spare" is left out, so three
// tracks remain of the four possible.
TEST_F(LogicSessionTest, ReadsTracksNotesAudioAndTheLedger) {
    project().write(bundle());
    auto session = adapter_.read_session(bundle());
    ASSERT_TRUE(session) << session.error().message << " / " << session.error().item;
    ASSERT_EQ(session->tracks.size(), 3U);
    EXPECT_EQ(session->tracks[0].name, "Keys");
    EXPECT_EQ(session->tracks[0].notes, (std::vector<core::NoteItem>{{0, 480, 1, 60, 100}}));
    EXPECT_EQ(session->tracks[1].name, "Drums");
    EXPECT_EQ(session->tracks[2].name, "Keys (muted)");
    EXPECT_EQ(session->tracks[2].notes, (std::vector<core::NoteItem>{{3840, 240, 1, 62, 90}}));
    ASSERT_EQ(session->audio_clips.size(), 1U);
    const core::AudioClip& clip = session->audio_clips[0];
    EXPECT_EQ(clip.track, 1U);
    // One quarter at 960 ticks a quarter is position 960.
    EXPECT_EQ(clip.position, 960U);
    EXPECT_EQ(clip.length, 960U);
    EXPECT_EQ(clip.file->path, fs::canonical(dir_ / "Project/Audio Files/Kick.wav"));
    EXPECT_EQ(clip.file->frames, 48'000U);
    EXPECT_EQ(texts(session->notes),
              (std::vector<std::string>{"1 region is muted in your session; it is kept and stays muted.",
                                        "1 controller point (sustain pedal and similar) are not carried over.",
                                        "Fades on audio regions are not read from the Logic project yet.",
                                        "Region gain is not read from the Logic project yet.",
                                        "1 track without notes, audio or an instrument was not carried: Spare."}));

    // The timing read lines up its mix states with the session's tracks, so the third state, the
    // muted-region track, is muted.
    auto timing = adapter_.read_timing(bundle());
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->mix_states.size(), 3U);
    EXPECT_TRUE(timing->mix_states[2].mute);

    // Leaving muted regions out removes their split track and rewords the first ledger entry.
    auto left_out = adapter_.read_session_with_option(bundle(), {.unstretched_flex = false, .leave_out_muted_regions = true});
    ASSERT_TRUE(left_out);
    EXPECT_EQ(left_out->tracks.size(), 2U);
    EXPECT_EQ(left_out->notes.front().plain, "1 region is muted in your session; its notes were left out as you chose.");
}

// Files written in the last seconds are never trusted to be unchanged: these are dated back.
void settle(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// The session, timing and plugin reads of one unchanged, settled project share a single media
// collection.
TEST_F(LogicSessionTest, OneConversionCollectsItsAudioOnceWhileNothingChanges) {
    project().write(bundle());
    settle(dir_ / "Project");
    const std::uint64_t before = media_collections_made();
    ASSERT_TRUE(adapter_.read_session(bundle()));
    ASSERT_TRUE(adapter_.read_timing(bundle()));
    ASSERT_TRUE(adapter_.read_plugins(bundle(), {}));
    EXPECT_EQ(media_collections_made(), before + 1);

    // The same size, other bytes: the file is hashed again and the clip names the new digest.
    const fs::path kick = dir_ / "Project/Audio Files/Kick.wav";
    // Only the last byte changes, so the file size stays the same and only rehashing can reveal
    // the change.
    std::string bytes = porterly::testing::read_file(kick);
    bytes.back() = '\x07';
    porterly::testing::write_file(kick, bytes);
    auto again = adapter_.read_session(bundle());
    ASSERT_TRUE(again);
    EXPECT_EQ(media_collections_made(), before + 2);
    EXPECT_EQ(again->audio_clips[0].file->sha256, core::sha256_hex(bytes));

    // A project saved again is read again.
    LogicProjectBuilder changed = project();
    changed.bpm = 121.0;
    changed.write(bundle());
    settle(dir_ / "Project");
    auto resaved = adapter_.read_session(bundle());
    ASSERT_TRUE(resaved);
    EXPECT_EQ(resaved->tempo, 121.0);
    EXPECT_EQ(media_collections_made(), before + 3);
}

TEST_F(LogicSessionTest, LanesOfTracksLeftOutAreCountedAsLeftOut) {
    // Of the two automation folders, one lane survives on track 0, and the other is counted once
    // under the reason for tracks that are not carried.
    LogicProjectBuilder builder(2514);
    builder.add_track({.name = "Keys"});
    builder.add_track({.name = "Spare", .instrument = false});
    builder.add_region(1, "Verse", 0, 960).note(0, 60, 100, 480);
    add_automation(builder, {{1000, {automation_event(0x50, 0, 0x5A00'0000, 7, 1)}},
                             {1001, {automation_event(0x50, 0, 0x5A00'0000, 7, 1)}}});
    builder.write(bundle());
    auto lanes = adapter_.read_automation_with_option(bundle(), {});
    ASSERT_TRUE(lanes) << lanes.error().message;
    ASSERT_EQ(lanes->size(), 1U);
    EXPECT_EQ(lanes->front().track, 0U);
    EXPECT_EQ(adapter_.automation_left_out(bundle(), {}),
              (std::vector<core::AutomationLeftOut>{{"automation on a track that is not carried", 1}}));
}

TEST_F(LogicSessionTest, LanesMoveToTheWideGrid) {
    // The second argument makes the builder write the wide grid, so region lengths are given in
    // wide units.
    LogicProjectBuilder builder(2514, true);
    builder.add_track({.name = "Keys"});
    builder.add_region(1, "Verse", 0, wide_units_per_quarter).note(1, 60, 100, 10);
    add_automation(builder, {{1000, {automation_event(0x50, 65'536, 0x5A00'0000, 7, 1)}}});
    builder.write(bundle());
    auto lanes = adapter_.read_automation_with_option(bundle(), {});
    ASSERT_TRUE(lanes) << lanes.error().message;
    ASSERT_EQ(lanes->size(), 1U);
    // Tick 1 at 960 a quarter is tick 65,536 on the 62,914,560 grid.
    EXPECT_EQ(lanes->front().points.back().time, (core::AutomationTime{65'536, 0}));
}

TEST_F(LogicSessionTest, PlacesAudioToTheNearestTickWhenItMust) {
    // 24,001 samples fall 0.04 ticks after 960, so the clip still lands on 960, and the ledger's
    // third entry says so.
    project(24'001).write(bundle());
    auto session = adapter_.read_session(bundle());
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_EQ(session->audio_clips[0].position, 960U);
    EXPECT_EQ(session->notes[2].plain, "1 audio region is placed to the nearest tick of the tempo grid, not to the "
                                       "exact sample.");
}

TEST_F(LogicSessionTest, RefusesAProjectWithNothingToCarry) {
    // A single audio track with no regions leaves nothing to convert; the refusal names "tracks".
    LogicProjectBuilder empty;
    empty.add_track({.name = "Audio 1", .instrument = false});
    empty.write(bundle());
    auto session = adapter_.read_session(bundle());
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().item, "tracks");
    EXPECT_EQ(session.error().message,
              "This project has no notes, audio or instruments that Porterly can carry over. Your original is unchanged");

    LogicProjectBuilder missing = project();
    missing.write(bundle());
    // Removing the only audio file keeps the session readable. The clip is dropped, and so is its
    // track, which held nothing else.
    fs::remove(dir_ / "Project/Audio Files/Kick.wav");
    auto without = adapter_.read_session(bundle());
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->audio_clips.empty());
    EXPECT_EQ(texts(without->notes).back(),
              "1 track held only audio whose files could not be found, so it was left out: Drums.");
}

}  // namespace
}  // namespace porterly::logic
