#pragma once
// The jobs folder as lists: the recent jobs newest first, the finished jobs that may be cleared,
// and the clearing itself; with the text cleaners of the problem report.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/problem.h"
#include "desktop/jobs/advised_error.h"
#include "desktop/jobs/running_job.h"

namespace porterly::desktop {

// Job folders being cleared are renamed to this prefix and the job id first.
inline constexpr std::string_view clearing_prefix = ".clearing-";

struct ListedFolder {
    std::filesystem::path path;
    std::string name;  // as text, invalid UTF-8 replaced
};

enum class ListingFilter {
    job_folders,     // sub-folders whose names do not begin with ".clearing-"
    all_subfolders,  // every sub-folder
};

// The sub-folders of `folder` in the order the file system lists them. Links (also to folders),
// files and entries that cannot be looked at are skipped; only the opening of the listing fails.
std::expected<std::vector<ListedFolder>, core::IoError> list_subfolders(const std::filesystem::path& folder,
                                                                        ListingFilter filter);

// The job folders, newest "request.json" first; equal times by the greater name; folders without
// a readable "request.json" last.
std::expected<std::vector<ListedFolder>, HostFailure> list_recent_jobs(const std::filesystem::path& jobs_folder);

// The names of the finished jobs that may be cleared, in the order of list_recent_jobs.
std::expected<std::vector<std::string>, HostFailure> list_clearable_jobs(const std::filesystem::path& jobs_folder);

// Removes a folder with everything in it; a failure is only recorded as a diagnostic.
void remove_cleared_folder(JobsGuard& jobs, const std::filesystem::path& folder);

// What clearing does with a job folder that cannot be moved aside.
enum class UnmovableJob {
    note_and_go_on,  // a diagnostic, then the next job
    stop,            // the clearing ends with its failure
};

struct JobClearing {
    const std::vector<std::string>* only = nullptr;  // the names the user confirmed; null for every one
    UnmovableJob unmovable = UnmovableJob::note_and_go_on;
};

// Removes leftovers of earlier clearing, then clears the clearable jobs (never the running one):
// renamed to ".clearing-<id>" first, so a half-removed job is never listed again. Answers the names
// cleared, newest first.
std::expected<std::vector<std::string>, HostFailure> clear_finished_jobs(JobsGuard& jobs,
                                                                         const std::filesystem::path& jobs_folder,
                                                                         const JobClearing& clearing = {});

// Letters, digits, blank and ( ) , - . _ only, blanks collapsed, at most 80 characters.
std::string report_safe_text(std::string_view text);
// The first 4000 characters.
std::string cut_report_text(std::string_view text);

}  // namespace porterly::desktop
