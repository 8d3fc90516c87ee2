// A Logic Pro project converted to REAPER through the registry and the whole pipeline; the
// published REAPER project is read back and must hold everything the report calls kept exactly.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/adapters/adapter_registry.h"
#include "support/audio_fixtures.h"
#include "core/pipeline/route_pipeline.h"
#include "core/report/lineage.h"
#include "formats/registry.h"
#include "logic/automation_builder.h"
#include "support/temp_dir.h"

namespace porterly::formats {
namespace {

namespace fs = std::filesystem;
using namespace logic::testing;
using logic::ByteBuffer;

constexpr std::uint32_t unity = 0x5A00'0000;

// Keys: a looped region, a region whose last note runs past its end, a muted region, Read-mode
// volume and pan moves and a built-in plug-in. Drums: one WAV region. Two tempos.
void write_project(const fs::path& folder) {
    LogicProjectBuilder project(2514);
    project.add_track({.name = "Keys"});
    project.add_track({.name = "Drums", .instrument = false});
    // These are tempo changes at tick 0 and tick 7,680; the reader gives them back as 120 and 90
    // bpm, as the test below expects.
    project.add_tempo_change(0, 1'200'000);
    project.add_tempo_change(7680, 900'000);
    // This region sits on track 1 at 0, is 960 long and is looped out to 1,920. Its one note plays
    // at 0 and again at 960, giving two of the three notes on Keys.
    MidiRegionSpec& loop = project.add_region(1, "Loop", 0, 960);
    loop.loop_extent = 1920;
    loop.note(0, 60, 100, 480);
    MidiRegionSpec& cut = project.add_region(1, "Cut", 1920, 960);
    // The note at 480 lasts 960, so it ends at 1,440, past the region's 960. Because the region is
    // clipped at its end, the note reads back as 480 long.
    cut.clip_at_end = true;
    cut.note(480, 64, 90, 960);
    // A muted region at 3,840. The reader puts it on a third track instead of on Keys.
    MidiRegionSpec& muted = project.add_region(1, "Muted", 3840, 960);
    muted.muted = true;
    muted.note(0, 67, 80, 240);
    // This builds the plug-in slot chunk that the reader returns as the single plug-in chain
    // checked below.
    ByteBuffer slot(172);
    put_le(slot, 4, 1, 2);
    put_le(slot, 6, 1, 4);
    put_bytes(slot, 120, "Channel EQ");
    put_bytes(slot, 132, "GAME");
    project.add_chunk("AuCU", slot, {.number = 2, .id = 9000});
    // Two lanes of two events each on object 1000, which read back as two automation lanes.
    add_automation(project, {{1000,
                              {automation_event(0x50, 0, unity, 7, 1), automation_event(0x50, 960 * 65'536, 0x4000'0000, 7, 1),
                               automation_event(0x50, 0, 64u << 24, 10, 0), automation_event(0x50, 960 * 65'536, 127u << 24, 10, 0)}}});
    // The Kick file, declared to the audio file chunk below as 48,000 frames at 16 bits.
    const std::string wav = porterly::testing::audio::wav(1, 1, 48'000, 16, std::string(96'000, '\x02'));
    project.add_chunk("AuFl", audio_file_body({.name = "Kick.wav", .bytes = static_cast<std::uint32_t>(wav.size()),
                                               .frames = 48'000, .bits = 16}),
                      {.number = 1});
    project.add_chunk("AuRg", audio_region_body("Kick", 0, 24'000, 3), {.number = 1, .id = 1});
    // The clip is placed at 4 quarters, which reads back as 4 × 960 = 3,840 ticks.
    project.add_arrangement_record(audio_event_record(4 * logic::wide_units_per_quarter, 2, 1, 1));
    // The bundle is written first. The WAV goes into Audio Files beside it, where the reader finds
    // it.
    project.write(folder / "song.logicx");
    fs::create_directories(folder / "Audio Files");
    porterly::testing::write_file(folder / "Audio Files/Kick.wav", wav);
}

TEST(LogicToReaper, TheRegistryOffersTheLogicReader) {
    core::AdapterRegistry registry = build_adapter_registry();
    const core::SourceAdapter* reader = core::find_source_adapter(registry, "logic");
    // This covers the lookup that the next test relies on when it dereferences the result.
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->format_id(), "logic");
}

TEST(LogicToReaper, WhatTheReportKeptReadsBackFromTheCopy) {
    porterly::testing::TempDir dir;
    write_project(dir / "Project");
    const fs::path bundle = dir / "Project/song.logicx";
    core::AdapterRegistry registry = build_adapter_registry();
    const core::SourceAdapter& reader = *core::find_source_adapter(registry, "logic");
    auto session = reader.read_session(bundle);
    ASSERT_TRUE(session) << session.error().message << " / " << session.error().item;
    auto timing = reader.read_timing(bundle);
    ASSERT_TRUE(timing) << timing.error().message;
    ASSERT_EQ(session->tracks.size(), 3U);  // Keys, Drums, Keys (muted)
    EXPECT_EQ(session->tracks[0].notes.size(), 3U);  // the loop twice and the cut note
    EXPECT_EQ(session->tracks[0].notes[2].length, 480U);
    ASSERT_EQ(session->audio_clips.size(), 1U);
    EXPECT_EQ(session->audio_clips[0].position, 3840U);
    EXPECT_EQ(timing->tempo_points, (std::vector<core::TempoPoint>{{0, 120.0}, {7680, 90.0}}));

    core::SourceExtras extras;
    // Automation, plug-ins, the left-out automation count and the sloped segment count all travel
    // in extras. Session and timing are passed to the conversion directly.
    auto lanes = reader.read_automation_with_option(bundle, {});
    ASSERT_TRUE(lanes) << lanes.error().message << " / " << lanes.error().item;
    EXPECT_EQ(lanes->size(), 2U);
    extras.lanes = *lanes;
    auto plugins = reader.read_plugins(bundle, {});
    ASSERT_TRUE(plugins) << plugins.error().message;
    ASSERT_EQ(plugins->chains.size(), 1U);
    extras.plugins = *plugins;
    extras.automation_left_out = reader.automation_left_out(bundle, {});
    extras.sloped_segments = reader.sloped_segment_count(bundle, {});

    const fs::path output = dir / "published/Song copy";
    fs::create_directories(output.parent_path());
    auto converted = core::convert_session(registry, *session, *timing, extras, core::start_lineage("logic", std::nullopt),
                                           "reaper", "full", output);
    ASSERT_TRUE(converted) << converted.error().message << " / " << converted.error().item;
    const core::SourceAdapter& reaper = *core::find_source_adapter(registry, "reaper");
    // The copy is read back with the REAPER reader in three separate reads.
    auto copy = reaper.read_session(converted->project_path);
    ASSERT_TRUE(copy) << copy.error().message;
    auto copy_timing = reaper.read_timing(converted->project_path);
    ASSERT_TRUE(copy_timing);
    auto copy_lanes = reaper.read_automation(converted->project_path);
    ASSERT_TRUE(copy_lanes);

    std::set<core::Element> checked;
    // Unlike the shared helper, this loop compares the copy with what the conversion handed over
    // (converted->tracks and clips), not with the source. Elements it has no case for are passed
    // over.
    for (const core::Entry& entry : converted->ledger) {
        SCOPED_TRACE(std::string(core::element_text(entry.element)) + ": " + entry.plain);
        if (entry.fate != core::Fate::transferred) continue;
        checked.insert(entry.element);
        switch (entry.element) {
            case core::Element::tracks:
                ASSERT_EQ(copy->tracks.size(), converted->tracks.size());
                for (std::size_t i = 0; i < converted->tracks.size(); ++i)
                    EXPECT_EQ(copy->tracks[i].name, converted->tracks[i].name);
                break;
            case core::Element::midi_notes:
                ASSERT_EQ(copy->tracks.size(), converted->tracks.size());
                for (std::size_t i = 0; i < converted->tracks.size(); ++i)
                    EXPECT_EQ(copy->tracks[i].notes, converted->tracks[i].notes);
                break;
            case core::Element::audio_regions:
                // Gain is not among the fields compared here.
                ASSERT_EQ(copy->audio_clips.size(), converted->clips.size());
                for (std::size_t i = 0; i < converted->clips.size(); ++i) {
                    const core::AudioClip& a = converted->clips[i];
                    const core::AudioClip& b = copy->audio_clips[i];
                    EXPECT_EQ(std::tie(b.track, b.position, b.length, b.file_offset, b.muted, b.file->sha256),
                              std::tie(a.track, a.position, a.length, a.file_offset, a.muted, a.file->sha256));
                }
                break;
            // Tempo points are compared with the source timing as read, without rescaling to
            // another grid.
            case core::Element::tempo_map: EXPECT_EQ(copy_timing->tempo_points, timing->tempo_points); break;
            case core::Element::track_states: EXPECT_EQ(copy_timing->mix_states, timing->mix_states); break;
            // Lanes are compared with the ones passed into the conversion.
            case core::Element::automation: EXPECT_EQ(*copy_lanes, extras.lanes); break;
            default: break;
        }
    }
    // Only tracks and audio regions are required to be transferred; other elements may carry
    // another fate.
    EXPECT_TRUE(checked.contains(core::Element::tracks));
    EXPECT_TRUE(checked.contains(core::Element::audio_regions));
    // The notes are kept approximately (a cut note, a muted region); the copy holds those handed over.
    ASSERT_EQ(copy->tracks.size(), converted->tracks.size());
    for (std::size_t i = 0; i < converted->tracks.size(); ++i) EXPECT_EQ(copy->tracks[i].notes, converted->tracks[i].notes);
}

}  // namespace
}  // namespace porterly::formats
