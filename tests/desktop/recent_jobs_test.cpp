/*
 * Exercises listing and clearing of the jobs folder. Recent jobs are ordered by the modification
 * time of each job's request.json, which set_request_time sets by hand, and only real subfolders
 * are considered. Clearing runs under the lock from lock_jobs and removes finished jobs whose
 * lease is free, along with .clearing- leftovers; the diagnostic hook must stay unused when
 * nothing fails. The last test pins the cleaning and cutting of report text.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "desktop/jobs/recent_jobs.h"
#include "job_fixtures.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Sets both access and modification times of request.json to the given second; the utimensat
// result is not checked, so a missing file leaves the time unchanged.
void set_request_time(const fs::path& job, time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, (job / "request.json").c_str(), times, 0);
}

std::vector<std::string> names_of(const std::vector<ListedFolder>& folders) {
    std::vector<std::string> names;
    for (const auto& folder : folders) names.push_back(folder.name);
    return names;
}

// Expected order: "50" at 2,000; then "200" before "100", both at 1,000, with the greater name
// first; then "300" at 900; "400" has no request.json and goes last; the hidden, plain-file and
// symlink entries are left out.
TEST(RecentJobs, NewestFirstEqualTimesByGreaterNameUnreadableLastOthersNotListed) {
    TempDir dir;
    Request request = testing::convert_request("/p/a.rpp", "/p/out");
    for (std::string name : {"100", "200", "300", "50"}) testing::make_job_folder(dir / name, request);
    set_request_time(dir / "100", 1'000);
    set_request_time(dir / "200", 1'000);
    set_request_time(dir / "300", 900);
    set_request_time(dir / "50", 2'000);
    fs::create_directory(dir / "400");  // no request.json
    fs::create_directory(dir / ".clearing-7");
    write_file(dir / "notes.txt", "x");
    fs::create_directory_symlink(dir / "50", dir / "linked");

    auto listed = list_recent_jobs(dir.path());
    ASSERT_TRUE(listed);
    EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"50", "200", "100", "300", "400"}));

    // The six are 100, 200, 300, 50, 400 and .clearing-7.
    auto every = list_subfolders(dir.path(), ListingFilter::all_subfolders).value();
    EXPECT_EQ(every.size(), 6u);  // the ".clearing-" folder too, never the link or the file

    // A missing folder is an error whose advice is readable text, while an existing empty folder
    // is an empty list.
    EXPECT_TRUE(list_recent_jobs(dir / "empty-missing").error().advice.what ==
                "Porterly could not read its list of recent conversions.");
    fs::create_directory(dir / "empty");
    EXPECT_TRUE(list_recent_jobs(dir / "empty").value().empty());
}

// Job 1 has a reply and is cleared; job 2 never replied and stays; job 3 has a reply but its lease
// is held, so it counts as clearable yet is kept.
TEST(RecentJobs, ClearingRemovesFinishedJobsAndLeftoversAndKeepsTheRest) {
    TempDir dir;
    fs::path jobs_folder = dir / "jobs";
    Request request = testing::convert_request(dir / "a.rpp", dir / "out");
    testing::make_job_folder(jobs_folder / "1", request);
    testing::write_reply(jobs_folder / "1" / "reply.json", testing::converted_reply(dir / "out" / "session.rpp"));
    testing::make_job_folder(jobs_folder / "2", request);  // interrupted: no result
    testing::make_job_folder(jobs_folder / "3", request);
    testing::write_reply(jobs_folder / "3" / "reply.json", testing::converted_reply(dir / "out" / "session.rpp"));
    fs::create_directories(jobs_folder / ".clearing-9" / "inner");

    EXPECT_EQ(list_clearable_jobs(jobs_folder).value().size(), 2u);
    Jobs jobs;
    std::vector<std::string> diagnostics;
    {
        // The guard and the lease holder end together at the closing brace, so both are held for
        // the whole clear.
        auto guard = lock_jobs(jobs);
        // Records any diagnostic so the test can prove that none was raised.
        guard->diagnostic_hook = [&diagnostics](const std::string& text) {
            diagnostics.push_back(text);
            return std::optional<std::string>("d1");
        };
        testing::LeaseHolder holder(jobs_folder / "3" / "worker.lease");
        auto cleared = clear_finished_jobs(guard, jobs_folder);
        ASSERT_TRUE(cleared);
        EXPECT_EQ(*cleared, std::vector<std::string>{"1"});
    }
    EXPECT_FALSE(fs::exists(jobs_folder / "1"));
    // Neither a .clearing- folder for job 1 nor the older .clearing-9 with its nested folder may
    // remain.
    EXPECT_FALSE(fs::exists(jobs_folder / ".clearing-1"));
    EXPECT_FALSE(fs::exists(jobs_folder / ".clearing-9"));
    EXPECT_TRUE(fs::exists(jobs_folder / "2"));
    EXPECT_TRUE(fs::exists(jobs_folder / "3"));
    EXPECT_TRUE(diagnostics.empty());
}

TEST(RecentJobs, ReportTextsAreCleanedAndCut) {
    struct Case {
        std::string_view in;
        std::string out;
    };
    // Slashes and "!" are dropped, runs of whitespace become one space and the ends are trimmed,
    // while letters, digits, parentheses, commas, hyphens, dots and underscores stay.
    for (const Case& c : std::initializer_list<Case>{
             {"left/right", "leftright"},
             {"  two\t words   here ", "two words here"},
             {"Keep (this), - . _ 42!", "Keep (this), - . _ 42"},
             {"", ""},
         })
        EXPECT_EQ(report_safe_text(c.in), c.out) << c.in;
    // Cleaned text is cut to 80 characters.
    EXPECT_EQ(report_safe_text(std::string(100, 'a')), std::string(80, 'a'));

    std::string long_text;
    // 4,100 two-byte characters make 8,200 bytes, which are cut to 8,000.
    for (int i = 0; i < 4100; ++i) long_text += "\xC3\xA9";  // é, two bytes each
    EXPECT_EQ(cut_report_text(long_text).size(), 8000u);
    EXPECT_EQ(cut_report_text("short"), "short");
}

}  // namespace
}  // namespace porterly::desktop
