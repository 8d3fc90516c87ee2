/*
 * Tests the start-up commands: boot_stage and boot_fact lines appended to boot.log,
 * write_boot_record trimming that file, support_reminder events on a SupportReminder attached to
 * the host, and open_external and problem_report. Command results here are mostly values, such as
 * true or false, a word or a text, and not only the accepted flag.
 */
#include <gtest/gtest.h>

#include "desktop/host/host_fixture.h"
#include "desktop/job_fixtures.h"
#include "desktop/reminder/support_store.h"
#include "desktop/startup/boot_record.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::HostFixture;

TEST(StartupCommands, BootStagesAndFactsByTheirLists) {
    HostFixture fixture;
    // Stage names match exactly, so the upper-case form answers false.
    EXPECT_EQ(fixture.call("boot_stage", {{"stage", "page-start"}}).value, true);
    EXPECT_EQ(fixture.call("boot_stage", {{"stage", "PAGE-START"}}).value, false);
    EXPECT_EQ(fixture.call("boot_fact", {{"name", "webkit"}, {"value", "2.50.6"}}).value, true);
    // A 25-character value and a value with a space are both refused.
    EXPECT_EQ(fixture.call("boot_fact", {{"name", "webkit"}, {"value", std::string(25, '1')}}).value, false);
    EXPECT_EQ(fixture.call("boot_fact", {{"name", "webkit"}, {"value", "2 50"}}).value, false);
    std::string log = testing::read_file(fixture.data / "boot.log");
    // Each line starts with a field and a space; comparing past the first blank checks that both
    // lines start with the same field.
    std::size_t blank = log.find(' ');
    EXPECT_EQ(log.substr(blank), " page-start\n" + log.substr(0, blank) + " fact webkit=2.50.6\n");
}

TEST(StartupCommands, BootRecordIsKeptSmall) {
    testing::TempDir dir;
    std::string lines;
    // 150 lines with CRLF endings pass 8192 bytes, so the file is cut: the last 100 old lines are
    // kept with plain newline endings and the new line follows, 101 lines in all.
    for (int i = 1; i <= 150; ++i) lines += "1700000000 fact opening-loader-ms=" + std::string(40, '7') + " line-" + std::to_string(i) + "\r\n";
    ASSERT_GT(lines.size(), 8192u);
    testing::write_file(dir / "boot.log", lines);
    ASSERT_TRUE(write_boot_record(dir.path(), "new"));
    std::string kept = testing::read_file(dir / "boot.log");
    EXPECT_TRUE(kept.starts_with("1700000000 fact opening-loader-ms=" + std::string(40, '7') + " line-51\n"));
    EXPECT_TRUE(kept.ends_with("line-150\nnew\n"));
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 101);

    // 8191 bytes plus a newline is exactly 8192, so nothing is cut, and adding "y\n" makes 8194.
    testing::write_file(dir / "boot.log", std::string(8191, 'x') + "\n");
    ASSERT_TRUE(write_boot_record(dir.path(), "y"));
    EXPECT_EQ(fs::file_size(dir / "boot.log"), 8194u);  // exactly 8192 bytes: not cut
    // A file where the folder should be makes the write fail with the user's text.
    testing::write_file(dir / "blocked", "");
    EXPECT_EQ(write_boot_record(dir / "blocked", "z").error(), "The start-up record could not be kept.");
}

TEST(StartupCommands, SupportReminderEventsAndContext) {
    HostFixture fixture;
    // The test owns the reminder and the host keeps only a pointer, so it must outlive the calls.
    SupportReminder reminder(fixture.data);
    fixture.host.reminder = &reminder;
    EXPECT_EQ(fixture.call("support_reminder", {{"event", "start"}}).value, "none");
    EXPECT_TRUE(fs::exists(fixture.data / "support-reminder.json"));
    EXPECT_EQ(fixture.call("support_reminder", {{"event", "tick"}}).value, "none");
    EXPECT_EQ(fixture.call("support_reminder", {{"event", "tick"}, {"context", core::Json::array({false, false, false, true, 40u})}}).value,
              "none");  // too early, but the array form is read
    // A fractional idle time is refused as invalid context.
    auto fraction = fixture.call("support_reminder", {{"event", "tick"}, {"context", {{"idleSeconds", 1.5}}}});
    EXPECT_FALSE(fraction.accepted);
    EXPECT_TRUE(fraction.value.get<std::string>().starts_with("invalid args `context` for command `support_reminder`"));
    ReminderState before = reminder.state();
    // An unknown event answers with a text and leaves the saved state as it was.
    EXPECT_EQ(fixture.call("support_reminder", {{"event", "later"}}).value, "The reminder was given a word it does not know.");
    EXPECT_EQ(reminder.state(), before);
}

TEST(StartupCommands, OpenExternalAndProblemReport) {
    HostFixture fixture;
    EXPECT_TRUE(fixture.call("open_external", {{"destination", "website"}}).accepted);
    // A known destination word runs the opener with that word's address.
    EXPECT_EQ(fixture.programs_run.back(), (std::vector<std::string>{"xdg-open", "https://fernhollow.studio/"}));
    auto word = fixture.call("open_external", {{"destination", "home"}});
    // An unknown word is answered with the list of accepted words.
    EXPECT_NE(word.value.get<std::string>().find("`help`, `support`, `website`"), std::string::npos);
    // 4 << 8 is exit status 4; the failure is advised as open-failed, with the address offered in
    // its next step.
    fixture.program_status = 4 << 8;
    auto failed = fixture.call("open_external", {{"destination", "support"}});
    EXPECT_EQ(failed.value["kind"], "open-failed");
    EXPECT_NE(failed.value["next"].get<std::string>().find("https://fernhollow.studio/support"), std::string::npos);

    auto empty = fixture.call("problem_report").value.get<std::string>();
    EXPECT_TRUE(empty.starts_with("Porterly problem report\nApp: Porterly 1.0.0\nSystem: ")) << empty;
    EXPECT_NE(empty.find("Route: none\nProject type: none\nResult: no saved jobs yet\nDate: "), std::string::npos);
    // The report names the system it runs on, and never the other platform's name.
    EXPECT_EQ(empty.find("macOS"), std::string::npos);

    fs::path job = fixture.data / "jobs" / "1000000000000000001";
    testing::make_job_folder(job, testing::convert_request("/home/alice/Secret Song.RPP", "/home/alice/out"));
    auto report = fixture.call("problem_report").value.get<std::string>();
    // Only the lower-cased extension of the source is reported; no part of the path or file name
    // appears.
    EXPECT_NE(report.find("Project type: .rpp\nResult: no result recorded (the job did not finish)\n"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("Secret"), std::string::npos);
    EXPECT_EQ(report.find("alice"), std::string::npos);
}

}  // namespace
}  // namespace porterly::desktop
