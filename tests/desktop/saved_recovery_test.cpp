/*
 * Tests the recovery of a saved conversion whose worker died partway through publishing. The
 * fixture makes job 17 with a convert request, then runs the publication in a child process that a
 * fault plan ends at a chosen call. That leaves a hidden workspace and a publication pointer in
 * job 17. Recovery then runs as worker job 18 and either verifies and keeps a committed copy, or
 * removes an uncommitted stage. The tests check the reply, the files on disk, the recovery record
 * written into job 17, the order in which it is made durable, and which jobs are refused.
 */
#include <gtest/gtest.h>

#include "core/publication/publication.h"
#include "core/publication_fixtures.h"
#include "core/publication/publication_workspace.h"
#include "desktop/jobs/saved_job_check.h"
#include "desktop/jobs/saved_recovery.h"
#include "desktop/jobs/saved_records.h"
#include "job_fixtures.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A saved conversion whose worker died while publishing, and the folder of the worker that
// recovers it.
struct SavedRecoveryFixture : ::testing::Test {
    TempDir dir;
    // The temporary folder is made canonical so that paths built here compare equal to the
    // resolved paths that recovery reports.
    fs::path root = fs::canonical(dir.path());
    fs::path jobs_folder = root / "jobs";
    fs::path saved = jobs_folder / "17";
    fs::path worker_job = jobs_folder / "18";
    fs::path output = root / "Song copy";

    void SetUp() override {
        // Job 17 holds the request whose output is "Song copy" beside the sources. Job 18 stays an
        // empty folder that acts as the recovering worker.
        testing::make_job_folder(saved, testing::convert_request(root / "Song.rpp", output));
        fs::create_directories(worker_job);
    }

    // Publishes the sample payload in a child that the plan ends at its call.
    void crash_publication(const std::string& call, platform::FaultAction action) {
        core::Payload payload = testing::sample_payload(root / "sources");
        // The fault fires on the first call named by call whose path ends in "/payload".
        // exit_after ends the child once the call is done, and exit_before ends it before the call
        // runs.
        int status = testing::run_with_fault({.call = call, .path_end = "/payload", .nth = 1, .action = action, .error = EIO}, [&] {
            // The observer writes job 17's publication.json. If it cannot be installed, the child
            // exits with 1, and the status check below then fails the test.
            if (!core::install_publication_observer(saved / "publication.json")) ::_exit(1);
            (void)core::publish_without_check(output, payload);
        });
        ASSERT_EQ(status, platform::fault_exit_status);
        // Exactly one hidden workspace must be left behind, or the later recovery would not have a
        // single clear stage to act on.
        ASSERT_EQ(testing::hidden_workspaces(root).size(), 1u);
    }

    core::Result<Reply> recover_saved(std::string id = "17") {
        // The request names the saved job only by id. The worker folder is passed separately as
        // the place the recovery runs from.
        return run_recovery_request(Request{Request::RecoverSaved{std::move(id)}}, worker_job);
    }
};

TEST_F(SavedRecoveryFixture, ACommittedCopyIsVerifiedKeptAndRecordedInTheSavedJob) {
    // The child is stopped after the exclusive rename, so the output is already in place when
    // recovery starts.
    crash_publication("rename_exclusive", platform::FaultAction::exit_after);
    auto reply = recover_saved();
    ASSERT_TRUE(reply) << reply.error().message;
    const auto& recovered = std::get<Reply::Recovered>(reply->value);
    EXPECT_EQ(recovered.output, output);
    EXPECT_EQ(recovered.detail, "The finished output was checked and is complete. Do not convert again or replace it");
    // The verified copy stays unchanged, and its workspace is removed.
    EXPECT_EQ(testing::read_tree(output), testing::sample_tree());
    EXPECT_TRUE(testing::hidden_workspaces(root).empty());

    // The reply is stored as recovery.json in the saved job. The temporary recovery.next is gone,
    // and no reply.json is written, so the result reader falls back to the recovery record.
    EXPECT_EQ(read_job_reply(saved / "recovery.json").value(), *reply);
    EXPECT_FALSE(fs::exists(saved / "recovery.next"));
    EXPECT_FALSE(fs::exists(saved / "reply.json"));
    // From now on, checking the saved job reports it as Finished with this same reply.
    auto state = check_saved_job_folder(jobs_folder, "17").value();
    ASSERT_TRUE(std::holds_alternative<State::Finished>(state.value));
    EXPECT_EQ(std::get<State::Finished>(state.value).reply, *reply);

    // Once finished, a second recovery is refused.
    auto again = recover_saved();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "This job is running, finished, or has no verified publication to recover");
    EXPECT_EQ(again.error().item, "17");
    EXPECT_EQ(again.error().code, core::ProblemCode::refused);
}

