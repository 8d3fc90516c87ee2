// A Live set with MIDI and audio tracks, a warped clip, fades, tempo automation, locators and
// mixer states goes through the registered Live reader and the whole conversion into REAPER;
// the copy, read back with the REAPER reader, must hold everything the report calls kept exactly.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/adapters/adapter_registry.h"
#include "support/audio_fixtures.h"
#include "core/report/lineage.h"
#include "core/pipeline/route_pipeline.h"
#include "formats/registry.h"
#include "kept_exactly.h"
#include "live/container/gzip_member.h"
#include "support/temp_dir.h"

namespace porterly::formats {
namespace {

namespace fs = std::filesystem;
using porterly::testing::TempDir;
using porterly::testing::write_file;

// 120 bpm, a jump to 90 bpm at beat 8; 3/4 from beat 16; locators at beats 4 and 12.
constexpr std::string_view live_set = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="12.0_12120" Creator="Ableton Live 12.1.5">
<LiveSet>
 <Tracks>
  <MidiTrack Id="1"><Name><EffectiveName Value="Keys" /></Name>
   <DeviceChain><Mixer><Volume><Manual Value="0.5" /></Volume><Pan><Manual Value="-0.25" /></Pan></Mixer>
    <MainSequencer><ClipTimeable><ArrangerAutomation><Events>
     <MidiClip Time="0"><CurrentStart Value="0" /><CurrentEnd Value="4" /><Loop><LoopStart Value="0" /></Loop>
      <Notes><KeyTracks>
       <KeyTrack><Notes><MidiNoteEvent Time="0" Duration="1" Velocity="100" /><MidiNoteEvent Time="2" Duration="0.5" Velocity="64" /></Notes><MidiKey Value="60" /></KeyTrack>
       <KeyTrack><Notes><MidiNoteEvent Time="1.5" Duration="0.5" Velocity="90" /></Notes><MidiKey Value="64" /></KeyTrack>
      </KeyTracks></Notes></MidiClip>
    </Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>
  <AudioTrack Id="2"><Name><EffectiveName Value="Loops" /></Name>
   <DeviceChain><Mixer><Speaker><Manual Value="false" /></Speaker></Mixer>
    <MainSequencer><Sample><ArrangerAutomation><Events>
     <AudioClip Time="0"><CurrentStart Value="0" /><CurrentEnd Value="2" /><Loop><LoopStart Value="0.5" /></Loop>
      <IsWarped Value="false" /><SampleRef><FileRef><RelativePath Value="Samples/Imported/loop.wav" /></FileRef>
      <DefaultSampleRate Value="48000" /></SampleRef><Fades><FadeInLength Value="0.25" /><FadeOutLength Value="0" /></Fades></AudioClip>
     <AudioClip Time="4"><CurrentStart Value="4" /><CurrentEnd Value="6" /><Loop><LoopStart Value="1" /></Loop>
      <IsWarped Value="true" /><WarpMarkers><WarpMarker SecTime="0" BeatTime="0" /><WarpMarker SecTime="1" BeatTime="2" /></WarpMarkers>
      <SampleRef><FileRef><RelativePath Value="Samples/Imported/loop.wav" /></FileRef><DefaultSampleRate Value="48000" /></SampleRef>
      <Fades><FadeInLength Value="0" /><FadeOutLength Value="0.5" /></Fades></AudioClip>
    </Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>
 </Tracks>
 <MainTrack>
  <AutomationEnvelopes><Envelopes>
   <AutomationEnvelope><EnvelopeTarget><PointeeId Value="8" /></EnvelopeTarget><Automation><Events>
    <FloatEvent Time="-63072000" Value="120" /><FloatEvent Time="7.999" Value="120" /><FloatEvent Time="8" Value="90" />
   </Events></Automation></AutomationEnvelope>
   <AutomationEnvelope><EnvelopeTarget><PointeeId Value="10" /></EnvelopeTarget><Automation><Events>
    <EnumEvent Time="-63072000" Value="201" /><EnumEvent Time="16" Value="200" />
   </Events></Automation></AutomationEnvelope>
  </Envelopes></AutomationEnvelopes>
  <DeviceChain><Mixer>
   <Tempo><Manual Value="120" /><AutomationTarget Id="8" /></Tempo>
   <TimeSignature><Manual Value="201" /><AutomationTarget Id="10" /></TimeSignature>
  </Mixer></DeviceChain>
 </MainTrack>
 <Locators><Locators>
  <Locator><Time Value="4" /><Name Value="Verse" /></Locator>
  <Locator><Time Value="12" /><Name Value="Chorus" /></Locator>
 </Locators></Locators>
</LiveSet>
</Ableton>
)";

// The project as it must read back on another grid; every time in the fixture lands exactly.
testing::Project on_grid(testing::Project project, std::uint32_t grid) {
    // This is the source grid. The fixture's tempo point at beat 8 is expected at 7,680,000, so
    // the Live reader gives 960,000 ticks per quarter.
    const std::uint64_t from = project.session.ticks_per_quarter;
    auto scale = [&](std::uint64_t& tick) {
        // Rescaling must be exact, so a time that would round on the new grid fails here with its
        // value instead of causing a puzzling mismatch later. With a copy grid of 960, beat 8
        // becomes 7,680,000 × 960 / 960,000 = 7,680.
        EXPECT_EQ(tick * grid % from, 0u) << tick;
        tick = tick * grid / from;
    };
    for (core::SessionTrack& track : project.session.tracks)
        for (core::NoteItem& note : track.notes) {
            // Only tick positions and lengths are rescaled. Pitch, velocity, gain and the clips'
            // file offsets stay as they are; the offsets are counted in audio frames.
            scale(note.start);
            scale(note.length);
        }
    for (core::AudioClip& clip : project.session.audio_clips) {
        scale(clip.position);
        scale(clip.length);
        scale(clip.fade_in);
        scale(clip.fade_out);
    }
    // Tempo, meter and marker positions move too, so the timing comparisons see the copy's units.
    for (core::TempoPoint& point : project.timing.tempo_points) scale(point.position);
    for (core::MeterPoint& meter : project.timing.time_signatures) scale(meter.position);
    for (core::Marker& marker : project.timing.markers) scale(marker.position);
    project.session.ticks_per_quarter = grid;
    return project;
}

TEST(LiveToReaper, WhatTheReportSaysWasKeptExactlyComesBack) {
    TempDir dir;
    // This is the sample on disk. Both clips reach it through the relative path
    // Samples/Imported/loop.wav beside Song.als.
    const std::string loop = porterly::testing::audio::wav(1, 2, 48'000, 16, std::string(4 * 192'000, '\x11'));
    write_file(dir / "set/Samples/Imported/loop.wav", loop);
    // The set XML is stored gzip-compressed as the .als file the Live reader opens.
    write_file(dir / "set/Song.als", *live::gzip_member(live_set));
    const core::AdapterRegistry registry = build_adapter_registry();
    // Both readers are looked up by format id and must exist before either is dereferenced.
    const core::SourceAdapter* live_reader = core::find_source_adapter(registry, "live");
    const core::SourceAdapter* reaper_reader = core::find_source_adapter(registry, "reaper");
    ASSERT_TRUE(live_reader && reaper_reader);

