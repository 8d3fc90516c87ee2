/*
 * Exercises ProToolsSourceAdapter end to end. Each test builds a session with the comp, MIDI or
 * block builders, writes its stored form as Song/Song.ptx in a temporary folder, and writes WAV
 * files beside it where clips need them. It then checks what read_session, read_timing or
 * read_plugins return: tracks, clip timing on the tick grid, the plain-text notes, and refusal
 * messages. The last test raises the stop flag inside in_child and expects every read to end as
 * cancelled.
 */
#include "pro_tools/source/source_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pro_tools/midi_session.h"
#include "support/wav_fixture.h"
#include "support/temp_dir.h"

namespace porterly::pro_tools {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using porterly::testing::TempDir;
using porterly::testing::write_file;

// Vox: a crossfaded comp over one mono file with an alternate take; Gtr: split stereo from two
// mono files; Both: one interleaved stereo file; Lost: a missing file and a clip under one grid
// step; Keys: a MIDI track. One take belongs to no track.
CompSessionSpec audio_session() {
    CompSessionSpec spec;
    spec.files = {"Vox.wav", "Gtr L.wav", "Gtr R.wav", "Both.wav", "Missing.wav"};
    spec.takes = {
        {"Vox 1", {{"Vox.1", {SpecClip{"a", 0, 0, 24000}, SpecFade{24000, 240, 480, 1}, SpecClip{"b", 24000, 30000, 24000}}}}},
        {"Gtr 1", {{"Gtr.L", {SpecClip{"g", 48000, 0, 24000, 1}}}, {"Gtr.R", {SpecClip{"g", 48000, 0, 24000, 2}}}}},
        {"Both 1", {{"Both.L", {SpecClip{"s", 0, 0, 48000, 3, 0}}}, {"Both.R", {SpecClip{"s", 0, 0, 48000, 3, 1}}}}},
        {"Lost 1", {{"Lost.1", {SpecClip{"gone", 0, 0, 100, 4}, SpecClip{"tiny", 24000, 0, 10, 0}}}}},
        {"Vox 2", {{"Vox.2", {SpecClip{"alt", 0, 0, 100}}}}},
        {"Nobody", {{"Nobody.1", {}}}},
    };
    // Keys holds no take; the playlist from keys() is what fills it, as the notes expected on
    // tracks[4] show. The trailing values on Both give it the mute that mix_states[2] expects.
    spec.tracks = {{"Vox", 1, {0, 4}}, {"Gtr", 2, {1}}, {"Both", 3, {2}, std::nullopt, 0x261c, 0, 1},
                   {"Lost", 4, {3}}, {"Keys", 5, {}, std::nullopt, 0x261e}};
    spec.meter = {{3, 4}};
    return spec;
}

MidiSpec keys() {
    MidiSpec midi;
    // Note positions count from the region start, so placing Riff at tick 1920 yields notes at
    // 1920 and 2400. Unused is placed on no playlist.
    midi.tables = {{SpecNote{0, 480, 60, 100}, SpecNote{480, 480, 64, 90}}};
    midi.regions = {{"Riff", 960, 0}, {"Unused", 960, 0}};
    midi.playlists = {{"Keys", {{0, 1920}}}};
    return midi;
}

struct Fixture {
    TempDir dir;
    // The session sits in a Song folder, so its Audio Files folder and Gtr R.wav can lie beside
    // it.
    fs::path session_path = dir / "Song" / "Song.ptx";
    ProToolsSourceAdapter adapter;

