// A REAPER project with audio, MIDI on several channels, tempo and meter changes, markers, mix
// states and envelopes goes through the registered REAPER reader and writer, on its own and as a
// whole conversion; the copy, read back with the same reader, must hold what the source held, and
// everything the conversion report says was kept exactly.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <span>
#include <tuple>
#include <string>
#include <vector>

#include "core/adapters/adapter_registry.h"
#include "core/report/lineage.h"
#include "core/pipeline/route_pipeline.h"
#include "core/bytes/sha256.h"
#include "formats/registry.h"
#include "kept_exactly.h"
#include "support/wav_fixture.h"
#include "support/temp_dir.h"

namespace porterly::formats {
namespace {

namespace fs = std::filesystem;
using formats::testing::Project;
using formats::testing::read_project;
using porterly::testing::read_file;
using porterly::testing::TempDir;
using porterly::testing::write_file;

// Times in seconds at 120 bpm until 2 s (tick 3840), then 90 bpm, then 140 bpm from 4 s (tick
// 6720): every position lands on a whole tick.
constexpr std::string_view source_project = R"rpp(<REAPER_PROJECT 0.1 "7.80/linux-x86_64" 1700000000
  RIPPLE 0
  TEMPO 120 4 4
  SAMPLERATE 48000 0 0
  <TEMPOENVEX
    EGUID {11111111-2222-3333-4444-555555555555}
    ACT 1 -1
    VIS 1 0 1
    PT 0 120 1
    PT 2 90 1 262147
    PT 4 140 1 262148
  >
  MARKER 1 1 "Verse" 0 0 1 B {AAAAAAAA-0000-4000-8000-000000000001} 0
  MARKER 2 3 "Chorus" 0 0 1 B {AAAAAAAA-0000-4000-8000-000000000002} 0
  <TRACK {B0000000-0000-4000-8000-000000000001}
    NAME "Piano"
    VOLPAN 0.7 0.2 -1 -1 1
    MUTESOLO 0 1 0
    <VOLENV2
      ACT 1 -1
      VOLTYPE 0
      PT 0 1 0
      PT 1 0.5 0
      PT 2.5 0.25 1
    >
    <PANENV2
      ACT 1 -1
      PT 0.5 -0.25 1
    >
    <ITEM
      POSITION 0
      LENGTH 4
      NAME "Piano"
      <SOURCE MIDI
        HASDATA 1 960 QN
        E 0 90 3c 64
        E 480 91 40 50
        E 480 80 3c 00
        E 0 81 40 00
        E 960 9f 43 7f
        E 240 8f 43 00
        E 0 b0 7b 00
      >
    >
  >
  <TRACK {B0000000-0000-4000-8000-000000000002}
    NAME "Drums"
    VOLPAN 1 0 -1 -1 1
    MUTESOLO 1 0 0
    <MUTEENV
      ACT 1 -1
      PT 0 1 1
      PT 3 0 1
    >
    <ITEM
      POSITION 1
      LENGTH 0.5
      SOFFS 0.025
      MUTE 0 0
      FADEIN 1 0.0125 0 1 0 0 0
      FADEOUT 1 0.025 0 1 0 0 0
      VOLPAN 0.8 0 1 -1
      NAME "Drums"
      <SOURCE WAVE
        FILE "audio/kick.wav"
      >
    >
    <ITEM
      POSITION 2.5
      LENGTH 1
      MUTE 1 0
      <SOURCE WAVE
        FILE "audio/snare take.wav"
      >
    >
    <ITEM
      POSITION 5
      LENGTH 0.25
      <SOURCE WAVE
        FILE "audio/kick.wav"
      >
    >
  >
>
)rpp";

// Each test builds its own Fixture, so every case gets a fresh temporary folder and registry. The
// constructor writes the two WAV files at the paths that the project's FILE lines name relative to
// song.rpp, then writes the project itself, so the reader can resolve every audio item.
struct Fixture {
    TempDir dir;
    core::AdapterRegistry registry = build_adapter_registry();
    // The WAV bytes are kept as strings so that tests can compare the copied media with them byte
    // for byte.
    std::string kick = reaper::testing::wav_file(48'000, 1, 4'800);
    std::string snare = reaper::testing::wav_file(48'000, 2, 48'000);

