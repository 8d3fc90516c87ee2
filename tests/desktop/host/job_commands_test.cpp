/*
 * Tests the job commands with a real worker process. JobsFixture points host.worker_program at a
 * shell script in the temporary folder; start_job launches it, and job_state is polled until the
 * phase leaves "running". Other tests build job folders under data/jobs by hand, with ready,
 * reply.json or lease files, to stand for jobs left by an earlier run. program_status and
 * host.run_program decide how opener and kill programs behave.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "desktop/host/host_fixture.h"
#include "desktop/job_fixtures.h"
#include "desktop/opening/program_runner.h"
#include "desktop/records/request_json.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::HostFixture;

struct JobsFixture : HostFixture {
    // This path hides HostFixture::jobs, the Jobs object, so inside JobsFixture the name means the
    // folder.
    fs::path jobs = data / "jobs";
    fs::path worker = dir / "worker.sh";

    // The jobs folder and worker path are set up before any command runs.
    JobsFixture() {
        fs::create_directories(jobs);
        host.worker_program = worker;
    }

    core::Json request_json(const fs::path& source, const fs::path& output) {
        return *request_to_json(testing::convert_request(source, output));
    }

    // Polls job_state as the page does until the phase is no longer "running".
    core::Json follow_to_end() {
        // At most 1500 polls of 10 ms each, about 15 seconds.
        for (int i = 0; i < 1500; ++i) {
            auto state = call("job_state");
            EXPECT_TRUE(state.accepted);
            if (state.value["phase"] != "running") return state.value;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the job never ended";
        return nullptr;
    }
};

TEST(JobCommands, StateOfAnEmptyFolderAndOfJobsLeftByAnEarlierRun) {
    JobsFixture fixture;
    // The extra argument is ignored; an empty folder gives revision 0 and phase idle.
    EXPECT_EQ(fixture.call("job_state", {{"extra", 1u}}).value.dump(), R"({"revision":0,"phase":"idle"})");

    // Jobs 1 and 2 get a ready file but no reply; job 3 has neither. The reported job is 2, the
    // highest id among those with a ready file, and it is interrupted because it has no reply.
    for (const char* id : {"1000000000000000001", "1000000000000000002"}) {
        testing::make_job_folder(fixture.jobs / id, testing::convert_request("/s.rpp", "/out"));
        testing::write_file(fixture.jobs / id / "ready", "");
    }
    testing::make_job_folder(fixture.jobs / "1000000000000000003", testing::convert_request("/s.rpp", "/out"));
    auto state = fixture.call("job_state").value;
    EXPECT_EQ(state["phase"], "interrupted");
    EXPECT_EQ(state["id"], "1000000000000000002");
    EXPECT_EQ(state["diagnostic_id"], nullptr);
    EXPECT_TRUE(state["detail"].get<std::string>().starts_with("The conversion stopped before it wrote a complete"));

    // While a lease on job 1 is held, that older job is reported as still running, ahead of the
    // newer interrupted one.
    testing::LeaseHolder holder(fixture.jobs / "1000000000000000001" / "worker.lease");
    state = fixture.call("job_state").value;
    EXPECT_EQ(state["phase"], "running_earlier");
    EXPECT_EQ(state["id"], "1000000000000000001");
}

TEST(JobCommands, StartFollowToTheEndAndOpenTheResult) {
    JobsFixture fixture;
    fs::path source = fixture.dir / "song.rpp";
    fs::path output = fixture.dir / "out";
    fs::path result = output / "song.rpp";
    testing::write_file(source, "<REAPER_PROJECT\n>\n");
    // The script receives the job folder as $2; it writes ready, then a converted reply naming a
    // result file it does not create.
    testing::write_worker_script(fixture.worker, ": > \"$2/ready\"; printf '{\"kind\":\"converted\",\"result\":\"" +
                                                     result.string() + "\",\"report\":\"{}\"}' > \"$2/reply.json\"");

    auto started = fixture.call("start_job", {{"request", fixture.request_json(source, output)}});
    ASSERT_TRUE(started.accepted) << started.value.dump();
    std::string id = started.value.get<std::string>();
    core::Json end = fixture.follow_to_end();
    ASSERT_EQ(end["phase"], "finished") << end.dump();
    EXPECT_EQ(end["id"], id);
    EXPECT_EQ(end["reply"]["kind"], "converted");
    EXPECT_FALSE(end["can_return"].get<bool>());

    // The result is gone: a Failure, not an advised error, and nothing is run.
    auto missing = fixture.call("open_result", {{"id", id}});
    EXPECT_FALSE(missing.accepted);
    EXPECT_EQ(missing.value["detail"], "The converted project was moved or removed.") << missing.value.dump();
    EXPECT_FALSE(missing.value.contains("kind"));
    EXPECT_TRUE(fixture.programs_run.empty());

    fs::create_directories(output);
    testing::write_file(result, "converted");
    ASSERT_TRUE(fixture.call("open_result", {{"id", id}}).accepted);
    ASSERT_TRUE(fixture.call("reveal_result", {{"id", id}}).accepted);
    ASSERT_EQ(fixture.programs_run.size(), 2u);
    // Opening runs xdg-open on the path; revealing runs gdbus, with the result as a file URI in
    // argument 9.
    EXPECT_EQ(fixture.programs_run[0], (std::vector<std::string>{"xdg-open", result.string()}));
    EXPECT_EQ(fixture.programs_run[1][0], "gdbus");
    EXPECT_EQ(fixture.programs_run[1][9], "['file://" + result.string() + "']");

    // An opener that fails: the user's texts, the cause in the log under "shell".
    fixture.program_status = 1 << 8;
    auto failed = fixture.call("open_result", {{"id", id}});
    EXPECT_FALSE(failed.accepted);
    EXPECT_EQ(failed.value["detail"], "Your computer could not open it.");
    // Index 0 is the first diagnostics log file in the logs folder.
    std::string log = testing::read_file(diagnostics_log_name(fixture.dir / "logs", 0));
    EXPECT_NE(log.find("\"cause_chain\":[\"the opener exited with exit status: 1\"],\"source\":\"shell\""),
              std::string::npos)
        << log;

    // A request holding only a kind is refused with the invalid-args text for that argument.
    auto refused = fixture.call("start_job", {{"request", {{"kind", "convert"}}}});
    EXPECT_FALSE(refused.accepted);
    EXPECT_TRUE(refused.value.get<std::string>().starts_with("invalid args `request` for command `start_job`: "));
}

TEST(JobCommands, CancelSendsOneTermAndAWorkerThatNeverBeganIsSaidSo) {
    JobsFixture fixture;
    // With no job, cancel answers null and runs nothing.
    EXPECT_EQ(fixture.call("cancel_job").value, nullptr);
    EXPECT_TRUE(fixture.programs_run.empty());

    // exec makes the sleep the worker process itself, so the TERM signal reaches it directly, and
    // it never writes ready.
    testing::write_worker_script(fixture.worker, "exec sleep 20");
    testing::write_file(fixture.dir / "a.rpp", "<REAPER_PROJECT\n>\n");
    auto started = fixture.call("start_job", {{"request", fixture.request_json(fixture.dir / "a.rpp", fixture.dir / "o")}});
    ASSERT_TRUE(started.accepted) << started.value.dump();
    auto running = fixture.call("job_state").value;
    EXPECT_EQ(running["phase"], "running");
    EXPECT_FALSE(running["cancel_requested"].get<bool>());

    // Kill runs through host.run_program, so a failing status turns the cancel into an advised
    // error and leaves the request unsent.
    fixture.program_status = 1 << 8;  // kill fails: an advised error, and the next call tries again
    auto failed = fixture.call("cancel_job");
    EXPECT_EQ(failed.value["kind"], "conversion-not-tracked");
    // The real runner lets the kill actually signal the sleeping worker.
    fixture.host.run_program = run_and_wait;
    EXPECT_TRUE(fixture.call("cancel_job").accepted);
    std::uint64_t revision = fixture.call("job_state").value["revision"];
    EXPECT_TRUE(fixture.call("cancel_job").accepted);  // already sent: nothing is run again
    core::Json end = fixture.follow_to_end();
    // The revision does not go back after the cancel.
    EXPECT_GE(end["revision"].get<std::uint64_t>(), revision);
    // The worker was stopped before it wrote ready, so the end phase is never_started.
    EXPECT_EQ(end["phase"], "never_started") << end.dump();
}

TEST(JobCommands, HistoryKeepsUnfinishedJobsAndTheTenNewestWithResults) {
    JobsFixture fixture;
    // With no jobs, history gives a summary text and no clear action.
    auto empty = fixture.call("history").value;
    EXPECT_EQ(empty["summary"], "No saved jobs yet. Converted projects appear here.");
    EXPECT_EQ(empty["clear"], nullptr);

    fs::path first = fixture.jobs / "1000000000000000001";
    // A job counts as finished once it has a reply, even if the result path is gone.
    testing::make_job_folder(first, testing::convert_request("/s.rpp", fixture.dir / "gone"));
    testing::write_reply(first / "reply.json", testing::converted_reply(fixture.dir / "gone" / "s.rpp"));
    auto one = fixture.call("history").value;
    EXPECT_EQ(one["summary"], "1 saved job · all finished") << one.dump();
    ASSERT_EQ(one["groups"].size(), 1u);
    EXPECT_EQ(one["groups"][0]["heading"], "");
    EXPECT_EQ(one["clear"]["label"], "Clear 1 finished job");

    // Ids from ...012 to ...022 add eleven more finished jobs, twelve in all, and ...099 adds one
    // unfinished job. The total of 11 is the ten newest finished plus the unfinished one.
    for (int i = 2; i <= 12; ++i) {
        fs::path job = fixture.jobs / ("10000000000000000" + std::to_string(10 + i));
        testing::make_job_folder(job, testing::convert_request("/s.rpp", fixture.dir / "gone"));
        testing::write_reply(job / "reply.json", testing::converted_reply(fixture.dir / "gone" / "s.rpp"));
    }
    testing::make_job_folder(fixture.jobs / "1000000000000000099", testing::convert_request("/s.rpp", "/o"));
    auto many = fixture.call("history").value;
    EXPECT_EQ(many["total"], 11u) << many.dump();
}

}  // namespace
}  // namespace porterly::desktop
