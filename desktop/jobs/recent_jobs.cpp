/*
 * Lists the saved-jobs folder and clears finished jobs from it. list_subfolders reads the folder
 * with opendir and readdir and keeps only real sub-folders. list_recent_jobs orders them newest
 * first with recent_job_order. list_clearable_jobs and clear_finished_jobs then filter that list
 * through summarize_job_folder and is_job_clearable. Clearing first renames a folder under
 * clearing_prefix and only then removes it, so a clearing that stops midway leaves only prefixed
 * folders, which job listings skip and the next clearing removes first. clear_finished_jobs takes
 * the JobsGuard, so the record stays locked while it compares each folder with the running job.
 */
#include "desktop/jobs/recent_jobs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "desktop/jobs/job_failures.h"
#include "desktop/jobs/saved_records.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

// Characters of UTF-8 text: the bytes that do not continue a sequence.
bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u; }

// Counts only lead bytes, so the cut always falls just before the lead byte of character count+1
// and never splits a sequence. For "héllo" with count 2: h at 0 and é at 1 are counted, the
// continuation byte at 2 is skipped, and at 3 seen equals 2, giving the 3 bytes "hé". Text with
// count characters or fewer comes back whole.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!starts_character(text[at])) continue;
        if (seen == count) return std::string(text.substr(0, at));
        ++seen;
    }
    return std::string(text);
}

AdvisedError unclearable_jobs_error() {
    return advised_error(ErrorCategory::saved_job_unreadable, "Porterly could not clear every finished job.",
                         "Your converted projects, output folders and any job that needs recovery are untouched.",
                         "Make sure Porterly's saved-jobs folder is not locked or read-only, then choose Clear finished "
                         "jobs again.");
}

}  // namespace

std::expected<std::vector<ListedFolder>, core::IoError> list_subfolders(const fs::path& folder, ListingFilter filter) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return std::unexpected(core::IoError::from_errno(errno));
    std::vector<ListedFolder> folders;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        fs::path path = folder / name;
        // d_type is only a hint. A link, even to a folder, reports DT_LNK and is skipped.
        bool is_folder = entry->d_type == DT_DIR;
        // Some file systems leave d_type unknown. lstat then decides without following links, and
        // an entry it cannot look at is skipped.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            is_folder = ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        if (!is_folder) continue;
        std::string text = file_name_text(path);
        // Only the job_folders filter drops names that begin with the clearing prefix;
        // clear_finished_jobs lists with all_subfolders to find those leftovers.
        if (filter == ListingFilter::job_folders && text.starts_with(clearing_prefix)) continue;
        folders.push_back(ListedFolder{std::move(path), std::move(text)});
    }
    ::closedir(listing);
    return folders;
}

std::expected<std::vector<ListedFolder>, HostFailure> list_recent_jobs(const fs::path& jobs_folder) {
    auto folders = list_subfolders(jobs_folder, ListingFilter::job_folders);
    if (!folders)
        return std::unexpected(HostFailure{
            jobs_folder.native(),
            advised_error(ErrorCategory::saved_job_unreadable, "Porterly could not read its list of recent conversions.",
                          "Your saved jobs, projects and output folders are untouched.",
                          "Quit and reopen Porterly, then open Recent jobs again."),
            folders.error().display(), "read recent jobs"});
    // Each folder's request time is read once here rather than on every comparison of the sort.
    struct Keyed {
        ListedFolder folder;
        timespec time;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(folders->size());
    for (ListedFolder& folder : *folders) {
        // A folder whose request.json cannot be stat'ed gets time {0, 0}, so it sorts after every
        // dated job.
        timespec time = request_time_of_job(folder.path);
        keyed.push_back(Keyed{std::move(folder), time});
    }
    // Newer seconds win, then newer nanoseconds, then the greater name. Two folders "a1" and "b2"
    // both at 100 s and 0 ns list as "b2", "a1".
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return recent_job_order(a.folder.path, a.time, b.folder.path, b.time);
    });
    std::vector<ListedFolder> sorted;
    sorted.reserve(keyed.size());
    for (Keyed& entry : keyed) sorted.push_back(std::move(entry.folder));
    return sorted;
}

