/*
 * Drives the host's asynchronous commands through HostFixture, whose call returns whether a
 * command was accepted together with its JSON answer. The fixture's windows object stands in for
 * dialogs, recording each pick and confirmation and answering with values the test sets
 * beforehand. The tests cover saved-job checks, path picking, clearing finished jobs and preparing
 * returns. They include refusals for a blocked data folder, a damaged request and a running
 * worker, and a full return of a finished handoff. FinishedJobs lays out job folders whose request
 * and converted reply mark them as finished. Route listing and the catalog view are checked last.
 */
#include <gtest/gtest.h>

#include "desktop/host/host_fixture.h"
#include "desktop/job_fixtures.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::HostFixture;

TEST(AsyncCommands, CheckSavedJob) {
    HostFixture fixture;
    // A missing argument is refused with a plain message string rather than a status object.
    auto missing = fixture.call("check_saved_job");
    EXPECT_EQ(missing.value, "command check_saved_job missing required key id");
    // An id that is not all digits is refused with a status object.
    auto bad = fixture.call("check_saved_job", {{"id", "12a"}});
    EXPECT_FALSE(bad.accepted);
    EXPECT_TRUE(bad.value.contains("status"));

    // The jobs folder cannot be made: a refusal naming the saved conversion.
    HostFixture blocked_fixture;
    // A file at the data path makes the jobs folder impossible to create.
    testing::write_file(blocked_fixture.data, "a file where the data folder should be");
    auto blocked = blocked_fixture.call("check_saved_job", {{"id", "123"}});
    EXPECT_EQ(blocked.value["status"], "REFUSED");
    EXPECT_EQ(blocked.value["item"], "Saved conversion 123");
    // The same blocked folder makes prepare_return report FAILED rather than REFUSED.
    auto draft = blocked_fixture.call("prepare_return", {{"id", "123"}});
    EXPECT_EQ(draft.value["status"], "FAILED");
}

TEST(AsyncCommands, PickPathChoosesTheDialogAndItsFilter) {
    HostFixture fixture;
    fixture.windows.next_pick = std::optional<std::string>("/music/a.rpp");
    // In folder mode the route id is not looked up, and the audio flag is recorded as false.
    EXPECT_EQ(fixture.call("pick_path", {{"folder", true}, {"audio", true}, {"routeId", "no-such-route"}}).value,
              "/music/a.rpp");
    ASSERT_EQ(fixture.windows.picks.size(), 1u);
    EXPECT_TRUE(fixture.windows.picks[0].folder);
    EXPECT_FALSE(fixture.windows.picks[0].audio);

    // An empty choice means the dialog was cancelled, and the answer is null.
    fixture.windows.next_pick = std::optional<std::string>();
    // An audio flag given as null is taken as false, so the project filter is used.
    EXPECT_EQ(fixture.call("pick_path", {{"folder", false}, {"audio", nullptr}}).value, nullptr);
    const PathChoice& project = fixture.windows.picks[1];
    EXPECT_FALSE(project.folder || project.audio);
    // The project filter includes the REAPER extension.
    EXPECT_NE(std::ranges::find(project.project_extensions, "rpp"), project.project_extensions.end());

    auto unknown = fixture.call("pick_path", {{"folder", false}, {"routeId", "no-such-route"}});
    EXPECT_EQ(unknown.value["kind"], "version-mismatch");
    // An unknown route is refused before any dialog is shown, so the pick count stays at 2.
    EXPECT_EQ(fixture.windows.picks.size(), 2u);  // no dialog

    // A dialog error becomes an input-not-accepted advised error, and the audio pick was still
    // attempted.
    fixture.windows.next_pick = std::unexpected("the chooser crashed");
    auto failed = fixture.call("pick_path", {{"folder", false}, {"audio", true}});
    EXPECT_EQ(failed.value["kind"], "input-not-accepted");
    EXPECT_TRUE(fixture.windows.picks.back().audio);
    // A wrong argument type gives a message naming the argument, the command and the expected
    // type.
    EXPECT_EQ(fixture.call("pick_path", {{"folder", "yes"}}).value,
              "invalid args `folder` for command `pick_path`: invalid type: a string, expected a boolean");
}

struct FinishedJobs : HostFixture {
    // Job folders live under the data folder's "jobs".
    fs::path jobs = data / "jobs";

    // The reply names a project under "gone", which is never created, so the job is finished but
    // has no output on disk.
    fs::path finished(const std::string& id) {
        fs::path job = jobs / id;
        testing::make_job_folder(job, testing::convert_request("/s.rpp", dir / "gone"));
        testing::write_reply(job / "reply.json", testing::converted_reply(dir / "gone" / "s.rpp"));
        return job;
    }
};

TEST(AsyncCommands, ClearFinishedJobsAsksFirst) {
    FinishedJobs fixture;
    // With no finished jobs, nothing is asked and zero is returned.
    EXPECT_EQ(fixture.call("clear_finished_jobs").value, 0u);
    EXPECT_TRUE(fixture.windows.confirmations.empty());

    fixture.finished("1000000000000000001");
    // Declining the confirmation clears nothing.
    fixture.windows.confirm_answer = false;
    EXPECT_EQ(fixture.call("clear_finished_jobs").value, 0u);
    ASSERT_EQ(fixture.windows.confirmations.size(), 1u);
    // The confirmation is a title and a message joined by "|", and the message uses the singular
    // for one job.
    EXPECT_TRUE(fixture.windows.confirmations[0].starts_with("Clear finished jobs?|Clear 1 finished job? "));

    fixture.finished("1000000000000000002");
    // A leftover ".clearing-" folder is removed along with the finished jobs.
    fs::create_directories(fixture.jobs / ".clearing-123");
    // A job with a request but no reply is not finished and must survive the clear.
    testing::make_job_folder(fixture.jobs / "1000000000000000003", testing::convert_request("/s.rpp", "/o"));
    fixture.windows.confirm_answer = true;
    // Two finished jobs are cleared once the user agrees, and the plural wording is used.
    EXPECT_EQ(fixture.call("clear_finished_jobs").value, 2u);
    EXPECT_TRUE(fixture.windows.confirmations[1].starts_with("Clear finished jobs?|Clear 2 finished jobs? "));
    EXPECT_FALSE(fs::exists(fixture.jobs / ".clearing-123"));
    EXPECT_FALSE(fs::exists(fixture.jobs / "1000000000000000001"));
    EXPECT_TRUE(fs::exists(fixture.jobs / "1000000000000000003"));
}

