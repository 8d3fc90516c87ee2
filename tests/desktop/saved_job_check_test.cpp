/*
 * Checks check_saved_job_folder, which reads a saved job by its folder name. It reports the job as
 * Running while a lease is held, Finished when a reply exists, or Interrupted otherwise. An
 * interrupted job offers its publication only when publication.json names the dotted workspace
 * beside the output and the journal there names that same output. Mismatched or oversized records
 * refuse the check with RECOVERY_REQUIRED. The fixture writes a convert job; each test adds a
 * pointer, journal, reply or lease before calling the check.
 */
#include <gtest/gtest.h>

#include "core/publication/publication_journal.h"
#include "desktop/jobs/saved_job_check.h"
#include "job_fixtures.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// A saved job without a result whose publication workspace sits beside its output.
struct SavedCheckFixture : ::testing::Test {
    TempDir dir;
    // Every path is built from the canonical root, so the paths the check reports compare equal to
    // these.
    fs::path root = fs::canonical(dir.path());
    fs::path jobs_folder = root / "jobs";
    fs::path job = jobs_folder / "17";
    fs::path output = root / "Song copy";
    fs::path workspace = root / ".porterly-job-a1b2c3";

    void SetUp() override {
        // The workspace exists but holds no journal until write_journal is called.
        testing::make_job_folder(job, testing::convert_request(root / "Song.rpp", output));
        fs::create_directories(workspace);
    }

    void write_pointer(const fs::path& named_workspace, const fs::path& named_output) {
        write_file(job / "publication.json",
                   core::write_publication_pointer(core::PublicationPointer{named_workspace.native(), named_output.native()})
                       .value());
    }

    void write_journal(const fs::path& journal_output) {
        // Only the journal's output is set; that is the member the cases vary.
        core::Journal journal;
        journal.output = journal_output.native();
        write_file(workspace / "journal.json", core::journal_json(journal).value());
    }
};

TEST_F(SavedCheckFixture, RunningWhileALeaseIsHeldEvenWithAReply) {
    testing::write_reply(job / "reply.json", testing::converted_reply(output / "session.rpp"));
    // The lease is held for the rest of the test, so the check reports Running although a reply
    // exists.
    testing::LeaseHolder holder(job / "worker.lease");
    auto state = check_saved_job_folder(jobs_folder, "17").value();
    ASSERT_TRUE(std::holds_alternative<State::Running>(state.value));
    EXPECT_EQ(std::get<State::Running>(state.value).detail, running_job_detail);
}

TEST_F(SavedCheckFixture, FinishedWithTheReplyItsViewAndReturnability) {
    testing::write_reply(job / "reply.json", testing::converted_reply(output / "session.rpp"));
    auto state = check_saved_job_folder(jobs_folder, "17").value();
    ASSERT_TRUE(std::holds_alternative<State::Finished>(state.value));
    const auto& finished = std::get<State::Finished>(state.value);
    EXPECT_EQ(finished.reply, testing::converted_reply(output / "session.rpp"));
    EXPECT_FALSE(finished.can_return);  // a generic conversion has no return route
    EXPECT_TRUE(finished.view.is_object());

    // Rewriting the request as ToReaper, with the reply left in place, makes the job returnable.
    testing::make_job_folder(job, Request{Request::ToReaper{.source = root / "Song.logicx", .output = output}});
    EXPECT_TRUE(std::get<State::Finished>(check_saved_job_folder(jobs_folder, "17").value().value).can_return);
    Failure issue{"REFUSED", "convert", "x", "No", "Retry", ""};
    // A failed reply is not returnable, even with the ToReaper request.
    testing::write_reply(job / "reply.json", Reply{Reply::Failed{issue}});
    EXPECT_FALSE(std::get<State::Finished>(check_saved_job_folder(jobs_folder, "17").value().value).can_return);
}