    Fixture() {
        write_file(dir / "source/audio/kick.wav", kick);
        write_file(dir / "source/audio/snare take.wav", snare);
        write_file(dir / "source/song.rpp", source_project);
    }
    // Both lookups are dereferenced directly. The registry test below asserts that the writer
    // lookup is non-null, and every test that reads the source uses the reader lookup.
    const core::SourceAdapter& reader() const { return *core::find_source_adapter(registry, "reaper"); }
    const core::DestinationAdapter& writer() const { return *core::find_destination_adapter(registry, "reaper"); }
};

// A missing registration fails here by name, before any Fixture dereferences the lookup.
TEST(ReaperRoundTrip, TheRegistryHoldsTheReaperWriter) {
    core::AdapterRegistry registry = build_adapter_registry();
    const core::DestinationAdapter* writer = core::find_destination_adapter(registry, "reaper");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->format_id(), "reaper");
}

// The source as read is what the fixture says, so the comparisons below compare something.
TEST(ReaperRoundTrip, TheSourceReadsAsWritten) {
    Fixture fixture;
    Project source = read_project(fixture.reader(), fixture.dir / "source/song.rpp");
    ASSERT_EQ(source.session.tracks.size(), 2u);
    // With 960 ticks per quarter, 120 bpm gives 1,920 ticks per second. The note-ons 90, 91 and 9f
    // appear as channels 1, 2 and 16. Key 0x3c=60 (velocity 0x64=100) sounds from 0 to
    // 480+480=960. Key 64 sounds from 480 to 960, which is 480 ticks. Key 67 starts at
    // 960+960=1920 and lasts 240 ticks. The final b0 7b event is a controller, not a note, so
    // three notes remain.
    EXPECT_EQ(source.session.tracks[0].notes,
              (std::vector<core::NoteItem>{{0, 960, 1, 60, 100}, {480, 480, 2, 64, 80}, {1920, 240, 16, 67, 127}}));
    ASSERT_EQ(source.session.audio_clips.size(), 3u);
    // The kick at 1 s lands on tick 1,920. SOFFS 0.025 s at 48,000 Hz is 1,200, so file_offset
    // counts samples. FADEIN 0.0125 s is 0.025 quarter at 120 bpm, which is 24 ticks.
    EXPECT_EQ(source.session.audio_clips[0].position, 1920u);
    EXPECT_EQ(source.session.audio_clips[0].file_offset, 1200u);
    EXPECT_EQ(source.session.audio_clips[0].fade_in, 24u);
    // 2.5 s is 2 s at 120 bpm (3,840 ticks) plus 0.5 s at 90 bpm, which is 0.75 quarter or 720
    // ticks.
    EXPECT_EQ(source.session.audio_clips[1].position, 3840u + 720u);
    // The 4 s point is 3,840 plus 2 s at 90 bpm (three quarters, 2,880 ticks), which gives 6,720.
    EXPECT_EQ(source.timing.tempo_points,
              (std::vector<core::TempoPoint>{{0, 120.0}, {3840, 90.0}, {6720, 140.0}}));
    // The meter changes are expected at the same ticks as the tempo points of the tempo envelope.
    // The first comes from TEMPO 120 4 4.
    EXPECT_EQ(source.timing.time_signatures,
              (std::vector<core::MeterPoint>{{0, 4, 4}, {3840, 3, 4}, {6720, 4, 4}}));
    // One mix state is expected for each of the two tracks.
    EXPECT_EQ(source.timing.mix_states.size(), 2u);
    // Chorus at 3 s is 3,840 plus 1 s at 90 bpm, which is 1.5 quarters or 1,440 ticks, giving
    // 5,280.
    EXPECT_EQ(source.timing.markers, (std::vector<core::Marker>{{"Verse", 1920}, {"Chorus", 3840 + 1440}}));
    // The three lanes are the Piano volume and pan envelopes and the Drums mute envelope. The
    // tempo envelope ends up in the timing, not in the lanes.
    EXPECT_EQ(source.lanes.size(), 3u);
}

