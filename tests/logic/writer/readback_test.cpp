// Our templates and every project the writer makes read back through our own intake.

#include <gtest/gtest.h>

#include "core/files/output_files.h"
#include "logic/intake/logic_intake.h"
#include "logic/templates/embedded_templates.h"
#include "logic/writer/bplist_writer.h"
#include "logic/writer/project_creation.h"
#include "support/temp_dir.h"

namespace porterly::logic {
namespace {

// Copies the bytes one to one into a std::string so that binary template data can serve as file
// contents in the OutputFiles list below.
std::string as_string(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Wraps a template's ProjectData in a minimal package under dir, with MetaData for one track at 48
// kHz and 120 BPM and ProjectInformation with the folder flag off, then reads the package back
// through the intake.
core::Result<LogicIntake> read_template(std::span<const std::uint8_t> project_data, const testing::TempDir& dir) {
    // Only the ProjectData entry differs between callers; the two property lists come from the
    // writer under test, so a template test also depends on those writers succeeding.
    const core::OutputFiles files = {
        {"Alternatives/000/ProjectData", as_string(project_data)},
        {"Alternatives/000/MetaData.plist", as_string(*write_metadata_plist(1, 48'000, 120.0))},
        {"Resources/ProjectInformation.plist", as_string(*write_project_information_plist(false))},
    };
    // A failed write is handed back unchanged, so the test's failure message shows the write error
    // rather than a later read error about a missing package.
    if (auto written = core::write_output_files(dir / "template.logicx", files); !written)
        return std::unexpected(written.error());
    return read_logic_intake(dir / "template.logicx", false);
}

// Reads from the project_path that create_logic_project returns rather than from a path built
// here, so the test follows wherever the writer actually placed the project.
core::Result<LogicIntake> write_and_read(const core::SessionModel& session, const testing::TempDir& dir) {
    const auto written = create_logic_project(session, dir / "out");
    if (!written) return std::unexpected(written.error());
    return read_logic_intake(written->project_path, false);
}

// The base template must read back as exactly one instrument track with every state flag clear, a
// single tempo change at position 0, no MIDI regions and 960 ticks per quarter.
TEST(WriterReadback, BaseTemplateIsOneInstrumentTrack) {
    testing::TempDir dir;
    const auto intake = read_template(base_project_template(), dir);
    ASSERT_TRUE(intake) << intake.error().message << " / " << intake.error().item;
    ASSERT_EQ(intake->tracks.size(), 1u);
    EXPECT_EQ(intake->tracks[0].name, "Inst 1");
    EXPECT_TRUE(intake->tracks[0].instrument);
    // One combined check: any one of the four flags being set fails it.
    EXPECT_FALSE(intake->tracks[0].muted || intake->tracks[0].soloed || intake->tracks[0].power_off ||
                 intake->tracks[0].stacked);
    EXPECT_EQ(intake->layout_version, 2514u);
    EXPECT_EQ(intake->tempo, 120.0);
    ASSERT_EQ(intake->tempo_changes.size(), 1u);
    EXPECT_EQ(intake->tempo_changes[0].position, 0u);
    EXPECT_TRUE(intake->midi_regions.empty());
    EXPECT_EQ(intake->ticks_per_quarter, 960u);
}

// The region template holds the base track plus a single quarter-note region at the start: one
// note of 960 ticks at 960 ticks per quarter.
TEST(WriterReadback, RegionTemplateHoldsOneNoteAtTheStart) {
    testing::TempDir dir;
    const auto intake = read_template(region_project_template(), dir);
    ASSERT_TRUE(intake) << intake.error().message << " / " << intake.error().item;
    ASSERT_EQ(intake->tracks.size(), 1u);
    ASSERT_EQ(intake->midi_regions.size(), 1u);
    const LogicMidiRegion& region = intake->midi_regions[0];
    // Region track numbers count from 1. The three-track test below shows the same thing, where
    // the second region belongs to track 3.
    EXPECT_EQ(region.track, 1u);
    EXPECT_EQ(region.position, 0u);
    EXPECT_EQ(region.length, 960u);
    ASSERT_EQ(region.notes.size(), 1u);
    EXPECT_EQ(region.notes[0].position, 0);
    EXPECT_EQ(region.notes[0].duration, 960u);
    EXPECT_EQ(region.notes[0].pitch, 60);
    EXPECT_EQ(region.notes[0].velocity, 100);
}

// The session runs at 480 ticks per quarter and the intake reports Logic ticks at 960 per quarter,
// so every source tick doubles. The second note's start of 240 comes back as 480, each length of
// 240 comes back as 480, and the region ends at 480 + 480 = 960.
TEST(WriterReadback, WrittenTracksNamesNotesAndTempoComeBack) {
    core::SessionModel session;
    session.tempo = 96.25;
    session.ticks_per_quarter = 480;
    const std::vector<core::NoteItem> riff = {{.start = 0, .length = 240, .channel = 1, .key = 48, .velocity = 100},
                                              {.start = 240, .length = 240, .channel = 10, .key = 36, .velocity = 127}};
    // Two tracks share a name and notes while the middle one is empty. This checks that duplicate
    // names still get distinct identities and that an empty track is written without a region.
    session.tracks = {{.name = "Bass", .notes = riff}, {.name = "Pad (empty)", .notes = {}}, {.name = "Bass", .notes = riff}};
    testing::TempDir dir;
    const auto intake = write_and_read(session, dir);
    ASSERT_TRUE(intake) << intake.error().message << " / " << intake.error().item;
    ASSERT_EQ(intake->tracks.size(), 3u);
    EXPECT_EQ(intake->tracks[0].name, "Bass");
    EXPECT_EQ(intake->tracks[1].name, "Pad (empty)");
    EXPECT_EQ(intake->tracks[2].name, "Bass");
    for (const LogicTrack& track : intake->tracks) EXPECT_TRUE(track.instrument);
    // Identity depends on more than the name, since two tracks both named "Bass" must differ.
    EXPECT_NE(intake->tracks[0].identity, intake->tracks[2].identity);
    EXPECT_EQ(intake->tempo, 96.25);
    ASSERT_EQ(intake->tempo_changes.size(), 1u);
    EXPECT_EQ(intake->tempo_changes[0].bpm, 96.25);

    // Only two regions come back because the empty middle track contributes none. Their track
    // numbers 1 and 3 keep the session's track order.
    ASSERT_EQ(intake->midi_regions.size(), 2u);
    EXPECT_EQ(intake->midi_regions[0].track, 1u);
    EXPECT_EQ(intake->midi_regions[1].track, 3u);
    EXPECT_EQ(intake->midi_regions[0].name, "Bass");
    EXPECT_NE(intake->midi_regions[0].identity, intake->midi_regions[1].identity);
    for (const LogicMidiRegion& region : intake->midi_regions) {
        EXPECT_EQ(region.position, 0u);
        EXPECT_EQ(region.length, 960u);
        ASSERT_EQ(region.notes.size(), 2u);
        EXPECT_EQ(region.notes[0].position, 0);
        EXPECT_EQ(region.notes[0].duration, 480u);
        EXPECT_EQ(region.notes[0].pitch, 48);
        EXPECT_EQ(region.notes[1].position, 480);
        EXPECT_EQ(region.notes[1].channel, 10);
        EXPECT_EQ(region.notes[1].velocity, 127);
        // Notes written from a session carry no continuation types.
        EXPECT_TRUE(region.notes[0].continuation_types.empty());
    }
}

// 255 tracks is the top of the range: check_logic_audio_profile accepts 255 tracks and refuses
// 256.
TEST(WriterReadback, TheMostTracksReadBackInOrder) {
    core::SessionModel session;
    // Track i gets one note starting i quarters in, and key i % 128 keeps every key inside the
    // MIDI range 0..127.
    for (int i = 0; i < 255; ++i)
        session.tracks.push_back({.name = "Track " + std::to_string(i + 1),
                                  .notes = {{.start = static_cast<std::uint64_t>(i) * 960, .length = 960, .channel = 1,
                                             .key = static_cast<std::uint8_t>(i % 128), .velocity = 64}}});
    testing::TempDir dir;
    const auto intake = write_and_read(session, dir);
    ASSERT_TRUE(intake) << intake.error().message << " / " << intake.error().item;
    ASSERT_EQ(intake->tracks.size(), 255u);
    ASSERT_EQ(intake->midi_regions.size(), 255u);
    for (std::size_t i = 0; i < 255; ++i) {
        EXPECT_EQ(intake->tracks[i].name, "Track " + std::to_string(i + 1));
        EXPECT_EQ(intake->midi_regions[i].track, i + 1);
        ASSERT_EQ(intake->midi_regions[i].notes.size(), 1u);
        // Positions come back as i * 960, one quarter per track in Logic ticks, and in track
        // order.
        EXPECT_EQ(intake->midi_regions[i].notes[0].position, static_cast<std::int64_t>(i * 960));
        EXPECT_EQ(intake->midi_regions[i].notes[0].pitch, i % 128);
    }
}

}  // namespace
}  // namespace porterly::logic
