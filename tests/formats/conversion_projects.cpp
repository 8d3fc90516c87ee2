/*
 * Writes one small project in each of four formats and returns the path of the written project
 * file or set. The formats are Logic and Pro Tools through their test builders, Live as
 * gzip-compressed XML, and REAPER as literal text. Each holds Keys and Bass tracks with the same
 * notes, Bass muted, and a Drums track with one clip of the shared drum loop. Each writer copies
 * that loop to where its own project refers to it. source_projects pairs each format name with its
 * writer in one list built on first call, so the conversion matrix can pick any source by index.
 */
#include "conversion_projects.h"

#include "live/container/gzip_member.h"
#include "logic/project_builder.h"
#include "pro_tools/midi_session.h"
#include "support/temp_dir.h"
#include "support/wav_fixture.h"

namespace porterly::formats::testing {

namespace fs = std::filesystem;
using porterly::testing::write_file;

namespace {

// Built once and shared, so every writer stores identical bytes and the clip's file hash matches
// from any source. At 48 kHz, 24,000 frames last half a second, one beat at 120 bpm.
const std::string& drum_loop() {
    static const std::string wav = reaper::testing::wav_file(48'000, 1, 24'000);
    return wav;
}

// Keys and Bass with notes, Drums with one clip at beat 4; 120 bpm, 90 from bar 3.
fs::path write_reaper(const fs::path& folder) {
    // The RPP's FILE line names audio/loop.wav relative to the project, so the loop goes there,
    // beside song.rpp.
    write_file(folder / "audio/loop.wav", drum_loop());
    // The E lines are tick deltas at 960 ticks a quarter. Keys plays key 60 from 0 for 960 ticks
    // and key 64 from 480 for 480. Bass plays key 36 from 960 for 960. At 120 bpm, the Drums item
    // at 2 s sits on beat 4, and the tempo point at 4 s is beat 8, the start of bar 3 in 4/4.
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
    MUTESOLO 1 0 0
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
    // add_track returns the id that add_region uses to put each region on its track; Drums, added
    // with instrument false, holds the audio.
    const std::uint64_t keys = project.add_track({.name = "Keys"});
    const std::uint64_t bass = project.add_track({.name = "Bass", .muted = true});
    project.add_track({.name = "Drums", .instrument = false});
    project.add_tempo_change(0, 1'200'000);
    // At the 960 ticks a quarter the notes use, 7680 is eight quarters, the bar-3 change the other
    // writers place.
    project.add_tempo_change(7680, 900'000);
    project.add_region(keys, "Chords", 0, 1920).note(0, 60, 100, 960).note(480, 64, 80, 480);
    project.add_region(bass, "Root", 0, 1920).note(960, 36, 112, 960);
    const std::string& wav = drum_loop();
    // The file chunk gives the name, the byte size of the shared loop and its 24,000 frames; the
    // same name is used for the file written under Audio Files below.
    project.add_chunk("AuFl", audio_file_body({.name = "Loop.wav", .bytes = static_cast<std::uint32_t>(wav.size()),
                                               .frames = 24'000, .bits = 16}),
                      {.number = 1});
    project.add_chunk("AuRg", audio_region_body("Loop", 0, 24'000, 3), {.number = 1, .id = 1});
    // The event sits at 4 × wide_units_per_quarter, beat 4, where the other writers put the clip.
    project.add_arrangement_record(audio_event_record(4 * logic::wide_units_per_quarter, 3, 1, 1));
    project.write(folder / "song.logicx");
    write_file(folder / "Audio Files/Loop.wav", wav);
    return folder / "song.logicx";
}

fs::path write_pro_tools(const fs::path& folder) {
    using namespace pro_tools::testing;
    CompSessionSpec spec;
    // This session keeps one tempo of 100 instead of the 120-to-90 change the other writers give.
    spec.tempo = 100.0;
    spec.files = {"Loop.wav"};
    spec.takes = {{"Drums 1", {{"Drums.1", {SpecClip{"loop", 96'000, 0, 24'000}}}}}};
    spec.tracks = {{"Drums", 1, {0}}, {"Keys", 2, {}, std::nullopt, 0x261e}, {"Bass", 3, {}, std::nullopt, 0x261e, 0, 1}};
    SessionBuilder session = comp_session(spec);
    MidiSpec midi;
    midi.tempo = 100.0;
    // The first table holds Keys' two notes and the second holds Bass' one; the regions and
    // playlists below tie them to those tracks by index.
    midi.tables = {{SpecNote{0, 960, 60, 100}, SpecNote{480, 480, 64, 80}}, {SpecNote{960, 960, 36, 112}}};
    midi.regions = {{"Chords", 1920, 0}, {"Root", 1920, 1}};
    midi.playlists = {{"Keys", {{0, 0}}}, {"Bass", {{1, 0}}}};
    add_midi_blocks(session, midi);
    // stored() gives the session's bytes, and char_view lets them be written as a string.
    write_file(folder / "song.ptx", std::string(pro_tools::char_view(session.stored())));
    write_file(folder / "Audio Files/Loop.wav", drum_loop());
    return folder / "song.ptx";
}

fs::path write_live(const fs::path& folder) {
    write_file(folder / "Samples/Imported/loop.wav", drum_loop());
    const fs::path set = folder / "song.als";
    // Times here are in beats. The Drums clip starts at beat 4 and ends at beat 5. Bass has its
    // Speaker set to false. PointeeId 8 ties the tempo envelope to the Tempo control's
    // AutomationTarget Id 8; it holds 120 from long before the start through 7.999, then steps to
    // 90 at beat 8.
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
    <Mixer><Speaker><Manual Value="false" /></Speaker></Mixer>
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

}  // namespace

const std::vector<SourceProject>& source_projects() {
    // Built on first call and kept, so the index the matrix passes picks the same project in every
    // test. The pro_tools entry gives a third value, 0, where the others keep the default.
    static const std::vector<SourceProject> projects = {
        {"logic", write_logic}, {"pro_tools", write_pro_tools, 0}, {"live", write_live}, {"reaper", write_reaper}};
    return projects;
}

}  // namespace porterly::formats::testing