    testing::Project source = testing::read_project(*live_reader, dir / "set/Song.als");
    // The source as read is what the fixture says, so the comparisons below compare something.
    ASSERT_EQ(source.session.tracks.size(), 2u);
    // Keys holds three notes, two on key 60 and one on key 64.
    ASSERT_EQ(source.session.tracks[0].notes.size(), 3u);
    ASSERT_EQ(source.session.audio_clips.size(), 2u);
    // Both clips start 24,000 frames into the 48 kHz file. The unwarped clip's loop start is 0.5,
    // taken as seconds. The warped clip's loop start is beat 1, which its warp markers (beat 2 at
    // 1 s) map to 0.5 s.
    EXPECT_EQ(source.session.audio_clips[0].file_offset, 24'000u);
    EXPECT_EQ(source.session.audio_clips[1].file_offset, 24'000u);
    // The 120 event at 7.999 and the 90 event at 8 read as a step: 120 from the start, then 90
    // from beat 8, which is 8 × 960,000 ticks.
    EXPECT_EQ(source.timing.tempo_points, (std::vector<core::TempoPoint>{{0, 120}, {7'680'000, 90}}));
    EXPECT_EQ(source.timing.time_signatures.size(), 2u);
    EXPECT_EQ(source.timing.markers.size(), 2u);
    // There is one mix state per track: Keys with its volume and pan, and Loops with its Speaker
    // off.
    EXPECT_EQ(source.timing.mix_states.size(), 2u);

    core::SourceExtras extras;
    // Only plug-ins go into the extras here; no automation lanes are passed in.
    extras.plugins = live_reader->read_plugins(dir / "set/Song.als", {}).value();
    const fs::path output = dir / "published/Song copy";
    fs::create_directories(output.parent_path());
    // Converts the session as read into reaper in the full mode, starting a new lineage from live
    // and writing under output. The result carries the project path and the ledger.
    auto converted = core::convert_session(registry, source.session, source.timing, extras,
                                           core::start_lineage("live", std::nullopt), "reaper", "full", output);
    ASSERT_TRUE(converted) << converted.error().message << " / " << converted.error().item;
    testing::Project copy = testing::read_project(*reaper_reader, converted->project_path);
    std::set<core::Element> checked =
        testing::expect_kept_exactly(converted->ledger, on_grid(source, copy.session.ticks_per_quarter), copy);
    // Each of these must be in the returned set; a missing one means the ledger did not mark it
    // transferred.
    for (core::Element element :
         {core::Element::tracks, core::Element::midi_notes, core::Element::audio_regions, core::Element::tempo_map,
          core::Element::meter_map, core::Element::markers, core::Element::volume, core::Element::pan,
          core::Element::track_states}) {
        EXPECT_TRUE(checked.contains(element)) << core::element_text(element);
    }
    // The copy holds both clips' fade lengths; only their curve shape is left behind.
    for (const core::AudioClip& clip : copy.session.audio_clips) EXPECT_GT(clip.fade_in + clip.fade_out, 0u);
    bool fades_stated = false;
    // The fades entry must be approximated and use this exact sentence, with the count of 2 clips.
    // fades_stated catches a ledger that has no fades entry at all.
    for (const core::Entry& entry : converted->ledger) {
        if (entry.element != core::Element::fades) continue;
        fades_stated = true;
        EXPECT_EQ(entry.fate, core::Fate::approximated);
        EXPECT_EQ(entry.plain,
                  "2 audio clips have fades. Their lengths are carried at the set's first tempo; their curve shape is not.");
    }
    EXPECT_TRUE(fades_stated);
}

}  // namespace
}  // namespace porterly::formats