    // Writes the stored form with the default encoding 5 and key byte 0xff.
    void write(const SessionBuilder& session) { write_file(session_path, std::string(char_view(session.stored()))); }
    void write_audio() {
        // Vox, Gtr L and Both go in Audio Files, while Gtr R sits directly in Song, where
        // guitar.right_file is expected. Missing.wav is never written.
        write_file(dir / "Song" / "Audio Files" / "Vox.wav", reaper::testing::wav_file(48000, 1, 96000));
        write_file(dir / "Song" / "Audio Files" / "Gtr L.wav", reaper::testing::wav_file(48000, 1, 96000));
        write_file(dir / "Song" / "Gtr R.wav", reaper::testing::wav_file(48000, 1, 96000));
        write_file(dir / "Song" / "Audio Files" / "Both.wav", reaper::testing::wav_file(48000, 2, 48000));
    }
};

// Collects each note's plain text in order, so a test can compare the whole list or count one
// message.
std::vector<std::string> texts(const core::SessionModel& model) {
    std::vector<std::string> result;
    for (const core::Entry& entry : model.notes) result.push_back(entry.plain);
    return result;
}

TEST(ProToolsSource, AudioSessionBecomesClipsOnTheMidiGrid) {
    Fixture fixture;
    SessionBuilder session = comp_session(audio_session());
    add_midi_blocks(session, keys());
    fixture.write(session);
    fixture.write_audio();

    const auto model = fixture.adapter.read_session(fixture.session_path);
    ASSERT_TRUE(model) << model.error().item << ": " << model.error().message;
    // At 48 kHz and 120 bpm a quarter is 24000 frames, so with 960 ticks per quarter one tick is
    // 25 frames. Every clip number below follows from that.
    EXPECT_EQ(model->ticks_per_quarter, 960u);
    std::vector<std::string> names;
    for (const auto& track : model->tracks) names.push_back(track.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Vox", "Gtr", "Both", "Lost", "Keys"}));
    EXPECT_EQ(model->tracks[4].notes, (std::vector<core::NoteItem>{{1920, 480, 1, 60, 100}, {2400, 480, 1, 64, 90}}));

    // Only the two Vox pieces, Gtr and Both remain; the Lost clips and the alternate take appear
    // as notes instead.
    ASSERT_EQ(model->audio_clips.size(), 4u);
    const core::AudioClip& a = model->audio_clips[0];
    // The outgoing clip reaches 240 frames past the cut: 24,240 frames end at tick 969.6.
    EXPECT_EQ(std::tie(a.track, a.position, a.length, a.file_offset, a.fade_in, a.fade_out),
              std::make_tuple(0u, 0u, 970u, 0u, 0u, 19u));
    const core::AudioClip& b = model->audio_clips[1];
    // The incoming clip starts 240 frames before the cut at 24000: 23760 / 25 = 950.4, giving tick
    // 950. Its file offset moves from 30000 to 29760, and its 480-frame fade is 19.2 ticks, giving
    // 19.
    EXPECT_EQ(std::tie(b.track, b.position, b.length, b.file_offset, b.fade_in, b.fade_out),
              std::make_tuple(0u, 950u, 970u, 29760u, 19u, 0u));
    EXPECT_EQ(a.file->path, fixture.dir / "Song" / "Audio Files" / "Vox.wav");
    EXPECT_EQ(a.file->frames, 96000u);
    const core::AudioClip& guitar = model->audio_clips[2];
    // Gtr's clips start at frame 48000, tick 1920, and the split pair becomes one clip with a
    // right file.
    EXPECT_EQ(guitar.position, 1920u);
    ASSERT_TRUE(guitar.right_file);
    EXPECT_EQ(guitar.right_file->path, fixture.dir / "Song" / "Gtr R.wav");
    const core::AudioClip& both = model->audio_clips[3];
    // The interleaved file yields a single two-channel clip with no right file.
    EXPECT_EQ(both.file->channels, 2);
    EXPECT_FALSE(both.right_file);

    EXPECT_EQ(texts(*model),
              (std::vector<std::string>{
                  "1 audio clip was not carried over because its file was not found next to the session.",
                  "1 audio clip was not carried over because it is shorter than one step of the session's time grid.",
                  "1 alternate take was not carried over.",
                  "1 saved playlist belongs to no track and was not carried over.",
                  "1 clips that are not on the timeline were not carried.",
              }));

    const auto timing = fixture.adapter.read_timing(fixture.session_path);
    ASSERT_TRUE(timing);
    // The spec's 3/4 meter arrives at tick 0, and each of the five tracks has a mix state.
    EXPECT_EQ(timing->time_signatures, (std::vector<core::MeterPoint>{{0, 3, 4}}));
    ASSERT_EQ(timing->mix_states.size(), 5u);
    EXPECT_TRUE(timing->mix_states[2].mute);
    EXPECT_FALSE(timing->mix_states[4].mute);
}

// A note track's switches come through its name; two tracks of that name leave them plain, and say so.
TEST(ProToolsSource, ANoteTrackKeepsItsSwitchesWhenItsNameIsItsOwn) {
    // Runs once with a single Keys track and once with a second track of that name that also has
    // switches. Only the single name lets Keys' solo through, and only the duplicate brings the
    // note about 2 tracks.
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice);
        Fixture fixture;
        CompSessionSpec spec = audio_session();
        spec.tracks.back().solo = 1;
        if (twice) spec.tracks.push_back({"Keys", 6, {}, std::nullopt, 0x261e, 0, 1});
        SessionBuilder session = comp_session(spec);
        add_midi_blocks(session, keys());
        fixture.write(session);
        fixture.write_audio();
        const auto model = fixture.adapter.read_session(fixture.session_path);
        ASSERT_TRUE(model) << model.error().message;
        const auto timing = fixture.adapter.read_timing(fixture.session_path);
        ASSERT_TRUE(timing);
        ASSERT_EQ(timing->mix_states.size(), 5u);
        EXPECT_EQ(timing->mix_states[4].solo, !twice);
        EXPECT_FALSE(timing->mix_states[4].mute);
        const std::string said = "2 tracks' mute or solo were not carried over and they open as plain.";
        EXPECT_EQ(std::ranges::count(texts(*model), said), twice ? 1 : 0);
    }
}

