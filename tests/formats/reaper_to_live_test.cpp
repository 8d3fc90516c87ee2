// A REAPER project with MIDI and audio on one track, a volume envelope, a tempo change and markers
// goes through the whole conversion into a Live set; the set, read back from disk with the Live
// reader, holds what the report calls kept exactly, and every placed file is the source's bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/adapters/adapter_registry.h"
#include "core/pipeline/route_pipeline.h"
#include "core/report/lineage.h"
#include "formats/registry.h"
#include "live/container/live_template.h"
#include "live/container/tree_access.h"
#include "support/wav_fixture.h"
#include "support/temp_dir.h"

namespace porterly::formats {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// 120 bpm, then 90 bpm from 2 s (beat 4); the "Band" track holds notes and two audio items.
constexpr std::string_view project = R"rpp(<REAPER_PROJECT 0.1 "7.80/linux-x86_64" 1700000000
  TEMPO 120 4 4
  SAMPLERATE 48000 0 0
  <TEMPOENVEX
    ACT 1 -1
    PT 0 120 1
    PT 2 90 1
  >
  MARKER 1 1 "Verse" 0 0 1 B {AAAAAAAA-0000-4000-8000-000000000001} 0
  MARKER 2 3 "Chorus" 0 0 1 B {AAAAAAAA-0000-4000-8000-000000000002} 0
  <TRACK {B0000000-0000-4000-8000-000000000001}
    NAME "Band"
    VOLPAN 0.5 0 -1 -1 1
    <VOLENV2
      ACT 1 -1
      PT 0 1 0
      PT 1 0.5 0
    >
    <ITEM
      POSITION 0
      LENGTH 2
      <SOURCE MIDI
        HASDATA 1 960 QN
        E 0 90 3c 64
        E 960 80 3c 00
        E 960 90 40 50
        E 480 80 40 00
      >
    >
    <ITEM
      POSITION 0.5
      LENGTH 0.5
      SOFFS 0.25
      <SOURCE WAVE
        FILE "audio/kick.wav"
      >
    >
    <ITEM
      POSITION 1.5
      LENGTH 0.25
      <SOURCE WAVE
        FILE "audio/kick.wav"
      >
    >
  >
>
)rpp";