TEST_F(SavedRecoveryFixture, AnUncommittedStageIsRemovedAndNothingIsPublished) {
    // The child is stopped before the rename, so nothing has been published yet.
    crash_publication("rename_exclusive", platform::FaultAction::exit_before);
    // A stale temporary record from an earlier attempt is replaced.
    testing::write_file(saved / "recovery.next", "stale");
    // A probe a crash left beside the output goes with the recovery; another folder stays.
    const fs::path probe = root / ".porterly-publication-probe-Ab12Cd";
    fs::create_directories(probe / "source");
    fs::create_directories(probe / "target");
    fs::create_directories(root / ".porterly-publication-probe-kept" / "photos");
    auto reply = recover_saved();
    ASSERT_TRUE(reply) << reply.error().message;
    // The reply is still Recovered and names the intended output, but no output folder exists.
    EXPECT_EQ(std::get<Reply::Recovered>(reply->value).output, output);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(testing::hidden_workspaces(root).empty());
    EXPECT_FALSE(fs::exists(probe));
    EXPECT_TRUE(fs::exists(root / ".porterly-publication-probe-kept" / "photos"));
    // The stale recovery.next was overwritten, then renamed into recovery.json.
    EXPECT_EQ(read_job_reply(saved / "recovery.json").value(), *reply);
    EXPECT_FALSE(fs::exists(saved / "recovery.next"));
}

// recovery.next is synced before it is renamed into recovery.json. So a crash never leaves a
// recovery.json in place that has not been flushed.
TEST_F(SavedRecoveryFixture, TheRecoveryRecordIsSynchronisedBeforeItIsRenamedIntoPlace) {
    crash_publication("rename_exclusive", platform::FaultAction::exit_after);
    // The recovery itself syncs nothing; the first flush is that of "recovery.next". A crash just
    // before it must find no "recovery.json" in place.
    int status = testing::run_with_fault(
        {.call = "full_sync", .path_end = "", .nth = 1, .action = platform::FaultAction::exit_before, .error = EIO},
        [&] { (void)recover_saved(); });
    EXPECT_EQ(status, platform::fault_exit_status);
    // The record was written to its temporary name, but it was never renamed into place.
    EXPECT_TRUE(fs::exists(saved / "recovery.next"));
    EXPECT_FALSE(fs::exists(saved / "recovery.json"));
}

// A Recover request takes the workspace path itself. It does the same checking, but it records
// nothing in any saved job.
TEST_F(SavedRecoveryFixture, RecoverNamesTheWorkspaceDirectlyAndWritesNothing) {
    crash_publication("rename_exclusive", platform::FaultAction::exit_after);
    fs::path workspace = testing::hidden_workspaces(root).front();
    auto reply = run_recovery_request(Request{Request::Recover{workspace}}, worker_job);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(std::get<Reply::Recovered>(reply->value).detail,
              "The finished output was checked and is complete. Do not convert again or replace it");
    EXPECT_FALSE(fs::exists(saved / "recovery.json"));

    // A workspace that is gone is the recovery's own problem, passed on unchanged.
    auto gone = run_recovery_request(Request{Request::Recover{workspace}}, worker_job);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, core::ProblemCode::recovery_required);
}

// A saved job without a publication pointer, a job id that cannot be checked, a job whose worker
// holds the lease, and a worker folder with no jobs folder above it are all refused.
TEST_F(SavedRecoveryFixture, JobsThatCannotBeRecoveredAreRefused) {
    // Interrupted without a publication pointer.
    auto bare = recover_saved();
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message, "This job is running, finished, or has no verified publication to recover");
    EXPECT_EQ(bare.error().advice,
              "Check its status. Wait for an active worker, or keep unknown output for review; do not replay the "
              "conversion.");

    // A check that fails becomes a problem that asks for recovery.
    auto unknown = recover_saved("x17");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().code, core::ProblemCode::recovery_required);
    EXPECT_EQ(unknown.error().operation, "check saved conversion");
    EXPECT_EQ(unknown.error().message,
              "Porterly could not tell which saved conversion you chose. Choose one from Jobs & recovery.");

    {
        // While the lease is held, the job counts as running and gets the same refusal.
        testing::LeaseHolder holder(saved / "worker.lease");
        EXPECT_EQ(recover_saved().error().message,
                  "This job is running, finished, or has no verified publication to recover");
    }

    // With "/" as the worker folder, there is no place to look for saved jobs. The error comes
    // from the recovery step itself, not from the check.
    auto rootless = run_recovery_request(Request{Request::RecoverSaved{"17"}}, "/");
    ASSERT_FALSE(rootless);
    EXPECT_EQ(rootless.error().message, "Porterly cannot find where this job is saved. Your project is not changed");
    EXPECT_EQ(rootless.error().operation, "recover saved conversion");
}

}  // namespace
}  // namespace porterly::desktop
