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
#include "logic_song.h"
#include "worker_job.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;

// The project is first inspected and then converted in two separate job folders, each run through
// the worker. The output is then checked on disk: the session's notes through the Pro Tools MIDI
// reader, and the audio as a rendered WAV of a known size.
TEST(WorkerProToolsDestination, ALogicProjectBecomesANotesSessionAndRenderedAudio) {
    testing::TempDir dir;
    const fs::path bundle = testing::write_logic_song(dir / "project");

    // The inventory from this review supplies the revision that the convert request passes on.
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
    // The expected path goes through fs::canonical of the temp folder, because the reported result
    // is compared as a resolved path.
    const fs::path copy = fs::canonical(dir.path()) / "copy";
    EXPECT_EQ(converted->result, copy / "session.ptx");
    EXPECT_TRUE(fs::exists(copy / "Read me first.txt"));
    // 4,800 frames of mono audio after the 58-byte header.
    EXPECT_EQ(fs::file_size(copy / "Audio to import" / "02 Drums.wav"), 58u + 4'800u * 4);

    const std::string session = testing::read_file(copy / "session.ptx");
    // The MIDI-only reader finds one track, Keys. The drums reach the copy only as the rendered
    // file checked above.
    auto midi = pro_tools::read_pro_tools_midi_only(pro_tools::byte_view(session));
    ASSERT_TRUE(midi) << midi.error().item << ": " << midi.error().message;
    ASSERT_EQ(midi->tracks.size(), 1u);
    EXPECT_EQ(midi->tracks[0].name, "Keys");
    ASSERT_EQ(midi->tracks[0].notes.size(), 2u);
    EXPECT_EQ(midi->tracks[0].notes[0].pitch, 60);
    EXPECT_EQ(midi->tracks[0].notes[1].pitch, 64);
    // The positions are compared with the durations rather than with fixed tick values, so the
    // check holds whatever tick grid the session is written with.
    EXPECT_EQ(midi->tracks[0].notes[1].position, 2 * midi->tracks[0].notes[1].duration);
}

}  // namespace
}  // namespace porterly