TEST(ReaperRoundTrip, TheWrittenCopyReadsBackAsTheSource) {
    Fixture fixture;
    const fs::path source_path = fixture.dir / "source/song.rpp";
    Project source = read_project(fixture.reader(), source_path);
    // write_full takes a plugin set beside the session, timing and lanes, so the plugin read must
    // succeed before anything is written.
    auto plugins = fixture.reader().read_plugins(source_path, {});
    ASSERT_TRUE(plugins);

    auto written = fixture.writer().write_full(source.session, source.session.audio_clips, source.timing,
                                               source.lanes, *plugins, fixture.dir / "copy");
    ASSERT_TRUE(written) << written.error().message;
    // The writer names the project session.rpp inside the folder it is given, whatever the source
    // file was called.
    EXPECT_EQ(written->project_path, fixture.dir / "copy/session.rpp");
    Project copy = read_project(fixture.reader(), written->project_path);

    ASSERT_EQ(copy.session.tracks, source.session.tracks);
    EXPECT_EQ(copy.session.tempo, source.session.tempo);
    EXPECT_EQ(copy.session.ticks_per_quarter, source.session.ticks_per_quarter);
    ASSERT_EQ(copy.session.audio_clips.size(), source.session.audio_clips.size());
    for (std::size_t i = 0; i < source.session.audio_clips.size(); ++i) {
        core::AudioClip expected = source.session.audio_clips[i];
        const core::AudioClip& actual = copy.session.audio_clips[i];
        // The copy plays a checked copy of the same bytes from its own media folder.
        EXPECT_EQ(actual.file->path.parent_path(), fixture.dir / "copy/media");
        // Only the file path may differ, so the expected clip takes the copy's path and every
        // other field must match exactly.
        expected.file.edit().path = actual.file->path;
        EXPECT_EQ(actual, expected) << i;
    }
    // Copied media get a four-digit index prefix, and the space in "snare take.wav" becomes an
    // underscore in the copied file's name.
    EXPECT_EQ(read_file(fixture.dir / "copy/media/0000-kick.wav"), fixture.kick);
    EXPECT_EQ(read_file(fixture.dir / "copy/media/0001-snare_take.wav"), fixture.snare);
    // Timing and lanes are compared whole, so every tempo, meter, marker and mix state and every
    // envelope point must come back equal.
    EXPECT_EQ(copy.timing, source.timing);
    EXPECT_EQ(copy.lanes, source.lanes);
}

// The whole conversion of the project at `source_path`: read, checked, written into a hidden
// workspace, reported on and published. Each element the report calls kept exactly is compared
// with what the copy, read back, holds; `vouched` are the elements the report must call so.
void expect_kept_exactly_comes_back(const Fixture& fixture, const fs::path& source_path,
                                    std::span<const core::Element> vouched) {
    const core::SourceAdapter& reader = fixture.reader();
    Project source = read_project(reader, source_path);
    core::SourceExtras extras;
    extras.lanes = source.lanes;
    // value() throws on a failed plugin read, and gtest reports that as a failure of the calling
    // test.
    extras.plugins = reader.read_plugins(source_path, {}).value();
    extras.automation_left_out = reader.automation_left_out(source_path, {});

    // Only the parent is created; the conversion makes the output folder itself. It sits inside
    // the Fixture's temporary folder.
    const fs::path output = source_path.parent_path() / "published/Song copy";
    fs::create_directories(output.parent_path());
    // The conversion goes from REAPER to REAPER in "full" mode, so one reader can read both the
    // source and the copy.
    auto converted = core::convert_session(fixture.registry, source.session, source.timing, extras,
                                           core::start_lineage("reaper", std::nullopt), "reaper", "full", output);
    // An ASSERT inside this void helper only returns from the helper; the calling test is still
    // marked failed.
    ASSERT_TRUE(converted) << converted.error().message << " / " << converted.error().item;
    EXPECT_EQ(converted->project_path, output / "session.rpp");
    // The copy is read back with the same reader as the source. expect_kept_exactly returns the
    // elements it compared, and each vouched element must be among them.
    Project copy = read_project(reader, converted->project_path);

    // Each element the report calls transferred, compared with what the copy holds.
    const std::set<core::Element> checked = testing::expect_kept_exactly(converted->ledger, source, copy);
    // The report vouches for the main content of the project, so the checks above did run.
    for (core::Element element : vouched) EXPECT_TRUE(checked.contains(element)) << core::element_text(element);
    // The lineage file must be published beside the project.
    EXPECT_TRUE(fs::exists(output / "porterly-lineage.json"));
}