TEST(ProToolsSource, WithoutMidiTheOtherTracksAreCountedAndTheTemplateGridIsUsed) {
    Fixture fixture;
    CompSessionSpec spec = audio_session();
    // Aux is a second non-audio track and no MIDI blocks are written, so Keys and Aux both count
    // as tracks that hold no audio.
    spec.tracks.push_back({"Aux", 6, {}, std::nullopt, 0x2620});
    SessionBuilder session = comp_session(spec);
    fixture.write(session);
    fixture.write_audio();
    const ProToolsSourceAdapter adapter(960'000);
    const auto model = adapter.read_session(fixture.session_path);
    ASSERT_TRUE(model) << model.error().message;
    // With no MIDI grid in the file, the grid is the value the adapter was constructed with.
    EXPECT_EQ(model->ticks_per_quarter, 960'000u);
    EXPECT_EQ(texts(*model).back(),
              "2 tracks that hold no audio were not carried over, and any notes on them could not be read.");
}

TEST(ProToolsSource, MoreMidiTracksThanOtherTracksCannotBeMatched) {
    Fixture fixture;
    SessionBuilder session = comp_session(audio_session());
    MidiSpec midi = keys();
    // A second MIDI playlist, placing region 1 at tick 0, faces only one non-audio track (Keys),
    // so the tracks cannot be matched and the read is refused.
    midi.playlists.push_back({"More keys", {{1, 0}}});
    add_midi_blocks(session, midi);
    fixture.write(session);
    const auto model = fixture.adapter.read_session(fixture.session_path);
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().item + ": " + model.error().message, "tracks: The tracks of this session could not be matched up");
}

TEST(ProToolsSource, NotesOnlySessionKeepsItsMeterAndSaysWhatItCannotCarry) {
    Fixture fixture;
    MidiSpec midi = keys();
    // midi_session writes two tracks for one playlist plus an audio playlist list. Only Keys is
    // kept, and the empty track and the missing regions become notes.
    midi.track_count = 2;
    midi.audio_channels = {{"Audio 1", {}}};
    SessionBuilder session = midi_session(midi);
    // The meter block is added after the builder's blocks and still reaches read_timing.
    session.add(meter_block({{3, 4}}));
    fixture.write(session);

    const auto model = fixture.adapter.read_session(fixture.session_path);
    ASSERT_TRUE(model) << model.error().item << ": " << model.error().message;
    ASSERT_EQ(model->tracks.size(), 1u);
    EXPECT_TRUE(model->audio_clips.empty());
    EXPECT_EQ(texts(*model),
              (std::vector<std::string>{
                  "1 clips that are not on the timeline were not carried.",
                  "1 track with nothing on it, such as an empty audio track, was not carried over.",
                  "No audio regions are in the source.",
              }));
    const auto timing = fixture.adapter.read_timing(fixture.session_path);
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->time_signatures, (std::vector<core::MeterPoint>{{0, 3, 4}}));
}

TEST(ProToolsSource, NotesOnlySessionWithAMeterMapOrSwitchesReportsThem) {
    Fixture fixture;
    MidiSpec midi = keys();
    SessionBuilder session = basic_session();
    add_midi_blocks(session, midi);
    // A hand-built session: the MIDI blocks, one Keys track whose trailing values set a switch,
    // and a two-entry meter map. Both problems are looked up by text, so their order does not
    // matter.
    std::vector<SpecTrack> tracks = {{"Keys", 1, {}, std::nullopt, 0x261e, 1, 0}};
    session.add(track_list_block(tracks)).add(binding_catalog_block(tracks)).add(meter_block({{3, 4}, {4, 4}}));
    fixture.write(session);
    const auto model = fixture.adapter.read_session(fixture.session_path);
    ASSERT_TRUE(model) << model.error().message;
    const auto notes = texts(*model);
    EXPECT_NE(std::find(notes.begin(), notes.end(), "The session's meter changes could not be read, so the copy opens in 4/4."),
              notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "1 track's mute or solo was not carried over and it opens as plain."),
              notes.end());
}

