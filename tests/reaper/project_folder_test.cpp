/*
 * Checks that write_reaper_project turns a session and its audio clips into a project folder
 * holding session.rpp and a media folder of checked copies. MediaFixture builds two input files, a
 * one-note track and three clips, two of which name the same file. Its write() passes empty
 * timing, automation and plugin sets. The tests compare the written .rpp with
 * compose_reaper_project's whole_text() for the same inputs, so the file must hold exactly the
 * composed text. Refusal cases check that no output folder or copy is left, and the adapter tests
 * check what ReaperDestinationAdapter answers and how its shorter writes forward.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/errors/cancellation.h"
#include "core/bytes/sha256.h"
#include "reaper/destination_adapter.h"
#include "reaper/midi_source.h"
#include "reaper/project_text.h"
#include "reaper/project_writer.h"
#include "support/temp_dir.h"

namespace porterly::reaper {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Sound-file stand-ins: the writer copies bytes and checks their digest, it never decodes them.
// The first is over 1 MiB, so its copy takes more than one piece.
struct MediaFixture {
    TempDir dir;
    // The trailing "end" sits past the first 1 MiB, so comparing the whole copy also checks bytes
    // from the last piece.
    std::string first = std::string(1'500'000, 'x') + "end";
    std::string second = "RIFF second file";
    core::SessionModel session;
    std::vector<core::AudioClip> clips;

    MediaFixture() {
        write_file(dir / "in/first take.wav", first);
        write_file(dir / "in/second.wav", second);
        // One track, Guitar, with one note: start 0, length 960, channel 2, pitch 50, velocity 90,
        // in the field order the reader tests use for NoteItem.
        session.tracks = {{"Guitar", {{0, 960, 2, 50, 90}}}};
        // The third clip repeats the first file, so three clips name two distinct files; the media
        // folder then holds two copies and progress counts to 2.
        clips = {clip(dir / "in/first take.wav", first), clip(dir / "in/second.wav", second),
                 clip(dir / "in/first take.wav", first)};
    }

    static core::AudioClip clip(const fs::path& path, std::string_view bytes) {
        core::AudioClip clip;
        // The digest comes from the same bytes written to disk, so the writer's check passes until
        // a test changes the file; 48'000 matches every other clip's rate.
        clip.file = core::AudioFileRef{path, core::sha256_hex(bytes), 0, 48'000, 0};
        clip.length = 960;
        return clip;
    }

    core::Result<core::WrittenProject> write(const fs::path& output) const {
        // Timing, automation lanes and plugins stay empty, the same inputs the tests pass to
        // compose_reaper_project to get the expected text.
        return write_reaper_project(session, clips, {}, {}, {}, output);
    }
};

// Every entry below `root`, relative, in order.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> entries;
    // Directories appear as entries too, so a listed "media" shows the folder was made; relative
    // paths keep the result free of the temp location.
    for (const auto& entry : fs::recursive_directory_iterator(root)) entries.push_back(fs::relative(entry.path(), root));
    // Directory iteration order is unspecified, so sorting lets the result be compared with a
    // fixed list.
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(ReaperProjectFolder, WritesTheProjectAndCheckedCopies) {
    MediaFixture fixture;
    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> progress;
    // The sink is process-wide and captures `progress` by reference; each call gives a stage name
    // and done and total counts.
    core::install_progress_sink([&](std::string_view stage, std::uint64_t done, std::uint64_t total) {
        progress.emplace_back(std::string(stage), done, total);
    });
    // Two parent levels are missing, so the write has to create new/deeper/out itself.
    fs::path output = fixture.dir / "new/deeper/out";
    auto written = fixture.write(output);
    // Cleared before any ASSERT can return early, so no later test calls into a lambda whose
    // captured vector is gone.
    core::install_progress_sink({});
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written->project_path, output / "session.rpp");
    EXPECT_TRUE(written->notes.empty());
    // Each name is a four-digit index plus the file name with its space turned into an underscore;
    // the repeated first file gets no third copy.
    EXPECT_EQ(tree(output), (std::vector<std::string>{"media", "media/0000-first_take.wav", "media/0001-second.wav",
                                                      "session.rpp"}));
    EXPECT_EQ(read_file(output / "media/0000-first_take.wav"), fixture.first);
    EXPECT_EQ(read_file(output / "media/0001-second.wav"), fixture.second);
    auto plan = compose_reaper_project(fixture.session, fixture.clips, {}, {}, {});
    ASSERT_TRUE(plan);
    // The file on disk equals the composed text byte for byte.
    EXPECT_EQ(read_file(output / "session.rpp"), plan->whole_text());
    // One step per distinct file, not per clip: three clips, total 2.
    EXPECT_EQ(progress, (std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>{{"media", 1, 2},
                                                                                            {"media", 2, 2}}));
}

// A refused write takes away everything it created, and nothing else.
// A text of a few megabytes is composed in pieces and written whole: every item and every note,
// cut at no boundary, once.
TEST(ReaperProjectFolder, ALargeTextIsWrittenWholeFromItsPieces) {
    MediaFixture fixture;
    constexpr std::uint64_t notes = 60'000;
    constexpr std::size_t extra_clips = 6'000;
    // A reference into the fixture's only track; tracks is not resized afterwards, so it stays
    // valid through the loop.
    auto& track_notes = fixture.session.tracks[0].notes;
    // 60'000 notes, 10 ticks apart and 5 long, cycling channels 1 to 16, give a MIDI source of
    // several megabytes.
    for (std::uint64_t note = 0; note < notes; ++note) {
        track_notes.push_back({note * 10, 5, static_cast<std::uint8_t>(1 + note % 16), 60, 90});
    }
    // Each extra clip reuses the second file, so the media copies stay two while the text gains
    // 6'000 items.
    for (std::size_t index = 0; index < extra_clips; ++index) fixture.clips.push_back(fixture.clips[1]);
    auto plan = compose_reaper_project(fixture.session, fixture.clips, {}, {}, {});
    ASSERT_TRUE(plan) << plan.error().message;
    // At least three pieces in plan->text, so the write has to join pieces rather than write a
    // single string.
    EXPECT_GE(plan->text.size(), 3u);
    const std::string text = plan->whole_text();

    ASSERT_TRUE(fixture.write(fixture.dir / "out")) << "written";
    EXPECT_EQ(read_file(fixture.dir / "out/session.rpp"), text);
    std::size_t items = 0;
    // Each search starts one past the last hit; an item cut at a piece boundary or written twice
    // would change the count.
    for (std::size_t at = text.find("<ITEM\n"); at != std::string::npos; at = text.find("<ITEM\n", at + 1)) ++items;
    // One item per clip (3 + 6'000) plus one holding the track's MIDI notes.
    EXPECT_EQ(items, fixture.clips.size() + 1);
    const std::size_t source = text.find("<SOURCE MIDI\n");
    ASSERT_NE(source, std::string::npos);
    // The body starts just after the header line; parsing it back checks that no note was dropped
    // or split.
    ChunkBody body = collect_chunk_body(text, source + std::string_view("<SOURCE MIDI\n").size());
    auto midi = parse_reaper_midi_source(text_lines(body.text), true);
    ASSERT_TRUE(midi) << midi.error().message;
    // The fixture's own note plus the 60'000 added.
    EXPECT_EQ(midi->notes.size(), notes + 1);
    // The last track chunk and the project chunk both close at the very end, so the final piece is
    // there too.
    EXPECT_TRUE(text.ends_with("  >\n>\n"));
}

TEST(ReaperProjectFolder, RefusedWritesLeaveNothingBehind) {
    struct Case {
        const char* name;
        // Captureless lambdas convert to this function pointer, so each case can be a plain array
        // entry.
        void (*change)(MediaFixture&);
        const char* message;
    };
    // Each change hits the second clip's file after its digest was taken; the "gone" case leaves
    // message unchecked, so only operation, item and the absent folder are required of it.
    const Case cases[] = {
        {"changed after reading", [](MediaFixture& f) { write_file(f.dir / "in/second.wav", "RIFF changed file"); },
         "An audio file changed after the session was read. Nothing was written"},
        {"gone", [](MediaFixture& f) { fs::remove(f.dir / "in/second.wav"); }, nullptr},
        {"a folder",
         [](MediaFixture& f) {
             fs::remove(f.dir / "in/second.wav");
             fs::create_directory(f.dir / "in/second.wav");
         },
         "This is not an ordinary file (it may be a folder, a shortcut to a folder or a special item)"},
        // The kernel answers reading this file at its start with an I/O error.
        {"unreadable", [](MediaFixture& f) { f.clips[1].file.edit().path = "/proc/self/mem"; },
         "An audio file could not be read"},
    };
    for (const Case& c : cases) {
        MediaFixture fixture;
        c.change(fixture);
        // The output sits under new/, which does not exist yet, so a clean refusal must take away
        // new/ as well.
        auto written = fixture.write(fixture.dir / "new/out");
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().operation, "convert session") << c.name;
        // Read after the change, so the unreadable case expects its replaced path.
        EXPECT_EQ(written.error().item, fixture.clips[1].file->path.string()) << c.name;
        if (c.message != nullptr) {
            EXPECT_EQ(written.error().message, c.message) << c.name;
        }
        // Not even the parent folder the write created survives.
        EXPECT_FALSE(fs::exists(fixture.dir / "new")) << c.name;
    }

    // Into a folder that already holds a project: the copies go again, the folder and its file stay.
    MediaFixture fixture;
    write_file(fixture.dir / "out/session.rpp", "someone else's");
    auto written = fixture.write(fixture.dir / "out");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "The new project could not be written there. Nothing was kept");
    // Only the original file remains, so the media folder this write made was removed too.
    EXPECT_EQ(tree(fixture.dir / "out"), std::vector<std::string>{"session.rpp"});
    EXPECT_EQ(read_file(fixture.dir / "out/session.rpp"), "someone else's");

    // An output path that names a file: nothing can be created under it.
    write_file(fixture.dir / "file", "x");
    written = fixture.write(fixture.dir / "file/out");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().operation, "convert session");
    // Here the item is the output path, not an audio file, since the failure is in creating the
    // folder.
    EXPECT_EQ(written.error().item, (fixture.dir / "file/out").string());
    // The file in the way keeps its content.
    EXPECT_EQ(read_file(fixture.dir / "file"), "x");
}

TEST(ReaperProjectFolder, ComposeRefusalsWriteNothing) {
    MediaFixture fixture;
    // One clip at 44'100 while the others stay at 48'000 makes compose refuse, naming "media" as
    // the item.
    fixture.clips[1].file.edit().sample_rate = 44'100;
    auto written = fixture.write(fixture.dir / "out");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().item, "media");
    // No output folder is left after this refusal.
    EXPECT_FALSE(fs::exists(fixture.dir / "out"));
}

TEST(ReaperDestinationAdapter, Answers) {
    const ReaperDestinationAdapter adapter;
    EXPECT_EQ(adapter.format_id(), "reaper");
    EXPECT_TRUE(adapter.carries_audio());
    EXPECT_EQ(adapter.destination_note(3), std::nullopt);
    EXPECT_FALSE(adapter.carries_split_stereo());
    EXPECT_FALSE(adapter.needs_track_names());
    EXPECT_FALSE(adapter.splits_mixed_tracks());
    EXPECT_FALSE(adapter.needs_distinct_track_names());
    // nullopt: the adapter asks for no fixed tick resolution.
    EXPECT_EQ(adapter.ticks_per_quarter(), std::nullopt);
    EXPECT_TRUE(adapter.carries_timing());
    EXPECT_TRUE(adapter.carries_automation());
    // Volume, pan and mute lanes are accepted; send level and plugin-setting lanes are not.
    EXPECT_TRUE(adapter.accepts_lane_target(core::VolumeTarget{}));
    EXPECT_TRUE(adapter.accepts_lane_target(core::PanTarget{}));
    EXPECT_TRUE(adapter.accepts_lane_target(core::MuteTarget{}));
    EXPECT_FALSE(adapter.accepts_lane_target(core::SendLevelTarget{1}));
    EXPECT_FALSE(adapter.accepts_lane_target(core::PluginSettingTarget{"p", "q"}));
    EXPECT_TRUE(adapter.carries_plugins());
    EXPECT_TRUE(adapter.keeps_plugin_settings());
    core::PluginEntry entry{"appl", "aufx/dcmp", "Comp", std::vector<std::uint8_t>{}, 0, core::SwitchState::on,
                            core::PluginRole::audio_effect, core::PluginFormat::audio_unit};
    // The same entry is accepted as an Audio Unit and refused once its format is VST3.
    EXPECT_TRUE(adapter.accepts_plugin(entry));
    entry.format = core::PluginFormat::vst3;
    EXPECT_FALSE(adapter.accepts_plugin(entry));
}

// The shorter writes reach the same project with the inputs they lack left empty.
TEST(ReaperDestinationAdapter, ShorterWritesForwardToTheFullOne) {
    MediaFixture fixture;
    const ReaperDestinationAdapter adapter;
    core::TimingSet timing;
    timing.markers = {{"Chorus", 1920}};
    std::vector<core::AutomationLane> lanes = {{{{{0, 0}, 0.25, false}}, core::PanTarget{}, 0}};
    core::PluginSet plugins;
    plugins.chains = {{std::nullopt,
                       {{"appl", "aufx/dcmp", "Comp", std::vector<std::uint8_t>{9}, 0, core::SwitchState::on,
                         core::PluginRole::audio_effect, core::PluginFormat::audio_unit}},
                       0}};

    // Each write goes to its own folder, so the four results do not clash.
    auto full = adapter.write_full(fixture.session, fixture.clips, timing, lanes, plugins, fixture.dir / "full");
    auto with_automation = adapter.write_with_automation(fixture.session, fixture.clips, timing, lanes,
                                                         fixture.dir / "automation");
    auto with_timing = adapter.write_with_timing(fixture.session, fixture.clips, timing, fixture.dir / "timing");
    auto without_timing = adapter.write_without_timing(fixture.session, fixture.clips, fixture.dir / "plain");
    ASSERT_TRUE(full && with_automation && with_timing && without_timing);

    // Expected text comes from compose with the same session and clips; value() assumes compose
    // succeeds with these inputs.
    auto expected = [&](const core::TimingSet& t, std::span<const core::AutomationLane> l, const core::PluginSet& p) {
        return compose_reaper_project(fixture.session, fixture.clips, t, l, p).value().whole_text();
    };
    EXPECT_EQ(read_file(full->project_path), expected(timing, lanes, plugins));
    EXPECT_EQ(read_file(with_automation->project_path), expected(timing, lanes, {}));
    EXPECT_EQ(read_file(with_timing->project_path), expected(timing, {}, {}));
    EXPECT_EQ(read_file(without_timing->project_path), expected({}, {}, {}));
    // Each added input changes the text, so the equalities above could not hold if a shorter write
    // dropped one of its inputs.
    EXPECT_NE(read_file(full->project_path), read_file(with_automation->project_path));
    EXPECT_NE(read_file(with_automation->project_path), read_file(with_timing->project_path));
    EXPECT_NE(read_file(with_timing->project_path), read_file(without_timing->project_path));
}

}  // namespace
}  // namespace porterly::reaper
