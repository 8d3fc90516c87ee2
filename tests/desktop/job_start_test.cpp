/*
 * Exercises start_conversion end to end against throwaway shell workers. Each test writes a worker
 * script, starts a job in a temporary jobs folder, and polls refresh_running_job until the child
 * is reaped before reading the FinishedJob. The fixture installs a diagnostic hook that records
 * each message and answers with ids "diag-1", "diag-2" and so on, so tests see both the text and
 * the id a job end carries. Other tests cover refusals that leave no job folder behind (busy slot,
 * an earlier run's lease, bad output locations, failing clock and request write) and the helpers
 * for job ids and output names.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop/jobs/job_start.h"
#include "desktop/jobs/saved_records.h"
#include "job_fixtures.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// A jobs folder, a source project and a free output beside it.
struct JobStartFixture : ::testing::Test {
    TempDir dir;
    fs::path jobs_folder = dir / "jobs";
    fs::path source = dir / "Song.rpp";
    fs::path output = dir / "Song copy";
    fs::path worker = dir / "worker.sh";
    Jobs jobs;
    std::vector<std::string> diagnostics;

    void SetUp() override {
        fs::create_directory(jobs_folder);
        // The source only needs to exist and be readable for the path checks; its content is a
        // minimal project text.
        write_file(source, "<REAPER_PROJECT\n>\n");
        auto guard = lock_jobs(jobs);
        // The returned id is built from the vector's size, so the first diagnostic after a clear()
        // is "diag-1". The looping test relies on this by clearing at the start of every pass.
        guard->diagnostic_hook = [this](const std::string& text) {
            diagnostics.push_back(text);
            return std::optional<std::string>("diag-" + std::to_string(diagnostics.size()));
        };
    }

    std::expected<std::string, HostFailure> start(const Request& request) {
        return start_conversion(jobs, jobs_folder, worker, request);
    }
    std::expected<std::string, HostFailure> start() { return start(testing::convert_request(source, output)); }

    // .value() throws when no job has finished, so this is called only after refresh_until_reaped
    // succeeds.
    FinishedJob finished() {
        auto guard = lock_jobs(jobs);
        return guard->finished.value();
    }
};

TEST_F(JobStartFixture, StartsTheWorkerWithItsJobFolderAndLogAndReapsItsResult) {
    // The stand-in writes its arguments to the log and a reply into the job folder.
    testing::write_worker_script(worker, R"(echo "args: $1 $2"; echo "oops" >&2
cat > "$2/reply.json" <<'REPLY'
{"kind":"converted","result":"/out/session.rpp","report":"{}"}
REPLY)");
    auto id = start();
    ASSERT_TRUE(id) << id.error().advice.what;
    // The id is the decimal clock value. 19 digits matches nanosecond-scale values such as
    // 1700000000000000042 used in JobIdsComeFromTheClock.
    EXPECT_EQ(id->size(), 19u);
    fs::path job = jobs_folder / *id;
    EXPECT_EQ(testing::read_file(job / "request.json"),
              write_request_json(testing::convert_request(source, output)).value());
    // No temporary ".part" copy of the request may remain beside the final file.
    EXPECT_FALSE(fs::exists(job / "request.json.part"));
    {
        auto guard = lock_jobs(jobs);
        // The worker may already have been reaped by the time the lock is taken, so either state
        // is accepted.
        ASSERT_TRUE(guard->running || guard->finished);
        // One start bumps the change counter exactly once from its initial value.
        EXPECT_EQ(guard->change_counter, 1u);
    }
    ASSERT_TRUE(testing::refresh_until_reaped(jobs));
    FinishedJob end = finished();
    EXPECT_EQ(end.id, *id);
    EXPECT_TRUE(std::holds_alternative<JobEnd::WithResult>(end.end.value));
    EXPECT_TRUE(diagnostics.empty());
    // The log collects both stdout and stderr, and the worker is invoked with "--worker" and the
    // job folder's full path.
    EXPECT_EQ(testing::read_file(job / "worker.log"), "args: --worker " + job.native() + "\noops\n");

    // A second refresh finds nothing running and changes nothing.
    auto guard = lock_jobs(jobs);
    // A refresh with nothing running must leave the counter untouched.
    std::uint64_t counter = guard->change_counter;
    refresh_running_job(guard);
    EXPECT_EQ(guard->change_counter, counter);
}

TEST_F(JobStartFixture, TellsAnInterruptedWorkerFromOneThatNeverStarted) {
    struct Case {
        std::string_view script;
        bool interrupted;
    };
    // A worker that ends before creating "ready" counts as never started, whether it exits with a
    // code or kills itself. Once "ready" exists, or a malformed reply is left, or the job folder
    // itself is removed, the end is Interrupted with one diagnostic.
    for (const Case& c : std::initializer_list<Case>{
             {"exit 3", false},
             {R"(kill -9 $$)", false},
             {R"(: > "$2/ready"; kill -9 $$)", true},
             {R"(echo "{" > "$2/reply.json")", true},
             {R"(rm -rf "$2")", true},
         }) {
        // Clearing restarts the hook's numbering, so every interrupted case expects "diag-1".
        diagnostics.clear();
        testing::write_worker_script(worker, c.script);
        ASSERT_TRUE(start()) << c.script;
        ASSERT_TRUE(testing::refresh_until_reaped(jobs)) << c.script;
        JobEnd end = finished().end;
        if (c.interrupted) {
            ASSERT_TRUE(std::holds_alternative<JobEnd::Interrupted>(end.value)) << c.script;
            EXPECT_EQ(std::get<JobEnd::Interrupted>(end.value).diagnostic_id, "diag-1");
            ASSERT_EQ(diagnostics.size(), 1u);
            EXPECT_TRUE(diagnostics[0].starts_with("worker ended (")) << diagnostics[0];
        } else {
            EXPECT_TRUE(std::holds_alternative<JobEnd::NeverStarted>(end.value)) << c.script;
            EXPECT_TRUE(diagnostics.empty()) << c.script;
        }
    }
    // Because each pass clears the vector, diagnostics[0] here is from the last case, where the
    // job folder was removed.
    EXPECT_NE(diagnostics[0].find("without a complete result: "), std::string::npos);
}

TEST_F(JobStartFixture, AKilledWorkerNamesItsSignalInTheDiagnostic) {
    // The script marks the worker ready and then sends itself SIGKILL, so the diagnostic must give
    // both the number 9 and the signal name.
    testing::write_worker_script(worker, R"(: > "$2/ready"; kill -9 $$)");
    ASSERT_TRUE(start());
    ASSERT_TRUE(testing::refresh_until_reaped(jobs));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_TRUE(diagnostics[0].starts_with("worker ended (signal: 9 (SIGKILL)) without a complete result: "))
        << diagnostics[0];
}

TEST_F(JobStartFixture, AWorkerThatCanNoLongerBeWaitedForIsNotLeftRunning) {
    // Someone else reaps the worker first; every later wait fails with ECHILD.
    testing::write_worker_script(worker, R"(: > "$2/ready"; printf '{"kind":"recovered","output":"/o","detail":"d"}' > "$2/reply.json")");
    ASSERT_TRUE(start());
    pid_t pid = 0;
    {
        auto guard = lock_jobs(jobs);
        pid = guard->running->child.pid;
    }
    int status = 0;
    // The test reaps the child itself, so the job's own wait then fails with ECHILD. The complete
    // reply on disk still decides the end as WithResult, and the job must not stay running.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    {
        auto guard = lock_jobs(jobs);
        refresh_running_job(guard);
        EXPECT_FALSE(guard->running);
    }
    EXPECT_TRUE(std::holds_alternative<JobEnd::WithResult>(finished().end.value));

    // Without a result it is interrupted, and the diagnostic says the status is unknown.
    testing::write_worker_script(worker, R"(: > "$2/ready")");
    ASSERT_TRUE(start());
    {
        auto guard = lock_jobs(jobs);
        pid = guard->running->child.pid;
    }
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    {
        auto guard = lock_jobs(jobs);
        refresh_running_job(guard);
        EXPECT_FALSE(guard->running);
    }
    EXPECT_TRUE(std::holds_alternative<JobEnd::Interrupted>(finished().end.value));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_TRUE(diagnostics[0].starts_with("worker ended (wait status unknown)")) << diagnostics[0];
}

TEST_F(JobStartFixture, ASecondStartWhileOneRunsIsRefused) {
    // The stand-in waits until the test lets it go.
    fs::path release = dir / "release";
    // The worker loops until the release file appears, which keeps the single running slot
    // occupied during the second start.
    testing::write_worker_script(worker, "while [ ! -e '" + release.native() + "' ]; do sleep 0.05; done");
    ASSERT_TRUE(start());
    // An Inspect request is refused too, showing that the refusal comes from the occupied slot and
    // not from the request kind.
    auto second = start(Request{Request::Inspect{.source = source}});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().item, "active conversion");
    EXPECT_EQ(second.error().advice.what, "A conversion is already running.");
    EXPECT_EQ(second.error().advice.safe, "Its output and your projects are untouched.");
    EXPECT_EQ(second.error().advice.next, "Wait for its result, then start the next one.");
    EXPECT_EQ(second.error().advice.category, ErrorCategory::conversion_not_started);
    EXPECT_EQ(second.error().operation, "start conversion");

    // Creating the file ends the worker's loop, so it exits and can be reaped.
    write_file(release, "");
    ASSERT_TRUE(testing::refresh_until_reaped(jobs));
    // Once reaped, the next start goes ahead.
    testing::write_worker_script(worker, "exit 0");
    EXPECT_TRUE(start(Request{Request::Inspect{.source = source}}));
    ASSERT_TRUE(testing::refresh_until_reaped(jobs));
}

TEST_F(JobStartFixture, AWorkerOfAnEarlierRunBlocksEveryStart) {
    testing::write_worker_script(worker, "exit 0");
    // A numeric job folder with no lease file is not treated as a running worker.
    fs::create_directory(jobs_folder / "5");  // no lease file: blocks nothing
    fs::create_directory(jobs_folder / "early");
    // The holder locks "early/worker.lease" from another process, as a worker left from an earlier
    // run would. Its folder name appears in the refusal.
    testing::LeaseHolder holder(jobs_folder / "early" / "worker.lease");
    auto refused = start(Request{Request::Inspect{.source = source}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().advice.what,
              (jobs_folder / "early").native() +
                  ": A conversion is still running from before Porterly closed. Check its status in Jobs & recovery "
                  "and wait for it to finish before starting another conversion.");
    EXPECT_EQ(refused.error().advice.safe, "Nothing was started and your files are untouched.");
    EXPECT_EQ(refused.error().advice.category, ErrorCategory::conversion_not_started);
    // Only the two folders made above remain, so the refused start created no job folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(jobs_folder), fs::directory_iterator()), 2);
}

TEST_F(JobStartFixture, OutputLocationsAreCheckedBeforeAnythingIsWritten) {
    testing::write_worker_script(worker, "exit 0");
    fs::create_directories(dir / "full" );
    write_file(dir / "full" / ".hidden", "");
    fs::create_directory(dir / "empty");
    // "linked" is a symlink to the temp dir, and "Song.logicx" is a directory used as a project
    // path so that an output can be placed inside it.
    fs::create_directory_symlink(dir.path(), dir / "linked");
    fs::create_directory(dir / "Song.logicx");
    // Messages from the later checks name canonical paths, so expectations use the resolved temp
    // dir. The link and missing-folder messages keep the path as given.
    fs::path real = fs::canonical(dir.path());
    struct Case {
        fs::path output;
        std::string what;
        fs::path project = {};
    };
    // Each case names an output path and its expected message. The jobs-folder case is reached
    // through the link, which shows that containment is judged on the resolved path. The last two
    // cases use their own project paths.
    std::vector<Case> cases{
        {"/", "The output location / has no folder name."},
        {"copy", "The output location copy has no parent folder."},
        {dir / "missing" / "copy", "The output folder " + (dir / "missing").native() + " does not exist or cannot be read."},
        {dir / "linked" / "copy", "The output folder " + (dir / "linked").native() +
                                      " is a link, so Porterly cannot tell where the copy would be written."},
        {dir / "full", "The output location " + (real / "full").native() + " already exists and is not empty."},
        {dir / "empty", "This destination already exists: " + (real / "empty").native() + "."},
        {dir / "linked" / "jobs" / "copy", "The output location " + (real / "jobs" / "copy").native() +
                                         " is inside Porterly's own saved-jobs folder."},
        {dir / "Song.logicx" / "copy",
         "The output location " + (real / "Song.logicx" / "copy").native() + " is inside the project being converted (" +
             (real / "Song.logicx").native() + ").",
         dir / "Song.logicx"},
        {dir / "copy", "The project " + (dir / "gone.rpp").native() + " does not exist or cannot be read.",
         dir / "gone.rpp"},
    };
    for (const Case& c : cases) {
        // An empty project field falls back to the fixture's source; only the last two cases set
        // one.
        fs::path project = c.project.empty() ? source : c.project;
        auto refused = start(testing::convert_request(project, c.output));
        ASSERT_FALSE(refused) << c.output;
        EXPECT_EQ(refused.error().advice.what, c.what);
        EXPECT_EQ(refused.error().item, "output location");
        EXPECT_EQ(refused.error().operation, "check conversion paths");
        EXPECT_EQ(refused.error().advice.category, ErrorCategory::output_location);
        EXPECT_EQ(refused.error().advice.safe, "Your projects and any existing folders are untouched.");
    }
    // None of the refused starts wrote anything into the jobs folder.
    EXPECT_TRUE(fs::is_empty(jobs_folder));

    // A return checks the handoff before the edited project.
    auto return_request = Request{Request::ToLogic{.handoff = dir / "no-handoff", .edited = dir / "no-edit.rpp",
                                                   .output = dir / "back"}};
    // Both the handoff and the edited project are missing, and the message names the handoff, so
    // it is checked first.
    EXPECT_EQ(start(return_request).error().advice.what,
              "The project " + (dir / "no-handoff").native() + " does not exist or cannot be read.");
}

TEST_F(JobStartFixture, AFailedStartLeavesNoJobFolder) {
    // The request cannot be written (a path that is not UTF-8), then the worker cannot be started.
    testing::write_worker_script(worker, "exit 0");
    // The byte \xFF is not valid UTF-8, so writing the request fails and the start is refused with
    // the serializer's detail.
    fs::path odd = dir / "copy\xFF";
    auto unwritable = start(testing::convert_request(source, odd));
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().operation, "prepare conversion folder");
    EXPECT_EQ(unwritable.error().advice.what, "Porterly could not prepare a folder to hold this conversion.");
    EXPECT_EQ(unwritable.error().advice.next, "Make sure your computer's disk is not full, then convert again.");
    EXPECT_EQ(unwritable.error().detail, "path contains invalid UTF-8 characters");

    // Pointing at a worker path that does not exist makes spawning fail after the earlier checks
    // pass.
    worker = dir / "no-such-worker";
    auto unstarted = start();
    ASSERT_FALSE(unstarted);
    EXPECT_EQ(unstarted.error().item, "conversion worker");
    EXPECT_EQ(unstarted.error().advice.what, "Porterly could not start the conversion.");
    // Neither failed start leaves a job folder or a running job behind.
    EXPECT_TRUE(fs::is_empty(jobs_folder));
    auto guard = lock_jobs(jobs);
    EXPECT_FALSE(guard->running);
}

TEST_F(JobStartFixture, JobIdsComeFromTheClock) {
    testing::write_worker_script(worker, "exit 0");
    {
        auto guard = lock_jobs(jobs);
        // replacement_clock overrides the id source, and its error text is passed through as the
        // refusal's detail.
        guard->replacement_clock = []() -> std::expected<unsigned __int128, std::string> {
            return std::unexpected("clock unplugged");
        };
    }
    auto refused = start();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().item, "conversion id");
    EXPECT_EQ(refused.error().advice.what, "Porterly could not set up this conversion.");
    EXPECT_EQ(refused.error().detail, "clock unplugged");

    {
        auto guard = lock_jobs(jobs);
        guard->replacement_clock = []() -> std::expected<unsigned __int128, std::string> {
            // 1,700,000,000 × 1,000,000,000 + 42 = 1700000000000000042, which is the id text start
            // returns.
            return static_cast<unsigned __int128>(1'700'000'000) * 1'000'000'000u + 42;
        };
    }
    EXPECT_EQ(start().value(), "1700000000000000042");
    ASSERT_TRUE(testing::refresh_until_reaped(jobs));
    // The same id again: the folder exists, so nothing is started.
    auto again = start(testing::convert_request(source, dir / "other"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().operation, "prepare conversion folder");
    // The all-ones 128-bit value is 2^128 − 1, printed in full as 39 digits.
    EXPECT_EQ(job_id_text(~static_cast<unsigned __int128>(0)), "340282366920938463463374607431768211455");
}

TEST(JobIds, ResolvedOnlyWhenAllDigitsAndNotALink) {
    TempDir dir;
    fs::create_directory(dir / "123");
    fs::create_directory_symlink(dir / "123", dir / "456");
    // Only a plain directory whose name is entirely digits resolves.
    EXPECT_EQ(resolve_job_id(dir.path(), "123").value(), dir / "123");
    // The empty string, a letter, a minus sign and a trailing space are each refused, with the
    // same detail and the jobs folder as item.
    for (std::string_view id : {"", "12a", "-12", "12 "}) {
        auto refused = resolve_job_id(dir.path(), id);
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error().detail,
                  "Porterly could not tell which saved conversion you chose. Choose one from Jobs & recovery.");
        EXPECT_EQ(refused.error().item, dir.path().native());
    }
    // "456" is all digits but is a symlink, so it gets its own refusal.
    EXPECT_EQ(resolve_job_id(dir.path(), "456").error().detail, "Saved job is a linked folder; restore the original folder.");
    // An all-digit name with no folder behind it is refused as not found.
    EXPECT_EQ(resolve_job_id(dir.path(), "789").error().detail, "A file or folder that Porterly needs could not be found");
}

TEST(OutputNames, FirstFreeNumberedNameAndWritableFolders) {
    TempDir dir;
    fs::create_directory(dir / "Mix");
    fs::create_directory(dir / "Mix 2");
    // "Mix" and "Mix 2" are taken, so the first free name is "Mix 3"; a free base name comes back
    // unchanged.
    EXPECT_EQ(unique_output_name(dir.path(), "Mix"), dir / "Mix 3");
    EXPECT_EQ(unique_output_name(dir.path(), "Other"), dir / "Other");
    EXPECT_TRUE(can_write_in_folder(dir.path()));
    EXPECT_FALSE(can_write_in_folder(dir / "missing"));
    // can_write_in_folder leaves nothing behind: "Mix" stays empty and the dir still holds exactly
    // its two folders.
    EXPECT_TRUE(fs::is_empty(dir / "Mix"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace porterly::desktop