TEST(ReaperRoundTrip, WhatTheReportSaysWasKeptExactlyComesBack) {
    Fixture fixture;
    // Automation is vouched for here because the source holds three envelope lanes. The projects
    // in the next test do not require it.
    const core::Element vouched[] = {core::Element::tracks,    core::Element::midi_notes, core::Element::audio_regions,
                                     core::Element::tempo_map, core::Element::meter_map,  core::Element::markers,
                                     core::Element::automation};
    expect_kept_exactly_comes_back(fixture, fixture.dir / "source/song.rpp", vouched);
}

// Projects with what a REAPER session often holds beyond the plain case: the same rule holds.
TEST(ReaperRoundTrip, WhatTheReportSaysWasKeptExactlyComesBackFromEachKindOfProject) {
    using core::Element;
    struct Case {
        std::string_view name;
        std::string body;
        std::vector<Element> vouched;
    };
    // At 960 ticks per quarter, key 60 sounds from 0 to 960 and key 62 from 1,920 to 2,880. The
    // closing controller event at 3,840 falls at the end of one 4/4 bar.
    const std::string one_bar =
        "        HASDATA 1 960 QN\n        E 0 90 3c 60\n        E 960 80 3c 00\n        E 960 90 3e 60\n"
        "        E 960 80 3e 00\n        E 960 b0 7b 00\n";
    // Each vouched list names only what the report must call kept for that body. The third case
    // leaves out notes and markers, because its MIDI opens with a pitch-bend event and its markers
    // include short lines, a repeated index and an empty name. The helper still checks those
    // elements whenever the report does call them kept.
    const Case cases[] = {
        {"item and take volume",
         "  <TRACK\n    NAME Drums\n    <ITEM\n      POSITION 1\n      LENGTH 0.1\n      VOLPAN 0.5 0 1.5 -1\n"
         "      <SOURCE WAVE\n        FILE \"audio/kick.wav\"\n      >\n    >\n    <ITEM\n      POSITION 2\n"
         "      LENGTH 0.1\n      VOLPAN 2 0 0.25 -1\n      <SOURCE WAVE\n        FILE \"audio/kick.wav\"\n      >\n"
         "    >\n  >\n",
         {Element::tracks, Element::audio_regions, Element::tempo_map, Element::meter_map}},
        {"MIDI items placed later, offset, cut and looped",
         "  <TRACK\n    NAME Keys\n    <ITEM\n      POSITION 1\n      LENGTH 5\n      LOOP 1\n      SOFFS 0.5\n"
         "      <SOURCE MIDI\n" + one_bar + "      >\n    >\n    <ITEM\n      POSITION 7\n      LENGTH 0.75\n"
         "      LOOP 0\n      <SOURCE MIDI\n" + one_bar + "      >\n    >\n  >\n",
         {Element::tracks, Element::midi_notes, Element::tempo_map, Element::meter_map}},
        {"MIDI the session cannot hold, the master's own mix, regions, folders and sends",
         "  MASTER_VOLUME 0.5 0 -1 -1 1\n  MARKER 1 1 Verse 1\n  MARKER 1 2 \"\" 1\n  MARKER 2 3 Drop 0\n"
         "  <TRACK\n    NAME Bus\n    ISBUS 1 1\n    VOLPAN 0.5 0 -1 -1 1\n  >\n"
         "  <TRACK\n    NAME Keys\n    ISBUS 2 -1\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n    <ITEM\n"
         "      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 e0 00 40\n        E 0 90 3c 60\n"
         "        E 480 80 3c 00\n      >\n    >\n  >\n",
         {Element::tracks, Element::tempo_map, Element::meter_map}},
    };
    // Each case gets a fresh Fixture. Its constructor writes the full source project, which
    // write_file then replaces with a minimal header plus the case's body, while the WAV files
    // stay in place for the audio case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        write_file(fixture.dir / "source/song.rpp",
                   "<REAPER_PROJECT 0.1 \"7.80/linux-x86_64\" 1700000000\n  TEMPO 120 4 4\n  SAMPLERATE 48000 0 0\n" +
                       c.body + ">\n");
        expect_kept_exactly_comes_back(fixture, fixture.dir / "source/song.rpp", c.vouched);
    }
}

}  // namespace
}  // namespace porterly::formats
