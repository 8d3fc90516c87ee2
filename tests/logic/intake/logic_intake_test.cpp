/*
 * Tests for read_logic_intake, which reads a saved .logicx bundle into a LogicIntake. The intake
 * holds the revision hash, the settings from the MetaData plist, the song tempo and tempo changes,
 * the tracks, MIDI regions with their notes and controllers, and folders. LogicProjectBuilder
 * writes the bundle's project data and PlistBuilder its metadata. The fixture writes both into a
 * temporary song.logicx, reads it back and passes structural_review through. Most tests change one
 * part of a valid two-track project and check the exact refusal message, item or operation.
 */
#include "logic/intake/logic_intake.h"

#include <gtest/gtest.h>

#include "core/bytes/sha256.h"
#include "core/bytes/hex.h"
#include "logic/project_builder.h"
#include "support/temp_dir.h"

namespace porterly::logic {
namespace {

using testing::LogicProjectBuilder;
using testing::PlistBuilder;

class LogicIntakeTest : public ::testing::Test {
protected:
    // Each read rewrites the same bundle path, so a test can reuse one project or read again after
    // changing the builder.
    std::filesystem::path bundle() const { return dir_ / "song.logicx"; }

    core::Result<LogicIntake> read(const LogicProjectBuilder& project, bool structural_review = true) {
        project.write(bundle());
        return read_logic_intake(bundle(), structural_review);
    }
    core::Result<LogicIntake> read(const LogicProjectBuilder& project, const PlistBuilder& metadata,
                                   bool structural_review = true) {
        project.write(bundle(), metadata);
        return read_logic_intake(bundle(), structural_review);
    }
    // Returning "accepted" on success lets one EXPECT_EQ check both acceptance and the exact
    // refusal message.
    std::string refusal(const LogicProjectBuilder& project, bool structural_review = true) {
        auto intake = read(project, structural_review);
        return intake ? std::string("accepted") : intake.error().message;
    }

