/*
 * Moves the job folders of an earlier build into this data folder's "jobs" and records the outcome
 * in "migration-receipt.json". earlier_build_places derives the paths from the data folder's
 * parent and the home folder. migrate_earlier_jobs first confirms that no worker lease is held. It
 * then renames each job folder whose name is free and notes which of the earlier build's folders
 * still exist. The receipt is read back and extended on each run, so moved names build up across
 * starts, and it is written through replace_by_rename.
 */
#include "desktop/startup/migration.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "core/records/record_fields.h"
#include "core/text/json.h"
#include "desktop/jobs/job_failures.h"
#include "desktop/records/record_file.h"
#include "desktop/jobs/recent_jobs.h"
#include "desktop/jobs/saved_records.h"
#include "desktop/startup/app_folders.h"
#include "desktop/startup/run_marker.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

// Returned when any earlier job folder has a live worker lease or its lease cannot be probed; in
// that case no folder has been moved yet.
HostFailure still_running_failure(const std::string& name) {
    return HostFailure{name,
                       advised_error(ErrorCategory::saved_job_unreadable,
                                     "A conversion started by an earlier copy of Porterly is still running, so your "
                                     "earlier jobs were not moved yet.",
                                     "Your jobs and projects are untouched where they are.",
                                     "Wait for the conversion to finish, then open Porterly again."),
                       std::nullopt, "move earlier jobs"};
}

std::string display(const fs::path& path) { return path.string(); }

// Only an absolute value of the variable counts; anything else uses the default under the home
// folder.
fs::path xdg_or(const char* variable, const fs::path& home, const char* relative) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value == '/' ? fs::path(value) : home / relative;
}

}  // namespace

// Writes the receipt as pretty-printed JSON with the five members listed in record_members, the
// same members parse_receipt reads.
std::string receipt_text(const Receipt& receipt) {
    core::Json json = core::Json::object();
    (void)core::write_record(json, receipt);
    return core::dump_json_pretty(json);
}

std::expected<Receipt, std::string> parse_receipt(std::string_view text) {
    auto value = core::parse_json(text);
    // JSON syntax errors get the "struct Receipt: " prefix, so both kinds of failure name the
    // record.
    if (!value) return std::unexpected("struct Receipt: " + value.error());
    Receipt receipt;
    if (auto read = core::read_record(*value, "struct Receipt", receipt); !read) return std::unexpected(read.error());
    return receipt;
}

std::expected<void, HostFailure> write_migration_receipt(const fs::path& data_folder, const Receipt& receipt) {
    fs::path file = data_folder / "migration-receipt.json";
    auto written = replace_by_rename(file, receipt_text(receipt));
    if (!written) return std::unexpected(migration_failure(file, core::IoError::from_errno(written.error())));
    return {};
}

std::optional<MigrationPlaces> earlier_build_places(const fs::path& data_folder,
                                                    const std::optional<fs::path>& home) {
    // The earlier folder is found as a sibling of ours, so a data folder with no real parent gives
    // nothing. Example: "/home/u/.local/share/X" gives the jobs folder
    // "/home/u/.local/share/<earlier identifier>/jobs".
    if (!home || !data_folder.has_parent_path() || data_folder.parent_path() == data_folder) return std::nullopt;
    MigrationPlaces places;
    places.data_folder = data_folder;
    fs::path earlier_data = data_folder.parent_path() / earlier_identifier;
    places.earlier_jobs = earlier_data / "jobs";
    // The leftovers include the earlier jobs folder itself. Renames empty that folder but never
    // remove it, so it is listed as left behind whenever it still exists.
    places.leftovers = {
        xdg_or("XDG_CACHE_HOME", *home, ".cache") / earlier_identifier,
        xdg_or("XDG_STATE_HOME", *home, ".local/state") / earlier_identifier,
        xdg_or("XDG_CONFIG_HOME", *home, ".config") / earlier_identifier,
        places.earlier_jobs,
    };
    return places;
}

std::expected<std::optional<Receipt>, HostFailure> migrate_earlier_jobs(const MigrationPlaces& places) {
    const fs::path& earlier = places.earlier_jobs;
    fs::path jobs = places.data_folder / "jobs";
    std::error_code error;
    // An earlier folder that is our own data folder, or is not a folder, means there is nothing to
    // do. An error from either check counts the same way and gives no receipt.
    if (fs::equivalent(earlier, places.data_folder, error) || !fs::is_directory(earlier, error)) {
        return std::optional<Receipt>();
    }
    auto listed = list_subfolders(earlier, ListingFilter::all_subfolders);
    if (!listed) return std::unexpected(migration_failure(earlier, listed.error()));
    std::vector<ListedFolder> folders = std::move(*listed);
    // Sorting by path fixes the move order, so the receipt lists and the point of any stop are the
    // same from run to run.
    std::ranges::sort(folders, {}, &ListedFolder::path);

    for (const ListedFolder& folder : folders) {
        // Every lease is probed before any rename, so a running conversion blocks the whole move
        // instead of leaving it half done.
        auto held = probe_worker_lease(folder.path);
        if (!held || *held) return std::unexpected(still_running_failure(folder.name));
    }
    fs::create_directories(jobs, error);
    if (error) return std::unexpected(migration_failure(jobs, core::IoError::from_error_code(error)));

    Receipt receipt;
    // A missing or unreadable earlier receipt is ignored and a fresh one is started. The moved
    // list keeps its earlier names, while conflicts and left_behind are rebuilt below.
    if (auto text = read_record_file(places.data_folder / "migration-receipt.json", saved_record_cap)) {
        if (auto earlier_receipt = parse_receipt(*text)) receipt = std::move(*earlier_receipt);
    }
    receipt.from = display(earlier);
    receipt.conflicts.clear();
    for (const ListedFolder& folder : folders) {
        const std::string& name = folder.name;
        fs::path target = jobs / folder.path.filename();
        // symlink_status treats a dangling link or any file as taken, so nothing is renamed over
        // an existing entry; the name is listed as a conflict instead.
        if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
            receipt.conflicts.push_back(name);
            continue;
        }
        fs::rename(folder.path, target, error);
        // The receipt so far is written on a best-effort basis, so folders already moved stay on
        // record before the failure is returned.
        if (error) {
            (void)write_migration_receipt(places.data_folder, receipt);
            return std::unexpected(migration_failure(folder.path.filename(), core::IoError::from_error_code(error)));
        }
        receipt.moved.push_back(name);
    }
    // complete is false whenever at least one name clashed.
    receipt.complete = receipt.conflicts.empty();
    receipt.left_behind.clear();
    for (const fs::path& place : places.leftovers) {
        if (fs::symlink_status(place, error).type() != fs::file_type::not_found) receipt.left_behind.push_back(display(place));
    }
    if (auto written = write_migration_receipt(places.data_folder, receipt); !written) {
        return std::unexpected(written.error());
    }
    return std::optional<Receipt>(std::move(receipt));
}

}  // namespace porterly::desktop
