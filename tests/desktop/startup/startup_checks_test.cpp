/*
 * Tests the start-up checks and the move of jobs from an earlier build's data folder.
 * run_startup_checks takes a lock file so that a second copy can see the first one is open. It
 * also reads a run marker holding the previous process id, warns once when that process ended
 * without removing the marker, and then writes the current id. migrate_earlier_jobs moves job
 * folders across and writes a receipt listing what moved, what clashed and what was left. Each
 * later start repeats the move until the receipt is complete.
 */
#include "desktop/startup/startup_checks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop/startup/migration.h"
#include "desktop/startup/run_marker.h"
#include "desktop/job_fixtures.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The id of a process that has ended and been reaped.
pid_t ended_pid() {
    // The child exits at once and waitpid reaps it, so the returned id belongs to a process that
    // has already ended.
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST(StartupChecks, SecondCopyFindsTheLockHeld) {
    TempDir dir;
    Diagnostics log(dir / "logs", std::nullopt);
    // The first run takes the lock and keeps its descriptor open. The caller must close lock_fd to
    // release the lock.
    StartupChecks first = run_startup_checks(log, dir / "data", std::nullopt, getpid());
    ASSERT_FALSE(first.already_open);
    ASSERT_GE(first.lock_fd, 0);
    // While the first descriptor is still open, a second run from the same process finds the lock
    // held.
    StartupChecks second = run_startup_checks(log, dir / "data", std::nullopt, getpid());
    EXPECT_TRUE(second.already_open);
    ::close(first.lock_fd);
    StartupChecks third = run_startup_checks(log, dir / "data", std::nullopt, getpid());
    EXPECT_FALSE(third.already_open);
    ::close(third.lock_fd);
    EXPECT_EQ(alert_text(already_open_error()),
              "Porterly is already open, so this second copy will close. Your projects and any running conversion "
              "are untouched. Switch to the open Porterly window.");
}

TEST(StartupChecks, StaleMarkerWarnsOnceAndACleanExitRemovesIt) {
    TempDir dir;
    Diagnostics log(dir / "logs", std::nullopt);
    fs::path data = dir / "data";
    fs::create_directories(data);
    pid_t gone = ended_pid();
    // The stale id is surrounded by spaces and a newline. The marker reader has to trim white
    // space to recognise the id.
    testing::write_file(run_marker_path(data), " " + std::to_string(gone) + "\n ");

    StartupChecks checks = run_startup_checks(log, data, std::nullopt, getpid());
    ::close(checks.lock_fd);
    // Exactly one alert is raised. It starts with the user-facing sentence and includes a "
    // Reference d-" tag.
    ASSERT_EQ(checks.alerts.size(), 1u);
    EXPECT_TRUE(checks.alerts[0].starts_with("Porterly did not close normally last time")) << checks.alerts[0];
    EXPECT_NE(checks.alerts[0].find(" Reference d-"), std::string::npos);
    // The marker is rewritten to hold only the current id, with no trailing newline.
    EXPECT_EQ(testing::read_file(run_marker_path(data)), std::to_string(getpid()));
    // The diagnostics log with index 0 records the ended run's id inside a quoted message.
    std::string log_text = testing::read_file(diagnostics_log_name(dir / "logs", 0));
    EXPECT_NE(log_text.find("\"run " + std::to_string(gone) + " did not end normally\""), std::string::npos);

    // Our own id, or a live process, means a normal previous end.
    checks = run_startup_checks(log, data, std::nullopt, getpid());
    ::close(checks.lock_fd);
    EXPECT_TRUE(checks.alerts.empty());
    // The marker is removed only when the id given matches the one stored. Any other id leaves it
    // in place.
    remove_run_marker(data, getpid() + 1);
    EXPECT_TRUE(fs::exists(run_marker_path(data)));
    remove_run_marker(data, getpid());
    EXPECT_FALSE(fs::exists(run_marker_path(data)));
}

TEST(StartupChecks, UnwritableMarkerIsRecordedWithoutAnyAlert) {
    TempDir dir;
    Diagnostics log(dir / "logs", std::nullopt);
    fs::path data = dir / "data";
    // A folder where "run-in-progress.next" must go makes writing the new marker fail.
    fs::create_directories(data / "run-in-progress.next");  // a folder where the new marker goes
    testing::write_file(run_marker_path(data), std::to_string(ended_pid()));
    StartupChecks checks = run_startup_checks(log, data, std::nullopt, getpid());
    ::close(checks.lock_fd);
    // When the new marker cannot be written, no alert is shown, even though the old marker names
    // an ended process.
    EXPECT_TRUE(checks.alerts.empty());
    std::string log_text = testing::read_file(diagnostics_log_name(dir / "logs", 0));
    // The failure goes only to the log, with the operation and the item named. No warning about a
    // previous run is logged.
    EXPECT_NE(log_text.find("\"operation\":\"record this run\",\"item\":\"run marker\""), std::string::npos) << log_text;
    EXPECT_EQ(log_text.find("previous run"), std::string::npos);
}

struct EarlierBuild {
    TempDir dir;
    fs::path home = dir / "home";
    fs::path data = home / ".local/share/studio.fernhollow.porterly";
    fs::path earlier = home / ".local/share/com.fernhollow.ports/jobs";
    // earlier_build_places returns an optional, which is dereferenced here because both places are
    // set under the fake home.
    MigrationPlaces places() { return *earlier_build_places(data, home); }
};

TEST(Migration, MovesJobsListsConflictsAndTriesAgainLater) {
    EarlierBuild build;
    for (const char* job : {"100", "200", "300"}) fs::create_directories(build.earlier / job);
    // Job 200 already exists in the new jobs folder, so it will clash. The plain file in the
    // earlier folder is not a job and is skipped.
    fs::create_directories(build.data / "jobs" / "200");
    testing::write_file(build.earlier / "a file", "not a job");

    auto receipt = migrate_earlier_jobs(build.places());
    // The result is an expected value holding an optional receipt. Both layers must be set when
    // there was something to move.
    ASSERT_TRUE(receipt && *receipt);
    EXPECT_EQ((*receipt)->moved, (std::vector<std::string>{"100", "300"}));
    EXPECT_EQ((*receipt)->conflicts, std::vector<std::string>{"200"});
    EXPECT_FALSE((*receipt)->complete);
    // The earlier folder still holds the job that clashed, so it is listed as left behind and the
    // receipt is incomplete.
    EXPECT_EQ((*receipt)->left_behind, std::vector<std::string>{build.earlier.string()});
    EXPECT_TRUE(fs::is_directory(build.data / "jobs" / "300"));
    // The job that clashed stays where it was. Neither copy is overwritten.
    EXPECT_TRUE(fs::is_directory(build.earlier / "200"));
    std::string text = testing::read_file(build.data / "migration-receipt.json");
    EXPECT_EQ(parse_receipt(text), **receipt);
    // The receipt is written as indented JSON, and it parses back to the same receipt.
    EXPECT_TRUE(text.starts_with("{\n  \"from\": "));

    // Next start: the conflict is gone, so the job moves and the earlier moves are kept.
    fs::remove(build.data / "jobs" / "200");
    receipt = migrate_earlier_jobs(build.places());
    ASSERT_TRUE(receipt && *receipt);
    // The second run keeps the earlier moves and adds 200 at the end, giving 100, 300, 200. With
    // nothing left behind, the receipt is complete.
    EXPECT_EQ((*receipt)->moved, (std::vector<std::string>{"100", "300", "200"}));
    EXPECT_TRUE((*receipt)->complete);
    EXPECT_TRUE((*receipt)->conflicts.empty());
}

TEST(Migration, NothingToDoWritesNoReceiptAndARunningWorkerStopsTheMove) {
    EarlierBuild build;
    // When there is no earlier folder, the move succeeds with no receipt and writes no receipt
    // file.
    auto nothing = migrate_earlier_jobs(build.places());
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);
    EXPECT_FALSE(fs::exists(build.data / "migration-receipt.json"));

    fs::create_directories(build.earlier / "100");
    fs::create_directories(build.earlier / "200");
    // A held lease in any earlier job stops the whole move before anything moves. That is why job
    // 100 stays behind too.
    testing::LeaseHolder holder(build.earlier / "200" / "worker.lease");
    auto stopped = migrate_earlier_jobs(build.places());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().item, "200");
    EXPECT_EQ(stopped.error().operation, "move earlier jobs");
    EXPECT_TRUE(fs::is_directory(build.earlier / "100"));
    EXPECT_FALSE(fs::exists(build.data / "migration-receipt.json"));
}

TEST(Migration, ReceiptReaderRefusesOtherShapes) {
    EXPECT_TRUE(parse_receipt(R"({"from":"x","moved":[],"conflicts":[],"left_behind":[],"complete":true})"));
    for (const char* bad : {"[]", R"({"from":"x"})",
                            R"({"from":"x","moved":[],"conflicts":[],"left_behind":[],"complete":true,"extra":1})"}) {
        auto parsed = parse_receipt(bad);
        ASSERT_FALSE(parsed) << bad;
        // Each bad shape is refused with a message naming the Receipt struct. A missing member or
        // an extra one is enough to refuse it.
        EXPECT_NE(parsed.error().find("struct Receipt"), std::string::npos);
    }
}

}  // namespace
}  // namespace porterly::desktop