TEST(ProToolsSource, RefusalsOfBothReads) {
    Fixture fixture;
    // No "Audio Files" folder in the catalog: the notes-only read's problem is the one reported.
    SessionBuilder session = basic_session();
    // The first folder is named Elsewhere, so the catalog has no Audio Files folder, and there is
    // no track list either.
    session.add(audio_catalog_block({{"a.wav"}}, "Elsewhere"));
    fixture.write(session);
    const auto model = fixture.adapter.read_session(fixture.session_path);
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().message, "Required session section is missing");
    // Its timing is empty, not an error.
    EXPECT_EQ(*fixture.adapter.read_timing(fixture.session_path), core::TimingSet{});

    // A path with no file behind it gives the general could-not-read message.
    const auto missing = fixture.adapter.read_session(fixture.dir / "none.ptx");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "The saved session could not be read. Save it again in your DAW, then try again");
}

TEST(ProToolsSource, ASessionChangedBetweenOperationsIsReadAfresh) {
    Fixture fixture;
    MidiSpec midi = keys();
    fixture.write(midi_session(midi));
    // The same adapter reads both versions; the second read must show the new tempo, so nothing
    // from the first read may be reused for the rewritten file.
    EXPECT_EQ(fixture.adapter.read_session(fixture.session_path)->tempo, 120.0);
    midi.tempo = 90.0;
    fixture.write(midi_session(midi));
    EXPECT_EQ(fixture.adapter.read_session(fixture.session_path)->tempo, 90.0);
}

TEST(ProToolsSource, PluginsOfTheCarriedAudioTracks) {
    Fixture fixture;
    CompSessionSpec spec = audio_session();
    // The settings block names the plug-in inside a slot block placed in the Gtr track's body. The
    // top-level definitions block supplies the display name EQ that the chain entry must carry.
    Block settings(0x1038, ByteWriter().zeros(16).text("Avid3Band Eq").u8(1));
    Block slots(0x2627, ByteWriter().u16(1));
    slots.child(Block(0x2616, ByteWriter().u32(0)).child(settings));
    spec.tracks[1].body_extra = {slots};
    SessionBuilder session = comp_session(spec);
    Block definitions(0x1018, ByteWriter().u32(1));
    definitions.child(Block(0x1017, ByteWriter().u8(0).name("EQ").text("divAnaB3qE d").zeros(7).name("com.avid.eq")));
    session.add(definitions);
    fixture.write(session);
    const auto plugins = fixture.adapter.read_plugins(fixture.session_path, {});
    ASSERT_TRUE(plugins) << plugins.error().message;
    ASSERT_EQ(plugins->chains.size(), 1u);
    // The chain belongs to track 1, Gtr, the track whose body got the slots.
    EXPECT_EQ(plugins->chains[0].track, 1u);
    EXPECT_EQ(plugins->chains[0].entries[0].name, "EQ");
}

}  // namespace
}  // namespace porterly::pro_tools

#include "core/errors/cancellation.h"
#include "support/in_child.h"

namespace porterly::pro_tools {
namespace {

TEST(ProToolsSource, AStopEndsEveryOperationAsCancelled) {
    Fixture fixture;
    fixture.write(midi_session(keys()));
    // The flag is raised before any read, so each of the four reads must fail with cancelled. Any
    // other outcome returns the name of the read that went on, and an empty string means all of
    // them stopped.
    const std::string failure = porterly::testing::in_child([&]() -> std::string {
        core::raise_stop_flag();
        const auto model = fixture.adapter.read_session(fixture.session_path);
        if (model || model.error().code != core::ProblemCode::cancelled) return "the session read went on";
        const auto timing = fixture.adapter.read_timing(fixture.session_path);
        if (timing || timing.error().code != core::ProblemCode::cancelled) return "the timing read went on";
        const auto plugins = fixture.adapter.read_plugins(fixture.session_path, {});
        if (plugins || plugins.error().code != core::ProblemCode::cancelled) return "the plug-in read went on";
        // The MIDI reader itself stops before a placement.
        const auto midi = read_pro_tools_midi_only(midi_session(keys()).stored());
        if (midi || midi.error().code != core::ProblemCode::cancelled) return "the MIDI read went on";
        return "";
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace porterly::pro_tools
