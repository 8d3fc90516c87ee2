// A worker converts a Logic Pro bundle into Pro Tools: the notes session, read back with our own
// reader, and the rendered audio of the audio track, published with the instructions.

#include <gtest/gtest.h>

#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "desktop/worker/project_review.h"
#include "logic/project_builder.h"
#include "pro_tools/midi/midi_reader.h"
#include "support/audio_fixtures.h"
#include "support/temp_dir.h"
#include "worker_job.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;

TEST(WorkerProToolsDestination, ALogicProjectBecomesANotesSessionAndRenderedAudio) {
    testing::TempDir dir;
    const fs::path bundle = dir / "project" / "song.logicx";
    logic::testing::LogicProjectBuilder project;
    project.add_track({.name = "Keys"});
    project.add_track({.name = "Drums", .instrument = false});
    project.add_region(1, "Verse", 0, 3840).note(0, 60, 100, 960).note(960, 64, 90, 480);
    const std::string wav = testing::audio::wav(1, 1, 48'000, 16, std::string(9'600, '\x01'));
    project.add_chunk("AuFl", logic::testing::audio_file_body({.name = "Kick.wav",
                                                               .bytes = static_cast<std::uint32_t>(wav.size()),
                                                               .frames = 4'800, .bits = 16}),
                      {.number = 1});
    project.add_chunk("AuRg", logic::testing::audio_region_body("Kick", 0, 4'800, 1), {.number = 1, .id = 1});
    project.add_arrangement_record(logic::testing::audio_event_record(0, 2, 1, 1));
    project.write(bundle);
    fs::create_directories(dir / "project/Audio Files");
    testing::write_file(dir / "project/Audio Files/Kick.wav", wav);

    desktop::Reply review = testing::run_job(dir / "jobs" / "1700000000000000005",
                                        desktop::Request{desktop::Request::Inspect{
                                            .source = bundle, .from = "logic", .to = "pro_tools"}});
    const auto* inventory = std::get_if<desktop::Reply::Inventory>(&review.value);
    ASSERT_NE(inventory, nullptr) << desktop::write_reply_json(review).value_or("");

    desktop::Reply reply = testing::run_job(dir / "jobs" / "1700000000000000006",
                                       desktop::Request{desktop::Request::Convert{.from = "logic",
                                                                                  .to = "pro_tools",
                                                                                  .source = bundle,
                                                                                  .output = dir / "copy",
                                                                                  .revision = inventory->revision}});
    const auto* converted = std::get_if<desktop::Reply::Converted>(&reply.value);
    ASSERT_NE(converted, nullptr) << desktop::write_reply_json(reply).value_or("");
    const fs::path copy = fs::canonical(dir.path()) / "copy";
    EXPECT_EQ(converted->result, copy / "session.ptx");
    EXPECT_TRUE(fs::exists(copy / "Read me first.txt"));
    // 4,800 frames of mono audio after the 58-byte header.
    EXPECT_EQ(fs::file_size(copy / "Audio to import" / "02 Drums.wav"), 58u + 4'800u * 4);

    const std::string session = testing::read_file(copy / "session.ptx");
    auto midi = pro_tools::read_pro_tools_midi_only(pro_tools::byte_view(session));
    ASSERT_TRUE(midi) << midi.error().item << ": " << midi.error().message;
    ASSERT_EQ(midi->tracks.size(), 1u);
    EXPECT_EQ(midi->tracks[0].name, "Keys");
    ASSERT_EQ(midi->tracks[0].notes.size(), 2u);
    EXPECT_EQ(midi->tracks[0].notes[0].pitch, 60);
    EXPECT_EQ(midi->tracks[0].notes[1].pitch, 64);
    EXPECT_EQ(midi->tracks[0].notes[1].position, 2 * midi->tracks[0].notes[1].duration);
}

}  // namespace
}  // namespace porterly
