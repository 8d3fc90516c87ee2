// Writes the seed corpora of the Logic, Pro Tools and Live fuzz targets with the tests' own builders:
//   build/test/fuzz/porterly_fuzz_seeds fuzz/corpus
// Small documents that reach deep into each reader; the fuzzer grows them from there.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "live/set_fixtures.h"
#include "logic/project_builder.h"
#include "pro_tools/midi_session.h"

namespace {

namespace fs = std::filesystem;

// Parent folders are created first so each seed can sit under a folder named after its target;
// truncation makes a rerun replace seeds instead of appending to them.
void write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Seeds for the two Logic targets: ProjectData documents under logic_project_data and property
// lists under logic_bplist.
void logic_seeds(const fs::path& corpus) {
    using namespace porterly::logic::testing;
    // Two tracks: the fuzz target's MetaData.plist names two.
    LogicProjectBuilder narrow;
    narrow.add_track({.name = "Bass", .muted = true});
    narrow.add_track({.name = "Keys", .soloed = true, .stacked = true});
    // Two tempo changes, the second with its extra flag set, so the reader meets more than one
    // tempo entry.
    narrow.add_tempo_change(0, 1'200'000);
    narrow.add_tempo_change(3840, 900'000, true);
    // The region is kept by reference so its loop extent can be set after it is added; its note
    // and controller give the event readers something to decode.
    MidiRegionSpec& riff = narrow.add_region(1, "Riff", 960, 3840);
    riff.loop_extent = 7680;
    riff.note(0, 60, 100, 480).controller(240, 7, 90);
    narrow.add_region(2, "Pad", 0, 1920).note(0, 48, 80, 960);
    narrow.add_chunk("AuFl", audio_file_body({.name = "Kick.wav", .bytes = 9600, .frames = 3200}), {.number = 1});
    write(corpus / "logic_project_data/narrow", narrow.project_data());

    // A second builder made with other constructor arguments, whose positions are multiples of
    // 62'914'560 and which holds a folder, reaching values far beyond the narrow seed's.
    LogicProjectBuilder wide(2506, true);
    wide.add_track({.name = "Lead"});
    wide.add_track({.name = "Folder", .instrument = false});
    wide.add_region(1, "Line", 62'914'560, 62'914'560 * 4).note(0, 72, 110, 62'914'560);
    wide.add_folder(2, "Group", 0, 62'914'560 * 8, 2);
    write(corpus / "logic_project_data/wide_legacy", wide.project_data());

    // The metadata comes from the narrow builder, so this plist matches a project seed; the UTF-16
    // keys seed gives key decoding its second text form.
    write(corpus / "logic_bplist/metadata", narrow.metadata().bytes());
    write(corpus / "logic_bplist/information", PlistBuilder().boolean("HasProjectFolder", true).text("Name", "Song").bytes());
    write(corpus / "logic_bplist/utf16_keys",
          PlistBuilder().utf16_keys().integer("NumberOfTracks", 70'000).real("BeatsPerMinute", 93.5).bytes());
}

// Seeds for both Pro Tools targets, which take the same stored session bytes.
void pro_tools_seeds(const fs::path& corpus) {
    using namespace porterly::pro_tools::testing;
    CompSessionSpec comp;
    comp.files = {"Vox 1.wav", "Gtr.wav"};
    comp.gains = {-6.0f};
    comp.meter = {{3, 4}, {7, 8}};
    // Two takes: one mixing clips with a fade, one whose two entries place clips relative to
    // musical_clock.
    comp.takes = {
        {"Vox take", {{"Vox.1", {SpecClip{"a", 0, 1000, 48000, 0}, SpecFade{48000, 240, 480, 1},
                                 SpecClip{"b", 48000, 2000, 24000, 0, 0, 0xFFFFFFFF, 2}}}}},
        {"Gtr take", {{"Gtr.L", {SpecClip{"g", musical_clock + 960, 0, 9600, 1, 0}}},
                      {"Gtr.R", {SpecClip{"g", musical_clock + 960, 0, 9600, 1, 1}}}}},
    };
    comp.tracks = {{"Vox", 1, {0}}, {"Keys", 2, {}, std::nullopt, 0x261d, 1, 0}, {"Gtr", 3, {1}}};
    SessionBuilder comp_only = comp_session(comp);

    MidiSpec midi;
    midi.origin = 1000;
    midi.tables = {{SpecNote{480, 480, 64, 90}, SpecNote{0, 1920, 60, 127}}, {SpecNote{0, 240, 40, 100}}};
    midi.regions = {{"Chords", 1920, 0}, {"Bass", 960, 1}};
    midi.playlists = {{"Keys", {{0, 1000}, {1, 1000 + 3840}}}, {"Bass", {{1, 2000}}}};
    SessionBuilder notes = midi_session(midi);

    // Each target gets the same two files, written under a folder named after it.
    for (const char* target : {"pro_tools_session_file", "pro_tools_session_index"}) {
        write(corpus / target / "comp_encoding_5", comp_only.stored(5, 0xff));
        write(corpus / target / "midi_encoding_1", notes.stored(1, 0x3c));
    }
}

// Live seeds: a plain XML set with automation, the same set with an audio track added, and a
// gzip-packed set with only tempo events.
void live_seeds(const fs::path& corpus) {
    using namespace porterly::live::testing;
    SetParts parts;
    // Both envelopes open with an event at the same early time before their later changes, and the
    // events at 16 and 16.005 sit very close together.
    parts.envelopes = envelope("8", event("-63072000", "120") + event("16", "120") + event("16.005", "140")) +
                      envelope("10", event("-63072000", "201") + event("8", "302"));
    parts.locators = R"(<Locator><Time Value="4" /><Name Value="Verse" /></Locator>)";
    parts.tracks =
        "<MidiTrack><Name><EffectiveName Value=\"Lead\" /></Name><DeviceChain><Mixer><Volume><Manual Value=\"0.5\" />"
        "</Volume><Pan><Manual Value=\"-0.25\" /></Pan></Mixer><MainSequencer><ClipTimeable><ArrangerAutomation>"
        "<Events><MidiClip><CurrentStart Value=\"4\" /><CurrentEnd Value=\"8\" /><Loop><LoopStart Value=\"0\" />"
        "</Loop><Notes><KeyTracks><KeyTrack><Notes><MidiNoteEvent Time=\"0\" Duration=\"1\" Velocity=\"100\" />"
        "<MidiNoteEvent Time=\"3.5\" Duration=\"0.5\" Velocity=\"90\" /></Notes><MidiKey Value=\"60\" /></KeyTrack>"
        "</KeyTracks></Notes></MidiClip></Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain>"
        "</MidiTrack>";
    const std::string text = set_xml(parts);
    write(corpus / "live_set/automation.als", std::vector<std::uint8_t>(text.begin(), text.end()));
    // An audio clip whose file is missing beside the set.
    parts.tracks +=
        "<AudioTrack><Name><EffectiveName Value=\"Audio\" /></Name><DeviceChain><MainSequencer><Sample>"
        "<ArrangerAutomation><Events><AudioClip><CurrentStart Value=\"0\" /><CurrentEnd Value=\"4\" /><Loop>"
        "<LoopStart Value=\"0\" /></Loop><IsWarped Value=\"false\" /><WarpMarkers /><SampleRef><FileRef>"
        "<RelativePath Value=\"Samples/a.wav\" /></FileRef><DefaultSampleRate Value=\"48000\" /></SampleRef>"
        "</AudioClip></Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>";
    const std::string with_audio = set_xml(parts);
    write(corpus / "live_set/audio_clip.als", std::vector<std::uint8_t>(with_audio.begin(), with_audio.end()));
    SetParts live9;
    live9.main_track_name = "MasterTrack";
    live9.tempo_events = event("-63072000", "135") + event("4", "175");
    // Packed with gzip, so the target's container step takes the compressed path instead of the
    // plain XML one.
    const std::string packed = *porterly::live::gzip_member(set_xml(live9));
    write(corpus / "live_set/live9_tempo.als", std::vector<std::uint8_t>(packed.begin(), packed.end()));
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the corpus folder, is accepted; anything else prints usage and exits
    // with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Each function writes only under its own target folders, so the order of these three calls
    // does not matter.
    logic_seeds(argv[1]);
    pro_tools_seeds(argv[1]);
    live_seeds(argv[1]);
    return 0;
}
