// A worker converts a REAPER project with MIDI tracks into a new Logic Pro project, which reads
// back through our own Logic reader.

#include <gtest/gtest.h>

#include "core/text/json.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "desktop/worker/project_review.h"
#include "logic/intake/logic_intake.h"
#include "support/temp_dir.h"
#include "worker_job.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;

TEST(WorkerLogicConversion, ReaperMidiBecomesALogicProject) {
    testing::TempDir dir;
    const fs::path job = dir / "jobs" / "1700000000000000002";
    const fs::path source = dir / "project" / "song.rpp";
    fs::create_directories(source.parent_path());
    // The MIDI item has 960 ticks a quarter note. A note on for key 0x3c at velocity 0x64 at tick
    // 0 and its note off 960 ticks later make one note of pitch 60 lasting one quarter. The Bass
    // track has no item at all.
    testing::write_file(source, "<REAPER_PROJECT 0.1 \"7.0\"\n  TEMPO 110 4 4\n"
                                "  <TRACK\n    NAME Keys\n    <ITEM\n      POSITION 0\n      LENGTH 2\n"
                                "      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 90 3c 64\n"
                                "        E 960 80 3c 00\n      >\n    >\n  >\n"
                                "  <TRACK\n    NAME Bass\n  >\n>\n");
    const auto revision = desktop::review_revision(source);
    ASSERT_TRUE(revision) << revision.error().message;
    const desktop::Request request{desktop::Request::Convert{
        .from = "reaper", .to = "logic", .source = source, .output = dir / "copy", .revision = *revision}};
    const desktop::Reply reply = testing::run_job(job, request);
    const auto* converted = std::get_if<desktop::Reply::Converted>(&reply.value);
    ASSERT_NE(converted, nullptr) << testing::read_file(job / "reply.json");
    // The copy is a bundle named session.logicx, whatever the source file is called.
    EXPECT_EQ(converted->result.filename(), "session.logicx");

    const auto intake = logic::read_logic_intake(converted->result, false);
    ASSERT_TRUE(intake) << intake.error().message;
    // Both tracks come through in source order, including the empty Bass track.
    ASSERT_EQ(intake->tracks.size(), 2u);
    EXPECT_EQ(intake->tracks[0].name, "Keys");
    EXPECT_EQ(intake->tracks[1].name, "Bass");
    // The TEMPO 110 4 4 line carries over as 110.
    EXPECT_EQ(intake->tempo, 110.0);
    ASSERT_EQ(intake->midi_regions.size(), 1u);
    ASSERT_EQ(intake->midi_regions[0].notes.size(), 1u);
    EXPECT_EQ(intake->midi_regions[0].notes[0].pitch, 60);
    // The quarter note from tick 0 to tick 960 reads back with a duration of 960.
    EXPECT_EQ(intake->midi_regions[0].notes[0].duration, 960u);
}

}  // namespace
}  // namespace porterly
