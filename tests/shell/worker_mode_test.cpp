/*
 * Runs the built executable in worker mode against a job folder and checks what it leaves behind:
 * the exit status, the error text, the reply.json it writes and which side files exist. Jobs gives
 * each test a temporary jobs folder with one job folder in it, writes the request there and reads
 * the reply back. hold_lease lets a test occupy the job's worker.lease or the jobs folder's
 * conversion.lease before the worker starts. Two outcomes appear: status 2 with a message when no
 * result can be recorded, and status 0 with a recorded Failed reply when the job itself is
 * refused.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "core/text/json.h"
#include "desktop/worker/project_review.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "core/files/bounded_read.h"
#include "platform/file_lock.h"
#include "support/temp_dir.h"
#include "worker_job.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;
using desktop::Request;

// Another process's hold on a lease: this test process's own open, locked file.
platform::FileDescriptor hold_lease(const fs::path& path) {
    auto fd = platform::create_lock_file(path);
    EXPECT_TRUE(fd) << path;
    platform::FileDescriptor lease(fd.value_or(-1));
    // The lock is taken without waiting, and it is held for as long as the returned descriptor
    // lives, so callers keep it in a local until the worker has run.
    EXPECT_TRUE(platform::lock_exclusive_now(lease.get()));
    return lease;
}

// A jobs folder with one job folder in it.
struct Jobs {
    testing::TempDir dir;
    // The job folder sits directly inside the temp folder, so the jobs folder where the worker
    // looks for conversion.lease and progress.json is dir itself.
    fs::path job = dir / "1700000000000000000";
    Jobs() { fs::create_directory(job); }

    void write_request(const Request& request) const { testing::write_job_request(job, request); }
    std::expected<desktop::Reply, std::string> reply() const {
        return desktop::parse_reply(testing::read_file(job / "reply.json"));
    }
    // When the reply is unreadable or is not a Failed reply, this records a test failure instead
    // of aborting. It then returns a default Failure, so the caller's field checks fail too rather
    // than crashing.
    desktop::Failure failure() const {
        auto answer = reply();
        EXPECT_TRUE(answer) << answer.error();
        if (!answer) return {};
        auto* failed = std::get_if<desktop::Reply::Failed>(&answer->value);
        EXPECT_NE(failed, nullptr) << desktop::reply_kind_name(*answer);
        return failed ? failed->issue : desktop::Failure{};
    }
};

TEST(WorkerMode, WithoutAJobFolderNothingRuns) {
    testing::PorterlyProcess process({"--worker"});
    auto run = process.wait();
    // With no job folder argument, the worker stops with status 2 before touching anything.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "Missing worker job directory\n");
}

TEST(WorkerMode, AJobWithAnActiveWorkerIsLeftAlone) {
    Jobs jobs;
    jobs.write_request(Request{Request::RecoverSaved{.saved = "1"}});
    // This is held until the end of the test, so the worker finds worker.lease already locked.
    platform::FileDescriptor held = hold_lease(jobs.job / "worker.lease");
    auto run = testing::run_worker(jobs.job);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "Could not record job result: This saved job already has an active worker\n");
    // The sorted listing shows that the worker added nothing beside the request and the existing
    // lease: no reply, no ready marker and no temporary file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(jobs.job)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"request.json", "worker.lease"}));
    // The worker also stops before it takes the shared conversion slot in the jobs folder.
    EXPECT_FALSE(fs::exists(jobs.dir / "conversion.lease"));

    // A job folder that does not exist cannot be claimed either.
    auto missing = testing::run_worker(jobs.dir / "missing");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "Could not record job result: No such file or directory (os error 2)\n");
}

TEST(WorkerMode, AHeldConversionSlotIsTheJobsRecordedFailure) {
    Jobs jobs;
    jobs.write_request(Request{Request::RecoverSaved{.saved = "1"}});
    // Unlike a held worker lease, a busy conversion slot still counts as a recorded result: the
    // worker exits 0 and writes a Failed reply.
    platform::FileDescriptor slot = hold_lease(jobs.dir / "conversion.lease");
    auto run = testing::run_worker(jobs.job);
    EXPECT_EQ(run.status, 0) << run.err;
    desktop::Failure failure = jobs.failure();
    EXPECT_EQ(failure.status, "REFUSED");
    EXPECT_EQ(failure.operation, "start conversion");
    EXPECT_EQ(failure.item, jobs.job.native());
    EXPECT_EQ(failure.detail, "Another conversion is already running");
    EXPECT_EQ(failure.recovery,
              "Check the earlier job in Jobs & recovery. Wait for it to finish, then retry with a fresh output.");
    // A refusal at this step leaves no ready marker, no cause file and no temporary reply.
    EXPECT_FALSE(fs::exists(jobs.job / "ready"));
    EXPECT_FALSE(fs::exists(jobs.job / "failure-cause.txt"));
    EXPECT_FALSE(fs::exists(jobs.job / "reply.next"));
}

TEST(WorkerMode, TheRequestIsReadWithinItsCapAndMustParse) {
    // Padded with blanks to exactly the cap, a good request is read; one byte more is refused.
    std::string request = desktop::write_request_json(Request{Request::RecoverSaved{.saved = "1"}}).value();
    struct Case {
        std::string text;
        std::string detail;
    };
    // Example: a request of n bytes padded with 65,536 − n blanks is exactly 65,536 bytes and is
    // parsed. With 65,537 − n blanks it is one byte over and is refused. The last case is valid
    // JSON holding only the kind.
    const Case cases[] = {
        // Read and run: the saved job "1" does not exist.
        {request + std::string(65'536 - request.size(), ' '), "A file or folder that Porterly needs could not be found"},
        {request + std::string(65'537 - request.size(), ' '), "Request exceeds size limit"},
        {"{\"kind\":\"recover_saved\"}", "The request for this job is damaged or incomplete"},
    };
    for (const Case& c : cases) {
        Jobs jobs;
        testing::write_file(jobs.job / "request.json", c.text);
        auto run = testing::run_worker(jobs.job);
        // Every case ends with status 0 and a recorded failure, even an oversized or damaged
        // request.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(jobs.failure().detail, c.detail);
        // The ready marker holds the same text in every case, and its temporary ready.next is gone
        // by the time the worker exits.
        EXPECT_EQ(testing::read_file(jobs.job / "ready"), "signal-handler-installed");
        EXPECT_FALSE(fs::exists(jobs.job / "ready.next"));
    }
}

TEST(WorkerMode, AProblemWithADetailLeavesItsCauseBesideTheReply) {
    Jobs jobs;
    jobs.write_request(Request{Request::Convert{.from = "reaper", .to = "reaper", .source = "/a/song.rpp",
                                                .output = "/a/copy", .revision = "r", .edition = "Full"}});
    auto run = testing::run_worker(jobs.job);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(jobs.failure().operation, "check edition");
    // The failure's own detail stays short; the longer cause is written to its own file beside
    // reply.json.
    EXPECT_EQ(testing::read_file(jobs.job / "failure-cause.txt"), "edition \"Full\" is not listed for reaper");
    // The file form: two-space indentation, "kind" first, no newline at the end.
    std::string text = testing::read_file(jobs.job / "reply.json");
    EXPECT_TRUE(text.starts_with("{\n  \"kind\": \"failed\",\n  \"issue\": {\n    \"status\": \"REFUSED\",")) << text;
    EXPECT_TRUE(text.ends_with("}"));
    // The job is refused at the edition check, before any progress.json appears in the jobs
    // folder.
    EXPECT_FALSE(fs::exists(jobs.dir / "progress.json"));
}

TEST(WorkerMode, AnInspectOfARelativePathIsRefusedWithoutProgress) {
    Jobs jobs;
    jobs.write_request(Request{Request::Inspect{.source = "song.rpp", .from = "reaper"}});
    auto run = testing::run_worker(jobs.job);
    EXPECT_EQ(run.status, 0) << run.err;
    desktop::Failure failure = jobs.failure();
    EXPECT_EQ(failure.operation, "check selected locations");
    EXPECT_EQ(failure.item, "song.rpp");
    // A relative source is refused before any work starts. It leaves no progress file and, unlike
    // the edition refusal, no cause file.
    EXPECT_FALSE(fs::exists(jobs.job / "progress.json"));
    EXPECT_FALSE(fs::exists(jobs.job / "failure-cause.txt"));
}

TEST(WorkerMode, AnInspectReviewsAREAPERProjectWithoutChangingIt) {
    Jobs jobs;
    fs::path source = testing::samples_dir() / "rpp" / "perlence-rpp__vst.RPP";
    std::string before = testing::read_file(source);
    jobs.write_request(Request{Request::Inspect{.source = source, .from = "reaper"}});
    auto run = testing::run_worker(jobs.job);
    EXPECT_EQ(run.status, 0) << run.err;
    auto reply = jobs.reply();
    ASSERT_TRUE(reply) << reply.error();
    auto* inventory = std::get_if<desktop::Reply::Inventory>(&reply->value);
    ASSERT_NE(inventory, nullptr) << testing::read_file(jobs.job / "reply.json");
    // The revision is compared with one computed from the text read before the run. Together with
    // the unchanged-content check below, this shows the review only reads the project.
    EXPECT_EQ(inventory->revision, desktop::revision_of_document(before));
    // The sample rate and track count are properties of this sample project.
    EXPECT_EQ(inventory->sample_rate, 48'000u);
    EXPECT_EQ(inventory->tracks, 10u);
    EXPECT_TRUE(inventory->processing_advisory.starts_with("Instruments, mixer settings, routing and processing"));
    EXPECT_EQ(testing::read_file(source), before);
    EXPECT_FALSE(fs::exists(jobs.job / "progress.json"));
}

TEST(WorkerMode, AReplyThatCannotBeWrittenEndsWithStatusTwo) {
    Jobs jobs;
    jobs.write_request(Request{Request::RecoverSaved{.saved = "1"}});
    // A folder that is not empty stands where the reply's temporary file must go.
    fs::create_directories(jobs.job / "reply.next" / "inside");
    auto run = testing::run_worker(jobs.job);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "Could not record job result: File exists (os error 17)\n");
    EXPECT_FALSE(fs::exists(jobs.job / "reply.json"));
}

}  // namespace
}  // namespace porterly