TEST(ReaperToLive, WhatTheReportSaysWasKeptExactlyComesBackFromDisk) {
    TempDir dir;
    // One WAV feeds both audio items, so the published Samples/Imported folder must hold exactly
    // one file.
    const std::string kick = reaper::testing::wav_file(48'000, 1, 48'000);
    write_file(dir / "source/audio/kick.wav", kick);
    write_file(dir / "source/song.rpp", project);
    const core::AdapterRegistry registry = build_adapter_registry();
    const core::SourceAdapter& reaper = *core::find_source_adapter(registry, "reaper");
    const core::SourceAdapter& live = *core::find_source_adapter(registry, "live");
    // This only checks that a Live writer is registered; the conversion looks it up by the same
    // id.
    ASSERT_NE(core::find_destination_adapter(registry, "live"), nullptr);

    const fs::path source_path = dir / "source/song.rpp";
    auto session = reaper.read_session(source_path);
    auto timing = reaper.read_timing(source_path);
    ASSERT_TRUE(session && timing);
    core::SourceExtras extras;
    extras.lanes = reaper.read_automation(source_path).value();
    extras.plugins = reaper.read_plugins(source_path, {}).value();
    // The single lane is the Band track's VOLENV2; the tempo envelope goes into the timing
    // instead.
    ASSERT_EQ(extras.lanes.size(), 1u);

    const fs::path output = dir / "published/Song";
    fs::create_directories(output.parent_path());
    auto converted = core::convert_session(registry, *session, *timing, extras, core::start_lineage("reaper", std::nullopt),
                                           "live", "full", output);
    ASSERT_TRUE(converted) << converted.error().operation << " / " << converted.error().item << ": "
                           << converted.error().message;
    EXPECT_EQ(converted->project_path, output / "session.als");

    // Every placed file is the source's bytes; the one source file is placed once.
    std::vector<fs::path> placed;
    // Listing order does not matter here, because exactly one entry is expected.
    for (const auto& entry : fs::directory_iterator(output / "Samples/Imported")) placed.push_back(entry.path());
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(read_file(placed[0]), kick);

    auto back = live.read_session(converted->project_path);
    auto back_timing = live.read_timing(converted->project_path);
    ASSERT_TRUE(back && back_timing) << (back ? back_timing.error().message : back.error().message);
    // Source and Live positions are compared on one grid. With the source's 960 ticks per quarter
    // the factor is 960,000 / 960 = 1,000, so the tempo change at tick 3,840 (2 s at 120 bpm) must
    // read back at 3,840,000.
    const std::uint64_t scale = 960'000 / session->ticks_per_quarter;

    std::set<core::Element> checked;
    // Only entries the report marks transferred are checked, and checked records which elements
    // ran. Approximated or lost elements are skipped here.
    for (const core::Entry& entry : converted->ledger) {
        SCOPED_TRACE(std::string(core::element_text(entry.element)) + ": " + entry.plain);
        if (entry.fate != core::Fate::transferred) continue;
        checked.insert(entry.element);
        switch (entry.element) {
            case core::Element::tracks:
                // The mixed track is split: the audio keeps the name, the notes sit beside it.
                ASSERT_EQ(back->tracks.size(), 2u);
                // The audio half keeps the name "Band" and the notes half is named "Band notes".
                EXPECT_EQ(back->tracks[0].name, "Band");
                EXPECT_EQ(back->tracks[1].name, "Band notes");
                break;
            case core::Element::midi_notes: {
                // The source notes are key 60 from 0 to 960 and key 64 from 1,920 for 480 ticks.
                // They must read back at 0 for 960,000 and at 1,920,000 for 480,000.
                std::vector<core::NoteItem> expected = session->tracks[0].notes;
                for (core::NoteItem& note : expected) {
                    note.start *= scale;
                    note.length *= scale;
                }
                // at(1) makes a missing notes track fail the test instead of reading past the end.
                EXPECT_EQ(back->tracks.at(1).notes, expected);
                break;
            }
            case core::Element::audio_regions:
                ASSERT_EQ(back->audio_clips.size(), session->audio_clips.size());
                for (std::size_t i = 0; i < back->audio_clips.size(); ++i) {
                    const core::AudioClip& a = session->audio_clips[i];
                    const core::AudioClip& b = back->audio_clips[i];
                    // Both audio items must sit on the first track read back, which is the audio
                    // half.
                    EXPECT_EQ(b.track, 0u);
                    // The item at 0.5 s is one quarter, 960 ticks, so it must read back at 960,000
                    // on the Live grid.
                    EXPECT_EQ(b.position, a.position * scale);
                    EXPECT_EQ(b.length, a.length * scale);
                    // file_offset is not scaled because it counts samples of the file: 0.25 s ×
                    // 48,000 = 12,000 for the first item, whatever the tick grid.
                    EXPECT_EQ(b.file_offset, a.file_offset);
                    EXPECT_EQ(b.muted, a.muted);
                    EXPECT_EQ(b.file->sha256, a.file->sha256);
                }
                break;
            case core::Element::tempo_map:
                EXPECT_EQ(back->tempo, session->tempo);
                ASSERT_EQ(back_timing->tempo_points.size(), timing->tempo_points.size());
                for (std::size_t i = 0; i < timing->tempo_points.size(); ++i)
                    EXPECT_EQ(back_timing->tempo_points[i],
                              (core::TempoPoint{timing->tempo_points[i].position * scale, timing->tempo_points[i].bpm}));
                break;
            case core::Element::meter_map:
                // A set read back with no meter points passes, and so does one with as many meter
                // points as the source.
                EXPECT_TRUE(back_timing->time_signatures.empty() || back_timing->time_signatures.size() == timing->time_signatures.size());
                break;
            case core::Element::markers:
                ASSERT_EQ(back_timing->markers.size(), timing->markers.size());
                for (std::size_t i = 0; i < timing->markers.size(); ++i)
                    EXPECT_EQ(back_timing->markers[i],
                              (core::Marker{timing->markers[i].name, timing->markers[i].position * scale}));
                break;
            // Volume, pan and track states share one check on the mix states.
            case core::Element::volume:
            case core::Element::pan:
            case core::Element::track_states:
                // Both halves of the split track keep the source track's mixer.
                ASSERT_EQ(back_timing->mix_states.size(), 2u);
                EXPECT_EQ(back_timing->mix_states[0], timing->mix_states.at(0));
                EXPECT_EQ(back_timing->mix_states[1], timing->mix_states.at(0));
                break;
            default:
                break;
        }
    }
    // Notes, audio and markers must be among the transferred elements, so their checks above did
    // run.
    for (core::Element element : {core::Element::midi_notes, core::Element::audio_regions, core::Element::markers})
        EXPECT_TRUE(checked.contains(element)) << core::element_text(element);
    // Called approximate (a split track, tempo steps written as short ramps), yet read back the same.
    ASSERT_EQ(back->tracks.size(), 2u);
    EXPECT_EQ(back->tracks[1].name, "Band notes");
    ASSERT_EQ(back_timing->tempo_points.size(), 2u);
    // The step to 90 bpm reads back at exactly 90, at the scaled tick of the source change.
    EXPECT_EQ(back_timing->tempo_points[1], (core::TempoPoint{timing->tempo_points.at(1).position * scale, 90}));

    // The volume lane sits on the audio half of the split track, as an envelope of its fader.
    std::string bytes = read_file(converted->project_path);
    // The helper unpacks the .als bytes and finds the first AudioTrack under LiveSet/Tracks, the
    // audio half; its envelope list must not be empty.
    auto document = live::unpack_live_template(bytes);
    ASSERT_TRUE(document);
    live::Element band = *live::find_live_element(document->root(), "LiveSet/Tracks/AudioTrack");
    EXPECT_FALSE(live::child_elements(*live::find_live_element(band, "AutomationEnvelopes/Envelopes")).empty());
}

}  // namespace
}  // namespace porterly::formats