std::expected<std::vector<std::string>, HostFailure> list_clearable_jobs(const fs::path& jobs_folder) {
    auto folders = TRY(list_recent_jobs(jobs_folder));
    std::vector<std::string> names;
    for (const ListedFolder& folder : folders) {
        JobSummary summary = summarize_job_folder(folder.path);
        // is_job_clearable also needs no held lease, and, when a publication pointer exists, an
        // output that is gone.
        if (is_job_clearable(folder.path, summary.result.has_value())) names.push_back(folder.name);
    }
    return names;
}

void remove_cleared_folder(JobsGuard& jobs, const fs::path& folder) {
    std::error_code error;
    fs::remove_all(folder, error);
    if (error)
        record_jobs_diagnostic(jobs,
                               "Some finished jobs could not be cleared. Your projects and new copies are untouched");
}

std::expected<std::vector<std::string>, HostFailure> clear_finished_jobs(JobsGuard& jobs, const fs::path& jobs_folder,
                                                                         const JobClearing& clearing) {
    // If the listing fails here, the leftover pass is skipped, and the list_recent_jobs call below
    // reports the failure.
    if (auto all = list_subfolders(jobs_folder, ListingFilter::all_subfolders)) {
        for (const ListedFolder& folder : *all) {
            if (folder.name.starts_with(clearing_prefix)) remove_cleared_folder(jobs, folder.path);
        }
    }
    auto listed = TRY(list_recent_jobs(jobs_folder));
    std::vector<std::string> cleared;
    for (const ListedFolder& folder : listed) {
        // With a confirmed list, a job whose name is not on it stays; names on the list that are
        // no longer clearable are skipped too.
        if (clearing.only && std::ranges::find(*clearing.only, folder.name) == clearing.only->end()) continue;
        // The job this process is running is never cleared, whatever its folder holds.
        if (jobs->running && jobs->running->folder == folder.path) continue;
        JobSummary summary = summarize_job_folder(folder.path);
        if (!is_job_clearable(folder.path, summary.result.has_value())) continue;
        // The folder moves to a sibling such as ".clearing-<name>" in the same jobs folder. From
        // then on the listing no longer shows it, even if its removal fails.
        fs::path aside = jobs_folder / (std::string(clearing_prefix) + folder.name);
        std::error_code error;
        fs::rename(folder.path, aside, error);
        // With stop, the first rename failure ends the clearing. Folders already cleared stay
        // removed, but the failure is returned instead of their names.
        if (error && clearing.unmovable == UnmovableJob::stop)
            return std::unexpected(HostFailure{folder.path.string(), unclearable_jobs_error(),
                                               core::IoError::from_error_code(error).display(), "clear finished jobs"});
        if (error) {
            record_jobs_diagnostic(
                jobs, "Some finished jobs could not be cleared. Your projects and new copies are untouched");
            continue;
        }
        // The name counts as cleared once the rename has worked. A failed removal only adds a
        // diagnostic and leaves a prefixed leftover for the next clearing.
        remove_cleared_folder(jobs, aside);
        cleared.push_back(folder.name);
    }
    return cleared;
}

// Every byte outside the listed ASCII set is dropped, UTF-8 sequences included. A run of blanks
// becomes one space, and leading and trailing blanks go. "  a\t\tb!  " gives "a b".
std::string report_safe_text(std::string_view text) {
    std::string kept;
    for (char c : text) {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                       c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '(' || c == ')' ||
                       c == ',' || c == '-' || c == '.' || c == '_';
        if (!allowed) continue;
        bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        if (blank) {
            if (!kept.empty() && kept.back() != ' ') kept += ' ';
        } else {
            kept += c;
        }
    }
    if (!kept.empty() && kept.back() == ' ') kept.pop_back();
    // Only ASCII bytes survive, so the byte cut at 80 is also a cut at 80 characters.
    return kept.substr(0, 80);
}

// The limit counts UTF-8 characters, not bytes, through first_characters.
std::string cut_report_text(std::string_view text) { return first_characters(text, 4000); }

}  // namespace porterly::desktop