TEST(AsyncCommands, PrepareReturnRefusals) {
    FinishedJobs fixture;
    fs::path job = fixture.finished("1000000000000000001");
    // A plain convert request has no return route, so the refusal says so.
    auto no_route = fixture.call("prepare_return", {{"id", "1000000000000000001"}});
    EXPECT_EQ(no_route.value["detail"], "This job has no registered return route.") << no_route.value.dump();
    EXPECT_EQ(no_route.value["operation"], "prepare return");

    testing::write_file(job / "request.json", "{");
    auto damaged = fixture.call("prepare_return", {{"id", "1000000000000000001"}});
    // A truncated request is reported to the user as damaged, while the parse cause is written to
    // the log.
    EXPECT_EQ(damaged.value["detail"], "This saved job is damaged or incomplete");
    // The cause goes to the log.
    EXPECT_NE(testing::read_file(diagnostics_log_name(fixture.dir / "logs", 0)).find("receipt parse: "), std::string::npos);

    // An empty id is refused.
    EXPECT_EQ(fixture.call("prepare_return", {{"id", ""}}).value["status"], "REFUSED");
    fs::create_directories(fixture.jobs / "1000000000000000002");
    // A lease held in any job folder makes prepare_return refuse, even for a different job.
    testing::LeaseHolder holder(fixture.jobs / "1000000000000000002" / "worker.lease");
    auto running = fixture.call("prepare_return", {{"id", "1000000000000000001"}});
    EXPECT_EQ(running.value["detail"],
              "A conversion is still running, so edits cannot be returned yet. Your projects are not changed");
}

}  // namespace
}  // namespace porterly::desktop

namespace porterly::desktop {
namespace {

TEST(AsyncCommands, PrepareReturnOfAFinishedHandoffAndCheckItsState) {
    FinishedJobs fixture;
    fs::path handoff = fixture.dir / "handoff";
    // The handoff holds the files a return needs: handoff.json and the original session.
    testing::write_file(handoff / "handoff.json", "{}");
    testing::write_file(handoff / "source.ptx", "x");
    fs::path job = fixture.jobs / "1000000000000000001";
    Request request{Request::ProToolsToReaper{.source = "/s.ptx", .output = handoff, .revision = "r"}};
    testing::make_job_folder(job, request);
    testing::write_reply(job / "reply.json", testing::converted_reply(handoff / "session.rpp"));

    // The reply names session.rpp in the handoff, which does not exist yet. The answer is
    // therefore accepted with no edited project and a note that the project was moved.
    auto moved = fixture.call("prepare_return", {{"id", "1000000000000000001"}});
    ASSERT_TRUE(moved.accepted) << moved.value.dump();
    EXPECT_EQ(moved.value["kind"], "return");
    EXPECT_EQ(moved.value["route_id"], "reaper-pro-tools-return");
    // The handoff is reported as its canonical path.
    EXPECT_EQ(moved.value["handoff"], fs::canonical(handoff).string());
    EXPECT_EQ(moved.value["edited"], nullptr);
    EXPECT_EQ(moved.value["detail"], "The original REAPER project was moved or renamed. Choose your saved edited "
                                     "project, then a new output folder. The original handoff is linked.");
    // Once the edited project exists, it is filled in and the answer's tone is advisory.
    testing::write_file(handoff / "session.rpp", "<REAPER_PROJECT\n>\n");
    auto ready = fixture.call("prepare_return", {{"id", "1000000000000000001"}});
    EXPECT_EQ(ready.value["edited"], (handoff / "session.rpp").string());
    EXPECT_EQ(ready.value["tone"], "advisory");

    // Without the original session file, the return is refused as missing a required file.
    fs::remove(handoff / "source.ptx");
    auto missing = fixture.call("prepare_return", {{"id", "1000000000000000001"}});
    EXPECT_EQ(missing.value["detail"], "A file required to return this session is missing.");

    // The saved job still reads as finished and returnable, even after the source file was
    // removed.
    auto state = fixture.call("check_saved_job", {{"id", "1000000000000000001"}});
    ASSERT_TRUE(state.accepted) << state.value.dump();
    EXPECT_EQ(state.value["phase"], "finished");
    EXPECT_TRUE(state.value["can_return"].get<bool>());
}

TEST(CatalogCommands, RoutesAndTheCatalogView) {
    HostFixture fixture;
    auto routes = fixture.call("available_routes").value;
    ASSERT_TRUE(routes.is_array());
    ASSERT_FALSE(routes.empty());
    for (const auto& route : routes) {
        // Every listed route carries these keys.
        for (const char* member : {"id", "source", "destination", "workflow", "operation", "comp_destination"}) {
            EXPECT_TRUE(route.contains(member)) << member;
        }
    }
    auto view = fixture.call("catalog_view").value;
    // The catalog view is tagged as a catalog and has at least one group.
    EXPECT_EQ(view["kind"], "catalog");
    EXPECT_FALSE(view["groups"].empty());
}

}  // namespace
}  // namespace porterly::desktop
