#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/errors/cancellation.h"
#include "desktop/records/progress_record.h"
#include "support/temp_dir.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;

TEST(ProgressRecord, EachReportReplacesTheWholeRecord) {
    testing::TempDir job;
    {
        desktop::ProgressRecordScope scope(job.path());
        core::report_progress("checking", 0, 0);
        core::report_progress("media", 3, 7);
    }
    EXPECT_EQ(testing::read_file(job / "progress.json"), R"({"stage":"media","done":3,"total":7})");
    EXPECT_FALSE(fs::exists(job / "progress.json.part"));

    // Once the scope is gone the slot is empty again and reports are dropped.
    core::report_progress("done", 0, 0);
    EXPECT_EQ(testing::read_file(job / "progress.json"), R"({"stage":"media","done":3,"total":7})");
    EXPECT_EQ(desktop::progress_record_text("done", 18446744073709551615ull, 0),
              R"({"stage":"done","done":18446744073709551615,"total":0})");
}

TEST(ProgressRecord, QuickCountsStillLeaveEachStageAndItsFinishedCount) {
    testing::TempDir job;
    desktop::ProgressRecordScope scope(job.path());
    core::report_progress("media", 1, 400);
    EXPECT_EQ(testing::read_file(job / "progress.json"), R"({"stage":"media","done":1,"total":400})");
    for (std::uint64_t done = 2; done <= 400; ++done) core::report_progress("media", done, 400);
    EXPECT_EQ(testing::read_file(job / "progress.json"), R"({"stage":"media","done":400,"total":400})");
    core::report_progress("writing", 0, 0);
    EXPECT_EQ(testing::read_file(job / "progress.json"), R"({"stage":"writing","done":0,"total":0})");
}

TEST(ProgressRecord, AFailedWriteIsSwallowedAndLeavesNoTemporaryFile) {
    testing::TempDir job;
    // The record's name is taken by a folder: the rename fails, the temporary file must go.
    fs::create_directory(job / "progress.json");
    desktop::write_progress_record(job / "progress.json", "writing", 0, 0);
    EXPECT_TRUE(fs::is_directory(job / "progress.json"));
    EXPECT_FALSE(fs::exists(job / "progress.json.part"));

    // A job folder that is gone: nothing is written and nothing fails.
    desktop::write_progress_record(job / "missing" / "progress.json", "writing", 0, 0);
    EXPECT_FALSE(fs::exists(job / "missing"));
}

}  // namespace
}  // namespace porterly