TEST_F(SavedCheckFixture, InterruptedWithAVerifiedPublicationOnlyWhenEverythingMatches) {
    auto no_pointer = check_saved_job_folder(jobs_folder, "17").value();
    const auto& bare = std::get<State::Interrupted>(no_pointer.value);
    EXPECT_FALSE(bare.publication);
    EXPECT_EQ(bare.issue.recovery, unrecoverable_job_advice);
    EXPECT_EQ(bare.issue.detail, interrupted_job_detail);
    // With no pointer, the issue names the job folder itself.
    EXPECT_EQ(bare.issue.item, job.native());

    write_pointer(workspace, output);
    write_journal(output);
    auto verified = check_saved_job_folder(jobs_folder, "17").value();
    const auto& recoverable = std::get<State::Interrupted>(verified.value);
    EXPECT_EQ(recoverable.publication, workspace);
    EXPECT_EQ(recoverable.issue.recovery, recoverable_job_advice);

    struct Case {
        std::function<void()> arrange;
        std::string message;
    };
    std::string foreign = "Publication does not belong to this saved conversion";
    // The pointer is refused when it names another output, a workspace inside the jobs folder, or
    // a workspace name without the leading dot.
    std::vector<Case> cases{
        {[&] { write_pointer(workspace, root / "Other"); }, foreign},
        {[&] { write_pointer(root / "jobs" / ".porterly-job-a1b2c3", output); }, foreign},
        {[&] { write_pointer(root / "porterly-job-a1b2c3", output); }, foreign},
        {[&] { write_journal(root / "Other"); },
         "These saved records belong to a different conversion. Keep them as they are"},
        {[&] { write_file(workspace / "journal.json", std::string(2'097'153, ' ')); },
         "These saved records are larger than Porterly expects. Keep them as they are"},
    };
    for (const Case& c : cases) {
        // Each case restores a matching pointer and journal first, so every arrangement changes
        // one record only.
        write_pointer(workspace, output);
        write_journal(output);
        c.arrange();
        auto refused = check_saved_job_folder(jobs_folder, "17");
        ASSERT_FALSE(refused) << c.message;
        EXPECT_EQ(refused.error().status, "RECOVERY_REQUIRED");
        EXPECT_EQ(refused.error().detail, c.message);
    }
}

TEST_F(SavedCheckFixture, APointerBesideARequestWithoutOutputIsRefused) {
    // An Inspect request has no output for a publication to belong to.
    testing::make_job_folder(job, Request{Request::Inspect{.source = root / "Song.rpp"}});
    write_pointer(workspace, output);
    auto refused = check_saved_job_folder(jobs_folder, "17");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().detail, "This operation has no conversion output to recover");
    EXPECT_EQ(refused.error().operation, "check saved conversion");

    // A name that matches no saved job folder gets the choose-again message.
    EXPECT_EQ(check_saved_job_folder(jobs_folder, "x17").error().detail,
              "Porterly could not tell which saved conversion you chose. Choose one from Jobs & recovery.");
    // The failure becomes a recovery_required problem, with the detail as its message and an empty
    // detail.
    auto problem = failure_to_recovery_problem(refused.error());
    EXPECT_EQ(problem.code, core::ProblemCode::recovery_required);
    EXPECT_EQ(problem.message, "This operation has no conversion output to recover");
    EXPECT_EQ(problem.detail, "");
}

}  // namespace
}  // namespace porterly::desktop

namespace porterly::desktop {
namespace {

// A worker stopped while its commit's clean-up removed the working folder: the check still
// answers, and offers nothing to recover from.
TEST_F(SavedCheckFixture, AWorkspaceOrJournalAlreadyRemovedLeavesNothingToRecover) {
    // A pointer with no journal still gives Interrupted, with no publication and the unrecoverable
    // advice.
    write_pointer(workspace, output);
    auto journal_gone = check_saved_job_folder(jobs_folder, "17");
    ASSERT_TRUE(journal_gone.has_value()) << journal_gone.error().detail;
    const auto& without_journal = std::get<State::Interrupted>(journal_gone->value);
    EXPECT_FALSE(without_journal.publication);
    EXPECT_EQ(without_journal.issue.recovery, unrecoverable_job_advice);

    // Removing the whole workspace gives the same answer rather than an error.
    fs::remove_all(workspace);
    auto workspace_gone = check_saved_job_folder(jobs_folder, "17");
    ASSERT_TRUE(workspace_gone.has_value()) << workspace_gone.error().detail;
    EXPECT_FALSE(std::get<State::Interrupted>(workspace_gone->value).publication);
}

}  // namespace
}  // namespace porterly::desktop
