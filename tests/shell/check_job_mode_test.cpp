/*
 * Builds saved-job folders in a temporary directory and runs porterly --check-job on them as a
 * child process. A job's state is printed to standard output as one line of compact JSON with
 * status 0. A request with no reply.json counts as interrupted, and a recovery.json then makes it
 * finished. A reply that does not parse, or a folder that cannot be a job, ends with status 2 and
 * a message on the error stream. That message is plain text or compact JSON, depending on where
 * the check failed.
 */
#include <gtest/gtest.h>

#include "core/text/json.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "support/porterly_process.h"
#include "support/temp_dir.h"
#include "worker_job.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;
using testing::run_porterly_process;
using testing::TempDir;
using testing::write_file;
using testing::write_job_request;

// A to-REAPER request whose output folder is the one given.
desktop::Request to_reaper(const fs::path& output) {
    return desktop::Request{desktop::Request::ToReaper{.source = "/p/Song.logicx", .output = output}};
}

TEST(CheckJobMode, PrintsTheStateOfAFinishedJobCompactly) {
    TempDir dir;
    // The folder's numeric name is the job id the check reports.
    fs::path job = dir / "1700000000000000001";
    write_job_request(job, to_reaper(dir / "out"));
    write_file(job / "reply.json", desktop::write_reply_json(desktop::Reply{desktop::Reply::Converted{
                                                                 dir / "out" / "session.rpp", R"({"notice":"n"})"}})
                                       .value());
    auto run = run_porterly_process({"--check-job", job.native()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(run.out.ends_with("}\n"));
    // The only newline is at the end, so the state is printed on one line.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
    auto state = core::parse_json(run.out).value();
    EXPECT_EQ(state["phase"], "finished");
    EXPECT_EQ(state["id"], "1700000000000000001");
    EXPECT_EQ(state["reply"]["kind"], "converted");
    // A converted reply can return, unlike a recovered one.
    EXPECT_EQ(state["can_return"], true);
    EXPECT_TRUE(state["view"].is_object());
}

TEST(CheckJobMode, InterruptedJobsAndTheRecoveryRecord) {
    TempDir dir;
    fs::path job = dir / "2";
    write_job_request(job, to_reaper(dir / "out"));
    // A trailing slash on the folder path is accepted.
    auto run = run_porterly_process({"--check-job", job.native() + "/"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto state = core::parse_json(run.out).value();
    // With a request but no reply.json, the job counts as interrupted, and there is no
    // publication.
    EXPECT_EQ(state["phase"], "interrupted");
    EXPECT_EQ(state["publication"], nullptr);
    EXPECT_EQ(state["issue"]["detail"],
              "Conversion stopped before its result could be confirmed. Any output still needs checking.");
    EXPECT_EQ(state["issue"]["recovery"],
              "Keep this attempt and any output. Automatic recovery is unavailable because its recovery record is "
              "missing. Check the output before retrying into a new folder.");

    write_file(job / "recovery.json",
               desktop::write_reply_json(desktop::Reply{desktop::Reply::Recovered{dir / "out", "Checked."}}).value());
    // Once recovery.json is present the job reads as finished, with the recovered reply.
    state = core::parse_json(run_porterly_process({"--check-job", job.native()}).out).value();
    EXPECT_EQ(state["phase"], "finished");
    EXPECT_EQ(state["reply"]["kind"], "recovered");
    EXPECT_EQ(state["can_return"], false);

    // A damaged reply is not passed over for the recovery.
    write_file(job / "reply.json", "{");
    run = run_porterly_process({"--check-job", job.native()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // This failure is compact JSON on the error stream, naming the damaged file.
    auto failure = core::parse_json(run.err).value();
    EXPECT_EQ(failure["detail"], "This saved record is damaged or incomplete");
    EXPECT_EQ(failure["item"], (job / "reply.json").native());
    EXPECT_EQ(failure["operation"], "check saved conversion");
}

TEST(CheckJobMode, UnusableJobFoldersExitWithStatusTwo) {
    TempDir dir;
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // Cases: no folder given, the root folder, a path ending in "..", and a name ending in the
    // byte 0xFF, which is not valid UTF-8. Each is answered with plain text.
    std::vector<Case> cases{
        {{"--check-job"}, "Missing saved-job directory\n"},
        {{"--check-job", "/"}, "Porterly cannot find where this job is saved. Your project is not changed\n"},
        {{"--check-job", (dir / "x" / "..").native()}, "Porterly could not tell which saved conversion you chose\n"},
        {{"--check-job", (dir / "12\xFF").native()}, "Porterly could not tell which saved conversion you chose\n"},
    };
    for (const Case& c : cases) {
        auto run = run_porterly_process(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    // A folder name that is no job id: the check's own failure, as compact JSON.
    auto run = run_porterly_process({"--check-job", (dir / "latest").native()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    auto failure = core::parse_json(run.err).value();
    EXPECT_EQ(failure["detail"],
              "Porterly could not tell which saved conversion you chose. Choose one from Jobs & recovery.");
    EXPECT_EQ(failure["status"], "REFUSED");
}

}  // namespace
}  // namespace porterly
