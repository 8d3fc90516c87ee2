// A worker converts a Logic Pro bundle into a REAPER project, reviewed first with an inspect
// request from "logic", and answers with the published copy and its report.

#include <gtest/gtest.h>

#include "support/audio_fixtures.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "desktop/worker/project_review.h"
#include "logic/project_builder.h"
#include "support/temp_dir.h"
#include "logic_song.h"
#include "worker_job.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;

TEST(WorkerLogicSource, ALogicProjectBecomesAReaperProject) {
    testing::TempDir dir;
    // The bundle holds Keys with two notes and Drums with one audio region on Kick.wav, which the
    // inventory counts below reflect.
    const fs::path bundle = testing::write_logic_song(dir / "project");

    // An inspect job runs first, and its reply supplies the revision that the convert request must
    // carry.
    desktop::Reply review = testing::run_job(dir / "jobs" / "1700000000000000003",
                                        desktop::Request{desktop::Request::Inspect{
                                            .source = bundle, .from = "logic", .to = "reaper"}});
    const auto* inventory = std::get_if<desktop::Reply::Inventory>(&review.value);
    ASSERT_NE(inventory, nullptr) << desktop::write_reply_json(review).value_or("");
    // Two tracks, one audio clip from the Drums region, and two MIDI notes from the Keys region.
    EXPECT_EQ(inventory->tracks, 2u);
    EXPECT_EQ(inventory->audio_clips, 1u);
    EXPECT_EQ(inventory->midi_notes, 2u);

    // A second job folder keeps the convert reply apart from the inspect reply.
    desktop::Reply reply = testing::run_job(dir / "jobs" / "1700000000000000004",
                                       desktop::Request{desktop::Request::Convert{.from = "logic",
                                                                                  .to = "reaper",
                                                                                  .source = bundle,
                                                                                  .output = dir / "copy",
                                                                                  .revision = inventory->revision}});
    const auto* converted = std::get_if<desktop::Reply::Converted>(&reply.value);
    ASSERT_NE(converted, nullptr) << desktop::write_reply_json(reply).value_or("");
    // The expected path is built from the canonical temp folder, because the result comes back as
    // a resolved path.
    EXPECT_EQ(converted->result, fs::canonical(dir.path()) / "copy" / "session.rpp");
    const std::string text = testing::read_file(converted->result);
    // Track names appear quoted in the REAPER text.
    EXPECT_NE(text.find("NAME \"Keys\""), std::string::npos) << text;
    EXPECT_NE(text.find("NAME \"Drums\""), std::string::npos) << text;
    // The report is checked only for the substring one_way in its JSON text.
    EXPECT_NE(converted->report.find("one_way"), std::string::npos) << converted->report;
}

}  // namespace
}  // namespace porterly
