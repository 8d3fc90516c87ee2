// Every built reader against every built writer: a small project (notes on two tracks, a tempo
// change, an audio clip where the source holds one) goes through the registry and the whole
// pipeline; the published copy, read back with our own reader of its format, must hold what the
// report calls kept exactly, and whatever differs must be in the report as changed or left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <tuple>

#include "core/adapters/adapter_registry.h"
#include "core/pipeline/route_pipeline.h"
#include "core/report/lineage.h"
#include "formats/registry.h"
#include "kept_exactly.h"
#include "live/container/gzip_member.h"
#include "logic/project_builder.h"
#include "pro_tools/midi_session.h"
#include "support/temp_dir.h"
#include "support/wav_fixture.h"

namespace porterly::formats {
namespace {

namespace fs = std::filesystem;
using formats::testing::Project;
using formats::testing::read_project;
using porterly::testing::TempDir;
using porterly::testing::write_file;

const std::string& drum_loop() {
    static const std::string wav = reaper::testing::wav_file(48'000, 1, 24'000);
    return wav;
}

// Keys and Bass with notes, Drums with one clip at beat 4; 120 bpm, 90 from bar 3.
fs::path write_reaper(const fs::path& folder) {
    write_file(folder / "audio/loop.wav", drum_loop());
    write_file(folder / "song.rpp", R"rpp(<REAPER_PROJECT 0.1 "7.80/linux-x86_64" 1700000000
  TEMPO 120 4 4
  SAMPLERATE 48000 0 0
  <TEMPOENVEX
    ACT 1 -1
    PT 0 120 1
    PT 4 90 1
  >
  <TRACK {C0000000-0000-4000-8000-000000000001}
    NAME "Keys"
    <ITEM
      POSITION 0
      LENGTH 2
      <SOURCE MIDI
        HASDATA 1 960 QN
        E 0 90 3c 64
        E 480 90 40 50
        E 480 80 3c 00
        E 0 80 40 00
      >
    >
  >
  <TRACK {C0000000-0000-4000-8000-000000000002}
    NAME "Bass"
    <ITEM
      POSITION 0
      LENGTH 2
      <SOURCE MIDI
        HASDATA 1 960 QN
        E 960 90 24 70
        E 960 80 24 00
      >
    >
  >
  <TRACK {C0000000-0000-4000-8000-000000000003}
    NAME "Drums"
    <ITEM
      POSITION 2
      LENGTH 0.5
      <SOURCE WAVE
        FILE "audio/loop.wav"
      >
    >
  >
>
)rpp");
    return folder / "song.rpp";
}

fs::path write_logic(const fs::path& folder) {
    using namespace logic::testing;
    LogicProjectBuilder project(2514);
    const std::uint64_t keys = project.add_track({.name = "Keys"});
    const std::uint64_t bass = project.add_track({.name = "Bass"});
    project.add_track({.name = "Drums", .instrument = false});
    project.add_tempo_change(0, 1'200'000);
    project.add_tempo_change(7680, 900'000);
    project.add_region(keys, "Chords", 0, 1920).note(0, 60, 100, 960).note(480, 64, 80, 480);
    project.add_region(bass, "Root", 0, 1920).note(960, 36, 112, 960);
    const std::string& wav = drum_loop();
    project.add_chunk("AuFl", audio_file_body({.name = "Loop.wav", .bytes = static_cast<std::uint32_t>(wav.size()),
                                               .frames = 24'000, .bits = 16}),
                      {.number = 1});
    project.add_chunk("AuRg", audio_region_body("Loop", 0, 24'000, 3), {.number = 1, .id = 1});
    project.add_arrangement_record(audio_event_record(4 * logic::wide_units_per_quarter, 3, 1, 1));
    project.write(folder / "song.logicx");
    write_file(folder / "Audio Files/Loop.wav", wav);
    return folder / "song.logicx";
}

fs::path write_pro_tools(const fs::path& folder) {
    using namespace pro_tools::testing;
    CompSessionSpec spec;
    spec.tempo = 100.0;
    spec.files = {"Loop.wav"};
    spec.takes = {{"Drums 1", {{"Drums.1", {SpecClip{"loop", 96'000, 0, 24'000}}}}}};
    spec.tracks = {{"Drums", 1, {0}}, {"Keys", 2, {}, std::nullopt, 0x261e}, {"Bass", 3, {}, std::nullopt, 0x261e}};
    SessionBuilder session = comp_session(spec);
    MidiSpec midi;
    midi.tempo = 100.0;
    midi.tables = {{SpecNote{0, 960, 60, 100}, SpecNote{480, 480, 64, 80}}, {SpecNote{960, 960, 36, 112}}};
    midi.regions = {{"Chords", 1920, 0}, {"Root", 1920, 1}};
    midi.playlists = {{"Keys", {{0, 0}}}, {"Bass", {{1, 0}}}};
    add_midi_blocks(session, midi);
    write_file(folder / "song.ptx", std::string(pro_tools::char_view(session.stored())));
    write_file(folder / "Audio Files/Loop.wav", drum_loop());
    return folder / "song.ptx";
}

fs::path write_live(const fs::path& folder) {
    write_file(folder / "Samples/Imported/loop.wav", drum_loop());
    const fs::path set = folder / "song.als";
    write_file(set, *live::gzip_member(R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="12.0_12120" Creator="Ableton Live 12.1.5">
<LiveSet>
 <Tracks>
  <MidiTrack Id="1"><Name><EffectiveName Value="Keys" /></Name><DeviceChain>
    <MainSequencer><ClipTimeable><ArrangerAutomation><Events>
     <MidiClip Time="0"><CurrentStart Value="0" /><CurrentEnd Value="2" /><Loop><LoopStart Value="0" /></Loop>
      <Notes><KeyTracks>
       <KeyTrack><Notes><MidiNoteEvent Time="0" Duration="1" Velocity="100" /></Notes><MidiKey Value="60" /></KeyTrack>
       <KeyTrack><Notes><MidiNoteEvent Time="0.5" Duration="0.5" Velocity="80" /></Notes><MidiKey Value="64" /></KeyTrack>
      </KeyTracks></Notes></MidiClip>
    </Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>
  <MidiTrack Id="2"><Name><EffectiveName Value="Bass" /></Name><DeviceChain>
    <MainSequencer><ClipTimeable><ArrangerAutomation><Events>
     <MidiClip Time="0"><CurrentStart Value="0" /><CurrentEnd Value="2" /><Loop><LoopStart Value="0" /></Loop>
      <Notes><KeyTracks>
       <KeyTrack><Notes><MidiNoteEvent Time="1" Duration="1" Velocity="112" /></Notes><MidiKey Value="36" /></KeyTrack>
      </KeyTracks></Notes></MidiClip>
    </Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>
  <AudioTrack Id="3"><Name><EffectiveName Value="Drums" /></Name><DeviceChain>
    <MainSequencer><Sample><ArrangerAutomation><Events>
     <AudioClip Time="4"><CurrentStart Value="4" /><CurrentEnd Value="5" /><Loop><LoopStart Value="0" /></Loop>
      <IsWarped Value="false" /><SampleRef><FileRef><RelativePath Value="Samples/Imported/loop.wav" /></FileRef>
      <DefaultSampleRate Value="48000" /></SampleRef></AudioClip>
    </Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>
 </Tracks>
 <MainTrack>
  <AutomationEnvelopes><Envelopes>
   <AutomationEnvelope><EnvelopeTarget><PointeeId Value="8" /></EnvelopeTarget><Automation><Events>
    <FloatEvent Time="-63072000" Value="120" /><FloatEvent Time="7.999" Value="120" /><FloatEvent Time="8" Value="90" />
   </Events></Automation></AutomationEnvelope>
  </Envelopes></AutomationEnvelopes>
  <DeviceChain><Mixer>
   <Tempo><Manual Value="120" /><AutomationTarget Id="8" /></Tempo>
   <TimeSignature><Manual Value="201" /><AutomationTarget Id="10" /></TimeSignature>
  </Mixer></DeviceChain>
 </MainTrack>
</LiveSet>
</Ableton>
)"));
    return set;
}

struct Source {
    std::string_view format;
    std::function<fs::path(const fs::path&)> write;
    std::size_t tempo_points = 2;  // a Pro Tools session is read at one steady tempo
};

const Source sources[] = {{"logic", write_logic}, {"pro_tools", write_pro_tools, 0}, {"live", write_live},
                          {"reaper", write_reaper}};
const std::string_view destinations[] = {"logic", "pro_tools", "live", "reaper"};

// Both projects on one grid, so positions written on another grid compare as the same times.
void on_one_grid(Project& a, Project& b) {
    const std::uint64_t grid = std::lcm<std::uint64_t>(a.session.ticks_per_quarter, b.session.ticks_per_quarter);
    for (Project* project : {&a, &b}) {
        const std::uint64_t factor = grid / project->session.ticks_per_quarter;
        if (factor == 1) continue;
        EXPECT_TRUE(project->lanes.empty()) << "automation on another grid is not compared";
        project->session.ticks_per_quarter = static_cast<std::uint32_t>(grid);
        for (core::SessionTrack& track : project->session.tracks)
            for (core::NoteItem& note : track.notes) {
                note.start *= factor;
                note.length *= factor;
            }
        for (core::AudioClip& clip : project->session.audio_clips) {
            clip.position *= factor;
            clip.length *= factor;
            clip.fade_in *= factor;
            clip.fade_out *= factor;
        }
        for (core::TempoPoint& point : project->timing.tempo_points) point.position *= factor;
        for (core::MeterPoint& point : project->timing.time_signatures) point.position *= factor;
        for (core::Marker& marker : project->timing.markers) marker.position *= factor;
    }
}

bool reported_as_changed(const std::vector<core::Entry>& ledger, core::Element element) {
    for (const core::Entry& entry : ledger)
        if (entry.element == element && (entry.fate == core::Fate::approximated || entry.fate == core::Fate::lost))
            return true;
    return false;
}

std::vector<std::string> track_names(const core::SessionModel& session) {
    std::vector<std::string> names;
    for (const core::SessionTrack& track : session.tracks) names.push_back(track.name);
    return names;
}

// Placement and bytes of each clip, as the comparisons of the report read them.
auto clip_places(const core::SessionModel& session) {
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, bool, std::string>> places;
    for (const core::AudioClip& clip : session.audio_clips)
        places.emplace_back(clip.track, clip.position, clip.length, clip.file_offset, clip.muted, clip.file.sha256);
    return places;
}

class ConversionMatrix : public ::testing::TestWithParam<std::tuple<std::size_t, std::string_view>> {};

TEST_P(ConversionMatrix, KeptExactlyIsInTheCopyAndEveryChangeIsReported) {
    const auto& [source_index, destination] = GetParam();
    const Source& from = sources[source_index];
    TempDir dir;
    const fs::path source_path = from.write(dir / "source");
    const core::AdapterRegistry registry = build_adapter_registry();
    const core::SourceAdapter* reader = core::find_source_adapter(registry, from.format);
    const core::SourceAdapter* back_reader = core::find_source_adapter(registry, destination);
    ASSERT_TRUE(reader && back_reader && core::find_destination_adapter(registry, destination));

    Project source = read_project(*reader, source_path);
    std::vector<std::string> names = track_names(source.session);
    std::ranges::sort(names);
    ASSERT_EQ(names, (std::vector<std::string>{"Bass", "Drums", "Keys"}));
    ASSERT_EQ(source.session.audio_clips.size(), 1u);
    ASSERT_EQ(source.timing.tempo_points.size(), from.tempo_points);
    core::SourceExtras extras;
    extras.lanes = source.lanes;
    extras.automation_left_out = reader->automation_left_out(source_path, {});
    extras.sloped_segments = reader->sloped_segment_count(source_path, {});
    extras.plugins = reader->read_plugins(source_path, {}).value();

    const fs::path output = dir / "published/Song copy";
    fs::create_directories(output.parent_path());
    auto converted = core::convert_session(registry, source.session, source.timing, extras,
                                           core::start_lineage(std::string(from.format), std::nullopt),
                                           destination, "full", output);
    ASSERT_TRUE(converted) << converted.error().item << ": " << converted.error().message;
    Project copy = read_project(*back_reader, converted->project_path);
    on_one_grid(source, copy);

    const std::set<core::Element> checked = testing::expect_kept_exactly(converted->ledger, source, copy);
    EXPECT_FALSE(checked.empty()) << "the report calls nothing kept exactly";
    // What the copy does not hold as the source did must be reported as changed or left out.
    auto expect_reported = [&](bool differs, core::Element element) {
        EXPECT_TRUE(!differs || reported_as_changed(converted->ledger, element)) << core::element_text(element);
    };
    expect_reported(track_names(copy.session) != track_names(source.session), core::Element::tracks);
    expect_reported(testing::notes_of_tracks_with_notes(copy.session) != testing::notes_of_tracks_with_notes(source.session),
                    core::Element::midi_notes);
    expect_reported(clip_places(copy.session) != clip_places(source.session), core::Element::audio_regions);
    expect_reported(copy.timing.tempo_points != source.timing.tempo_points || copy.session.tempo != source.session.tempo,
                    core::Element::tempo_map);
    expect_reported(testing::meter_or_four_four(copy.timing) != testing::meter_or_four_four(source.timing),
                    core::Element::meter_map);
}

INSTANTIATE_TEST_SUITE_P(EverySourceToEveryDestination, ConversionMatrix,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(sources)),
                                            ::testing::ValuesIn(destinations)),
                         [](const auto& pair) {
                             return std::string(sources[std::get<0>(pair.param)].format) + "_to_" +
                                    std::string(std::get<1>(pair.param));
                         });

}  // namespace
}  // namespace porterly::formats