    porterly::testing::TempDir dir_;
};

LogicProjectBuilder two_tracks() {
    LogicProjectBuilder project;
    project.add_track({.name = "Bass"});
    project.add_track({.name = "Keys"});
    return project;
}

TEST_F(LogicIntakeTest, ReadsAWholeProject) {
    LogicProjectBuilder project;
    project.add_track({.name = "Bass", .muted = true});
    // Setting state bits 29 and 26 on Keys surfaces as its power_off and state_flag_26 flags.
    project.add_track({.name = "Keys", .soloed = true, .state = 1U << 29 | 1U << 26, .stacked = true});
    // Tempo words are bpm times 10,000, so 1,200,000 is 120 bpm and 900,000 is 90 bpm. The third
    // argument sets the change's flag.
    project.add_tempo_change(0, 1'200'000);
    project.add_tempo_change(3840, 900'000, true);
    testing::MidiRegionSpec& riff = project.add_region(1, "Riff", 960, 3840);
    riff.sequence_offset = 100;
    riff.muted = true;
    riff.loop_extent = 7680;
    riff.clip_at_end = true;
    // note takes position, pitch, velocity, duration and an optional channel, and each note
    // becomes a head line plus a duration line. controller(240, 7, 90, 2) comes back as {240, 2,
    // 7, 90}.
    riff.note(0, 60, 100, 480).controller(240, 7, 90, 2).note(-10, 64, 1, 1, 16);
    riff.line(testing::event_line({{0, 0xE0}, {1, 0x01}}));  // a pitch bend: neither note nor admitted controller
    project.add_folder(2, "Folder", 0, 1920, 2);
    ByteBuffer audio(80);
    audio[0] = '$';
    project.add_arrangement_record(audio);

    auto intake = read(project);
    ASSERT_TRUE(intake) << intake.error().message << " / " << intake.error().item;
    ByteBuffer document = project.project_data();
    // The revision is the SHA-256 hex of the whole project data document, so any changed byte
    // gives a new revision.
    EXPECT_EQ(intake->revision, core::sha256_hex(std::string_view(reinterpret_cast<const char*>(document.data()),
                                                                  document.size())));
    EXPECT_EQ(intake->layout_version, 2512U);
    EXPECT_EQ(intake->sample_rate, 48'000U);
    EXPECT_EQ(intake->tempo, 120.0);
    EXPECT_EQ(intake->meter_numerator, 4U);
    EXPECT_EQ(intake->meter_denominator, 4U);
    EXPECT_EQ(intake->ticks_per_quarter, 960U);
    // With structural review on, the entry at index 1 records that only a structural content
    // review was made.
    ASSERT_EQ(intake->limitations.size(), 3U);
    EXPECT_EQ(intake->limitations[1].substr(0, 32), "Structural content review only; ");

    EXPECT_EQ(intake->tempo_changes,
              (std::vector<LogicTempoChange>{{0, 120.0, false}, {3840, 90.0, true}}));

    ASSERT_EQ(intake->tracks.size(), 2U);
    const LogicTrack& bass = intake->tracks[0];
    EXPECT_EQ(bass.name, "Bass");
    // In a current layout, a track's identity is the hex of its channel identity bytes. The legacy
    // layouts below fall back to "legacy-object:" plus the object id.
    EXPECT_EQ(bass.identity, core::bytes_to_hex(LogicProjectBuilder::channel_identity(0)));
    EXPECT_EQ(bass.number, 1U);
    EXPECT_EQ(bass.object_id, 1000U);
    EXPECT_TRUE(bass.muted);
    EXPECT_FALSE(bass.soloed || bass.power_off || bass.state_flag_26 || bass.stacked);
    EXPECT_TRUE(bass.instrument);
    const LogicTrack& keys = intake->tracks[1];
    EXPECT_EQ(keys.number, 2U);
    EXPECT_TRUE(keys.soloed && keys.power_off && keys.state_flag_26 && keys.stacked);
    EXPECT_FALSE(keys.muted);
    // Each track is bound to its own channel record, so the two offsets differ.
    EXPECT_NE(bass.channel_offset, keys.channel_offset);

    ASSERT_EQ(intake->midi_regions.size(), 1U);
    const LogicMidiRegion& region = intake->midi_regions[0];
    // Region and folder identities carry a kind prefix plus a number: midi:101 here and folder:102
    // below.
    EXPECT_EQ(region.identity, "midi:101");
    EXPECT_EQ(region.name, "Riff");
    EXPECT_EQ(region.track, 1U);
    EXPECT_EQ(region.position, 960U);
    EXPECT_EQ(region.length, 3840U);
    EXPECT_EQ(region.loop_length, 7680U);
    EXPECT_EQ(region.sequence_offset, 100U);
    // Setting loop_extent to 7680 gives loop_length 7680 and looped true. A region without it gets
    // a loop_length equal to its length and looped false, as only_end shows.
    EXPECT_TRUE(region.muted && region.looped && region.clip_at_end);
    // Event lines are 16 bytes each, and this region's lines take seven of them.
    EXPECT_EQ(region.events_length, 16U * 7);
    ASSERT_EQ(region.notes.size(), 2U);
    const LogicNote& first = region.notes[0];
    EXPECT_EQ(first.position, 0);
    EXPECT_EQ(first.duration, 480U);
    EXPECT_EQ(first.pitch, 60);
    EXPECT_EQ(first.velocity, 100);
    EXPECT_EQ(first.channel, 1);
    EXPECT_EQ(first.record_offset, region.events_offset);
    // The duration sits at byte 12 of the line after the note head and is stored little-endian, so
    // its low byte is 480 & 0xFF.
    EXPECT_EQ(first.duration_offset, region.events_offset + 16 + 12);
    EXPECT_TRUE(first.continuation_types.empty());
    EXPECT_EQ(document[first.duration_offset], 480 & 0xFF);
    // Note positions are relative to the region and may be negative.
    EXPECT_EQ(region.notes[1].position, -10);
    EXPECT_EQ(region.notes[1].channel, 16);
    EXPECT_EQ(region.controllers, (std::vector<LogicControllerPoint>{{240, 2, 7, 90}}));
    // A line that is neither a note nor an admitted controller is kept only as its 16-bit type,
    // made from its first two bytes read little-endian: 0xE0 then 0x01 give 0x01E0.
    EXPECT_EQ(region.other_event_types, (std::vector<std::uint16_t>{0x01E0}));

    ASSERT_EQ(intake->midi_folders.size(), 1U);
    EXPECT_EQ(intake->midi_folders[0],
              (LogicMidiFolder{"folder:102", "Folder", 2, 0, 2}));
}

TEST_F(LogicIntakeTest, ChecksTheSavedSettings) {
    LogicProjectBuilder project = two_tracks();
    // Builds metadata holding only these four keys, so each case can move one value out of range.
    auto with = [&](std::uint64_t tracks, std::uint64_t rate, std::uint64_t numerator, std::uint64_t denominator) {
        return PlistBuilder()
            .integer("NumberOfTracks", tracks)
            .integer("SampleRate", rate)
            .integer("SongSignatureNumerator", numerator)
            .integer("SongSignatureDenominator", denominator);
    };
    constexpr std::string_view budget = "Native track count outside intake budget";
    constexpr std::string_view meter = "Porterly cannot read this time signature yet. Your project is not changed. "
                                       "Save a copy in 4/4 to convert it now";
    struct Case {
        PlistBuilder metadata;
        bool structural_review;
        std::string_view message;
    };
    // A rate of 7,999 Hz is refused as damaged whatever the review setting, while 44,100 Hz is
    // refused only without structural review. Meters with a numerator of 0 or 100, or a
    // denominator of 3 or 64, are refused.
    for (const Case& c : std::initializer_list<Case>{
             {with(0, 48'000, 4, 4), true, budget},
             {with(10'001, 48'000, 4, 4), true, budget},
             {with(2, 7'999, 4, 4), true,
              "The saved sample rate (7999 Hz) is not one any audio project uses, so this file looks damaged"},
             {with(2, 7'999, 4, 4), false,
              "The saved sample rate (7999 Hz) is not one any audio project uses, so this file looks damaged"},
             {with(2, 44'100, 4, 4), false,
              "Porterly only converts projects at 48 kHz for now. Your project is not changed. Save a copy at 48 kHz "
              "in Logic, then convert the copy"},
             {with(2, 48'000, 0, 4), true, meter},
             {with(2, 48'000, 100, 4), true, meter},
             {with(2, 48'000, 4, 3), true, meter},
             {with(2, 48'000, 4, 64), true, meter},
         }) {
        auto intake = read(project, c.metadata, c.structural_review);
        ASSERT_FALSE(intake);
        EXPECT_EQ(intake.error().message, c.message);
    }
    // With structural review on, 44,100 Hz and a 4/32 meter are accepted.
    EXPECT_TRUE(read(project, with(2, 44'100, 4, 32), true));
    // A missing key is reported in detail as the key name, a colon, then the message.
    auto missing = read(project, PlistBuilder().integer("NumberOfTracks", 2));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().operation, "read saved Logic intake");
    EXPECT_EQ(missing.error().detail, "SampleRate: This project is missing some of its saved information");
}

TEST_F(LogicIntakeTest, AdmitsLayoutsByReviewSetting) {
    constexpr std::string_view not_admitted = "Native session layout version is not admitted";
    // Layouts 2511 and 2505 are admitted only under structural review, and their tracks then get
    // legacy identities.
    for (std::uint16_t version : {std::uint16_t{2511}, std::uint16_t{2505}}) {
        LogicProjectBuilder legacy(version);
        legacy.add_track({.name = "Old"});
        EXPECT_EQ(refusal(legacy, false), not_admitted);
        auto intake = read(legacy, true);
        ASSERT_TRUE(intake) << intake.error().message;
        EXPECT_EQ(intake->tracks[0].identity, "legacy-object:1000");
    }
    // Layout 2507 is refused even with structural review.
    LogicProjectBuilder older(2507);
    older.add_track({.name = "Old"});
    EXPECT_EQ(refusal(older, true), not_admitted);
    // An older save keeps only a few MetaData keys: its version is the reason it is refused.
    older.write(bundle(), PlistBuilder().integer("Version", 1));
    auto bare = read_logic_intake(bundle(), true);
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message, not_admitted);
    // The item is the layout version read from the project data, not the plist Version of 1. The
    // version check therefore runs before the missing MetaData keys are noticed.
    EXPECT_EQ(bare.error().item, "2507");
}

TEST_F(LogicIntakeTest, ChoosesWidePositionsOnlyForSoundingNoteLines) {
    // The second builder argument makes it write wide positions, where a quarter is 62,914,560
    // units instead of 960 ticks.
    LogicProjectBuilder wide(2512, true);
    wide.add_track({.name = "Lead"});
    // The region starts one quarter in. Its note starts 1 unit into the region and lasts one
    // quarter plus a unit, values a 960-tick grid could not hold.
    wide.add_region(1, "Line", 62'914'560, 4 * 62'914'560).note(1, 72, 90, 62'914'561);
    auto intake = read(wide, true);
    ASSERT_TRUE(intake) << intake.error().message;
    EXPECT_EQ(intake->ticks_per_quarter, 62'914'560U);
    ASSERT_EQ(intake->midi_regions.size(), 1U);
    EXPECT_EQ(intake->midi_regions[0].position, 62'914'560U);
    EXPECT_EQ(intake->midi_regions[0].notes[0].position, 1);
    EXPECT_EQ(intake->midi_regions[0].notes[0].duration, 62'914'561U);

    // An audio event whose bytes happen to look like a sounding line, or a tempo line, is no
    // event line: the project stays narrow and has no tempo change.
    LogicProjectBuilder narrow = two_tracks();
    ByteBuffer audio(80);
    audio[0] = '$';
    audio[16] = 0x90;
    audio[18] = 0x01;
    audio[32] = 0x60;
    narrow.add_arrangement_record(audio);
    auto narrow_intake = read(narrow, true);
    ASSERT_TRUE(narrow_intake) << narrow_intake.error().message;
    EXPECT_EQ(narrow_intake->ticks_per_quarter, 960U);
    EXPECT_TRUE(narrow_intake->tempo_changes.empty());
}

TEST_F(LogicIntakeTest, ChecksTheSongTempo) {
    constexpr std::string_view tempo = "Porterly could not read this project's tempo. Your project is not changed. "
                                       "Save a copy with one steady tempo, then convert the copy";
    LogicProjectBuilder project = two_tracks();
    // The metadata bpm is compared with the Song chunk's tempo words. 120.00004 rounds to the same
    // word, 1,200,000, while 120.0001 gives 1,200,001 and is refused.
    project.bpm = 120.00004;
    EXPECT_EQ(refusal(project), "accepted");  // rounds to the word 1,200,000
    project.set_song_words(1'200'000, 1'200'000);
    project.bpm = 120.0001;
    EXPECT_EQ(refusal(project), tempo);
    PlistBuilder without = PlistBuilder()
                               .integer("NumberOfTracks", 2)
                               .integer("SampleRate", 48'000)
                               .integer("SongSignatureNumerator", 4)
                               .integer("SongSignatureDenominator", 4);
    // With metadata lacking the bpm, the two song words must agree with each other. Even a
    // matching pair of 199,999 (19.9999 bpm) is refused.
    project.set_song_words(1'200'000, 1'199'999);
    EXPECT_EQ(read(project, without).error().message, tempo);
    project.set_song_words(1'200'000, 1'200'000);
    EXPECT_TRUE(read(project, without));
    project.set_song_words(199'999, 199'999);
    EXPECT_EQ(read(project, without).error().message, tempo);

    LogicProjectBuilder two_songs = two_tracks();
    // chunks_after adds chunks after the builder's own, here a second Song record.
    two_songs.chunks_after = [](testing::ProjectDataBuilder& doc) { doc.add("Song", ByteBuffer(120)); };
    EXPECT_EQ(refusal(two_songs), "Expected one native song record");
}

TEST_F(LogicIntakeTest, ReducesTempoChanges) {
    LogicProjectBuilder project = two_tracks();
    // Changes are added out of order, and the result comes back sorted by position.
    project.add_tempo_change(1920, 900'000);
    project.add_tempo_change(0, 1'200'000);
    project.add_tempo_change(960, 1'000'000);
    project.add_tempo_change(960, 1'100'000);  // same position: the later one in file order wins
    project.add_tempo_change(1440, 1'100'000);  // same tempo, no flag: dropped
    project.add_tempo_change(2880, 900'000, true);
    project.add_tempo_change(3840, 900'000);  // the one before is flagged: kept
    auto intake = read(project);
    ASSERT_TRUE(intake) << intake.error().message;
    // The change at 1440 drops out because it repeats 110 bpm with no flag. The change at 2880
    // repeats 90 bpm but stays because it is flagged, and 3840 stays because the change before it
    // is flagged.
    EXPECT_EQ(intake->tempo_changes, (std::vector<LogicTempoChange>{{0, 120.0, false},
                                                                     {960, 110.0, false},
                                                                     {1920, 90.0, false},
                                                                     {2880, 90.0, true},
                                                                     {3840, 90.0, false}}));

    LogicProjectBuilder disagreeing = two_tracks();
    // A change at position 0 of 110 bpm conflicts with the song's 120 bpm, so the whole tempo is
    // refused.
    disagreeing.add_tempo_change(0, 1'100'000);
    EXPECT_EQ(refusal(disagreeing).substr(0, 45), "Porterly could not read this project's tempo.");

    LogicProjectBuilder valueless = two_tracks();
    valueless.chunks_after = [](testing::ProjectDataBuilder& doc) {
        // A tempo line with no tempo value set.
        ByteBuffer lines = testing::event_line({{0, 0x60}, {5, 0x96}});
        doc.add("EvSq", lines);
    };
    EXPECT_EQ(refusal(valueless), "A tempo change has no tempo value");
    LogicProjectBuilder early = two_tracks();
    early.chunks_after = [](testing::ProjectDataBuilder& doc) {
        // A tempo line followed by a continuation line, which together place the change before the
        // project start.
        doc.add("EvSq", testing::concat({testing::event_line({{0, 0x60}, {4, 1}}), testing::event_line({{7, 0x88}})}));
    };
    EXPECT_EQ(refusal(early), "A tempo change sits before the start of the project");
}

TEST_F(LogicIntakeTest, RefusesTrackListsItCannotMap) {
    LogicProjectBuilder short_list = two_tracks();
    PlistBuilder three = short_list.metadata();
    // The plist claims three tracks while the project has two.
    three = PlistBuilder()
                .integer("NumberOfTracks", 3)
                .integer("SampleRate", 48'000)
                .integer("SongSignatureNumerator", 4)
                .integer("SongSignatureDenominator", 4);
    EXPECT_EQ(read(short_list, three).error().message,
              "Arrange/mixer track lists cannot be distinguished from saved count");

    LogicProjectBuilder wide_row = two_tracks();
    // A Trak row of 57 bytes is a width the reader does not handle.
    wide_row.chunks_after = [](testing::ProjectDataBuilder& doc) { doc.add("Trak", ByteBuffer(57)); };
    EXPECT_EQ(refusal(wide_row), "Unsupported native track row width");

    LogicProjectBuilder twice = two_tracks();
    twice.chunks_after = [](testing::ProjectDataBuilder& doc) {
        ByteBuffer object(176);
        // Object id 1000 at byte 16 repeats the Bass track's object id.
        testing::put_le(object, 16, 1000, 4);
        doc.add("Envi", object);
    };
    EXPECT_EQ(refusal(twice), "Duplicate native environment object");

    LogicProjectBuilder shared = two_tracks();
    shared.chunks_after = [](testing::ProjectDataBuilder& doc) {
        ByteBuffer channel(201);
        auto identity = LogicProjectBuilder::channel_identity(1);
        // A second channel record carries Keys's channel identity in its last 48 bytes, giving
        // Keys two candidate channels. The error item names the track.
        std::copy(identity.begin(), identity.end(), channel.end() - 48);
        doc.add("AuCO", channel);
    };
    auto ambiguous = read(shared);
    ASSERT_FALSE(ambiguous);
    EXPECT_EQ(ambiguous.error().message, "Track channel binding missing or ambiguous");
    EXPECT_EQ(ambiguous.error().item, "Keys");
}

TEST_F(LogicIntakeTest, RefusesRegionsItCannotMap) {
    LogicProjectBuilder aliased = two_tracks();
    aliased.add_region(1, "A", 0, 960);
    ByteBuffer alias(80);
    // A region record naming track 1 and sequence 101, the sequence region A already uses.
    alias[0] = 0x20;
    alias[20] = 1;
    testing::put_le(alias, 4, 34'560, 4);
    testing::put_le(alias, 32, 101, 4);
    aliased.add_arrangement_record(alias);
    EXPECT_EQ(refusal(aliased).substr(0, 46), "Aliased MIDI regions share a native sequence; ");

    LogicProjectBuilder unknown = two_tracks();
    ByteBuffer orphan(80);
    orphan[0] = 0x20;
    orphan[20] = 2;
    testing::put_le(orphan, 32, 555, 4);
    // Sequence 555 belongs to no region, and the item names both the track and the sequence.
    unknown.add_arrangement_record(orphan);
    auto unmapped = read(unknown);
    ASSERT_FALSE(unmapped);
    EXPECT_EQ(unmapped.error().operation, "read saved Logic MIDI region");
    EXPECT_EQ(unmapped.error().item, "Keys / sequence 555");

    LogicProjectBuilder empty = two_tracks();
    // A zero length and a track number past the two existing tracks get the same refusal.
    empty.add_region(1, "Empty", 0, 0);
    EXPECT_EQ(refusal(empty), "A MIDI region has a track or length Porterly cannot use");
    LogicProjectBuilder nowhere = two_tracks();
    nowhere.add_region(3, "Nowhere", 0, 960);
    EXPECT_EQ(refusal(nowhere), "A MIDI region has a track or length Porterly cannot use");

    LogicProjectBuilder only_end = two_tracks();
    // A region given no event lines reads as having no notes and no loop.
    only_end.add_region(1, "Blank", 0, 960);
    auto intake = read(only_end);
    ASSERT_TRUE(intake) << intake.error().message;
    ASSERT_EQ(intake->midi_regions.size(), 1U);
    EXPECT_TRUE(intake->midi_regions[0].notes.empty());
    EXPECT_EQ(intake->midi_regions[0].loop_length, 960U);
    EXPECT_FALSE(intake->midi_regions[0].looped);
}

TEST_F(LogicIntakeTest, RefusesEventLinesItCannotRead) {
    auto with_lines = [&](std::initializer_list<ByteBuffer> lines) {
        LogicProjectBuilder project = two_tracks();
        testing::MidiRegionSpec& region = project.add_region(1, "R", 0, 960);
        for (const ByteBuffer& line : lines) region.line(line);
        return refusal(project);
    };
    // head is a note head, duration a duration continuation line, orphan a continuation line on
    // its own, and silent a head with 0 at byte 11.
    ByteBuffer head = testing::event_line({{0, 0x90}, {4, 0x00}, {5, 0x96}, {11, 100}, {12, 60}});
    ByteBuffer duration = testing::event_line({{7, 0x89}, {12, 10}});
    ByteBuffer orphan = testing::event_line({{7, 0x89}});
    ByteBuffer silent = testing::event_line({{0, 0x90}, {5, 0x96}, {11, 0}, {12, 60}});
    EXPECT_EQ(with_lines({orphan}), "MIDI continuation has no event head");
    EXPECT_EQ(with_lines({head}), "Note duration missing");
    // Each note head takes exactly one duration line; none, or two, are refused.
    EXPECT_EQ(with_lines({head, duration, duration}), "Duplicate note duration line");
    EXPECT_EQ(with_lines({silent, duration}), "Invalid note pitch/velocity/duration");
    EXPECT_EQ(with_lines({testing::event_line({{0, 0xF1}})}), "MIDI data after sequence end");

    LogicProjectBuilder truncated = two_tracks();
    // 8 bytes is not a whole 16-byte event line.
    truncated.add_region(1, "R", 0, 960).line(ByteBuffer(8));
    EXPECT_EQ(refusal(truncated), "Truncated MIDI event lines");
}

}  // namespace
}  // namespace porterly::logic
