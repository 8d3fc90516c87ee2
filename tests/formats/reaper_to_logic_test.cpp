// REAPER projects converted to Logic Pro through the whole pipeline; the bundle is read back with
// our own Logic reader and must hold every track, name, note and the tempo the report calls kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/adapters/adapter_registry.h"
#include "core/pipeline/route_pipeline.h"
#include "core/report/lineage.h"
#include "formats/registry.h"
#include "logic/intake/logic_intake.h"
#include "support/temp_dir.h"

namespace porterly::formats {
namespace {

namespace fs = std::filesystem;

// Every item starts at POSITION 0, so a note's tick within the item is also its tick in the
// project.
struct MidiItem {
    std::string length;  // seconds, as REAPER writes them; items start the project
    std::string events;  // "E" lines
};

// The name is quoted, so names with spaces stay one token. A track with no items, such as
// "Sketch", becomes an empty TRACK block.
std::string track_text(const std::string& name, const std::vector<MidiItem>& items) {
    std::string text = "  <TRACK\n    NAME \"" + name + "\"\n";
    for (const MidiItem& item : items)
        text += "    <ITEM\n      POSITION 0\n      LENGTH " + item.length + "\n      <SOURCE MIDI\n" +
                "        HASDATA 1 960 QN\n" + item.events + "      >\n    >\n";
    return text + "  >\n";
}

// Only the tempo varies between projects; every project is 4/4 at 48 kHz.
std::string project_text(const std::string& tempo, const std::string& tracks) {
    return "<REAPER_PROJECT 0.1 \"7.80/linux-x86_64\" 1700000000\n  TEMPO " + tempo +
           " 4 4\n  SAMPLERATE 48000 0 0\n" + tracks + ">\n";
}

// Two notes: key 60 for a quarter note, then key 64 on channel 2 for an eighth.
const std::string riff = "        E 0 90 3c 64\n        E 960 80 3c 00\n        E 0 91 40 50\n        E 480 81 40 00\n";

// Logic track numbers here start at 1, since callers pass i + 1 for source track i. Notes from
// every region on that track are gathered in the intake's region order. Each note moves from
// region-relative to absolute by adding the region's position.
std::vector<core::NoteItem> absolute_notes(const logic::LogicIntake& intake, std::uint64_t track) {
    std::vector<core::NoteItem> notes;
    for (const logic::LogicMidiRegion& region : intake.midi_regions) {
        if (region.track != track) continue;
        for (const logic::LogicNote& note : region.notes)
            notes.push_back({.start = region.position + static_cast<std::uint64_t>(note.position),
                             .length = note.duration,
                             .channel = note.channel,
                             .key = note.pitch,
                             .velocity = note.velocity});
    }
    return notes;
}

// source is the session as the REAPER reader saw it, so tests compare against that rather than
// against the project text.
struct Conversion {
    core::SessionModel source;
    core::Result<core::ConvertedSession> converted;
};

// No extras are passed, so no lanes or plugins travel. A failed read comes back as converted with
// an empty source, and the output folder's parent is created before converting.
Conversion convert(const core::AdapterRegistry& registry, const testing::TempDir& dir, const std::string& project) {
    testing::write_file(dir / "source/song.rpp", project);
    const core::SourceAdapter& reader = *core::find_source_adapter(registry, "reaper");
    auto session = reader.read_session(dir / "source/song.rpp");
    auto timing = reader.read_timing(dir / "source/song.rpp");
    if (!session) return {{}, std::unexpected(session.error())};
    if (!timing) return {{}, std::unexpected(timing.error())};
    fs::create_directories(dir / "published");
    return {*session, core::convert_session(registry, *session, *timing, {}, core::start_lineage("reaper", std::nullopt),
                                            "logic", "full", dir / "published/Song copy")};
}

TEST(ReaperToLogic, WhatTheReportKeptReadsBackFromTheBundle) {
    const core::AdapterRegistry registry = build_adapter_registry();
    testing::TempDir dir;
    // The strings end at quarter 3998, two quarters before the end marker of a new project.
    const std::string tracks = track_text("Lead", {{"4", riff}}) + track_text("Lead double", {{"4", riff}}) +
                               track_text("Strings", {{"2500", "        E 3836160 90 30 40\n        E 1920 80 30 00\n"}}) +
                               track_text("Sketch", {});
    // The strings note starts at 3,836,160 ticks, quarter 3,996 at 960 per quarter, and its 1,920
    // ticks end it at 3,998. The 2,500 s item at 96 bpm spans 2,500 × 1.6 = 4,000 quarters, so the
    // note plays in full.
    const Conversion conversion = convert(registry, dir, project_text("96", tracks));
    ASSERT_TRUE(conversion.converted) << conversion.converted.error().message << " / "
                                      << conversion.converted.error().item;
    const core::ConvertedSession& converted = *conversion.converted;
    EXPECT_EQ(converted.project_path, dir / "published/Song copy/session.logicx");
    const auto intake = logic::read_logic_intake(converted.project_path, false);
    ASSERT_TRUE(intake) << intake.error().message << " / " << intake.error().item;

    const core::SessionModel& from = conversion.source;
    ASSERT_EQ(from.tracks.size(), 4u);
    ASSERT_EQ(from.ticks_per_quarter, 960u);
    std::set<core::Element> checked;
    for (const core::Entry& entry : converted.ledger) {
        SCOPED_TRACE(std::string(core::element_text(entry.element)) + ": " + entry.plain);
        if (entry.fate != core::Fate::transferred) continue;
        checked.insert(entry.element);
        switch (entry.element) {
            case core::Element::tracks:
                ASSERT_EQ(intake->tracks.size(), from.tracks.size());
                // Track order is kept: the intake's i-th track carries the source's i-th name.
                for (std::size_t i = 0; i < from.tracks.size(); ++i) EXPECT_EQ(intake->tracks[i].name, from.tracks[i].name);
                break;
            case core::Element::midi_notes:
                // For "Sketch" both note lists are empty, so the comparison still holds.
                for (std::size_t i = 0; i < from.tracks.size(); ++i)
                    EXPECT_EQ(absolute_notes(*intake, i + 1), from.tracks[i].notes) << from.tracks[i].name;
                break;
            case core::Element::tempo_map:
                EXPECT_EQ(intake->tempo, from.tempo);
                break;
            default:
                break;
        }
    }
    EXPECT_TRUE(checked.contains(core::Element::tracks));
    EXPECT_TRUE(checked.contains(core::Element::midi_notes));
    EXPECT_EQ(intake->tempo, 96.0);
    // The same notes on two tracks are two regions of their own.
    ASSERT_EQ(intake->midi_regions.size(), 3u);
    // There are three regions: Lead, Lead double and Strings; "Sketch" has no notes and gets none.
    EXPECT_NE(intake->midi_regions[0].identity, intake->midi_regions[1].identity);
    // 3,996 × 960 = 3,836,160, the strings note's start tick in the source.
    EXPECT_EQ(absolute_notes(*intake, 3).at(0).start, 3996u * 960);
}

// Each of the 255 tracks carries the riff, and the last one must keep its name and its notes.
TEST(ReaperToLogic, TheMostTracksTheWriterTakes) {
    const core::AdapterRegistry registry = build_adapter_registry();
    testing::TempDir dir;
    std::string tracks;
    for (int i = 0; i < 255; ++i) tracks += track_text("Voice " + std::to_string(i + 1), {{"4", riff}});
    const Conversion conversion = convert(registry, dir, project_text("120", tracks));
    ASSERT_TRUE(conversion.converted) << conversion.converted.error().message;
    const auto intake = logic::read_logic_intake(conversion.converted->project_path, false);
    ASSERT_TRUE(intake) << intake.error().message;
    ASSERT_EQ(intake->tracks.size(), 255u);
    EXPECT_EQ(intake->tracks[254].name, "Voice 255");
    EXPECT_EQ(absolute_notes(*intake, 255), conversion.source.tracks[254].notes);
}

TEST(ReaperToLogic, NotesPastTheSongEndPublishNothing) {
    const core::AdapterRegistry registry = build_adapter_registry();
    testing::TempDir dir;
    // Quarter 3999 plus two quarters ends past the 4,000-quarter end marker; the item (2,600 s at
    // 96 bpm) is long enough that REAPER plays the whole note.
    const std::string tracks =
        track_text("Outro", {{"2600", "        E 3839040 90 30 40\n        E 1920 80 30 00\n"}});
    // Quarter 3,999 is tick 3,839,040, and the two-quarter note ends at 4,001. The 2,600 s item
    // spans 2,600 × 1.6 = 4,160 quarters.
    const Conversion conversion = convert(registry, dir, project_text("96", tracks));
    // The conversion must fail with a message naming the limit and leave no folder at the output
    // path.
    ASSERT_FALSE(conversion.converted);
    EXPECT_NE(conversion.converted.error().message.find("This song is longer than Porterly can write to Logic yet"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "published/Song copy"));
}

}  // namespace
}  // namespace porterly::formats
