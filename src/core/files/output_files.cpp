/*
 * Writes a whole new project folder from a map of relative names to bytes, and builds the
 * user-facing problem for any write failure. write_output_files makes the output folder, then for
 * each file creates its missing parent folders and writes the file new and synced, remembering
 * each folder it made. Only after every file succeeds are those folders, the output and the
 * output's parent synced. Any failure, a rejected name included, removes the output folder whole
 * and returns the first problem, with any cleanup failure appended as detail.
 */
#include "core/files/output_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "core/files/durable_file.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

Problem describe_write_failure(const fs::path& output, const IoError& error) {
    std::string_view message;
    std::string_view advice;
    // Out of space is recognised first, by its OS code. Any kind other than not-found then gets
    // the general message, so only not-found means the drive or folder went away mid-write.
    if (error.os_code == ENOSPC) {
        message = "The disk ran out of space while the new project was being written. Nothing was kept";
        advice = "Your project is not changed. Free some space on that disk or choose another disk, then convert again";
    } else if (error.kind != IoErrorKind::not_found) {
        message = "The new project could not be written there. Nothing was kept";
        advice = "Choose a new, empty location you can write to";
    } else {
        message =
            "The drive or folder the new project was being saved to went away while it was being written. Nothing "
            "was kept";
        advice =
            "Your project is not changed. Reconnect the drive, then convert again. Anything unfinished on it is "
            "marked and can be removed from Jobs & recovery";
    }
    return with_detail(refuse("convert session", output.string(), message, advice), error.display());
}

// An empty error gives no problem, so callers can pass an optional result straight through.
std::optional<Problem> describe_optional_write_failure(const fs::path& output, const std::optional<IoError>& error) {
    if (!error) return std::nullopt;
    return describe_write_failure(output, *error);
}

namespace {

// Creates every missing folder from `root` down to `folder`, remembering each one made.
std::optional<IoError> create_folders(const fs::path& folder, std::set<fs::path>& made) {
    // made starts out holding the output folder, so the recursion stops there without an lstat.
    if (made.contains(folder)) return std::nullopt;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return std::nullopt;
        // Anything other than a folder standing on the way is reported as ENOTDIR.
        return IoError::from_errno(ENOTDIR);
    }
    // Parents are made before the child, and the first failure ends the chain.
    if (auto parent_error = create_folders(folder.parent_path(), made)) return parent_error;
    if (auto created = platform::make_folder(folder, 0777); !created) return IoError::from_errno(created.error());
    made.insert(folder);
    return std::nullopt;
}

// A writer's file names stay inside the output folder.
bool is_plain_relative(const fs::path& relative) {
    if (relative.empty() || relative.is_absolute()) return false;
    for (const auto& part : relative) {
        // Rejecting "." and ".." parts and absolute names keeps every target under output; joining
        // an absolute name with "/" would discard output altogether.
        if (part == ".." || part == ".") return false;
    }
    return true;
}

}  // namespace

Status write_output_files(const fs::path& output, const OutputFiles& files) {
    // The output folder is made before any file, so its parent must already exist.
    if (auto made = platform::make_folder(output, 0777); !made)
        return std::unexpected(describe_write_failure(output, IoError::from_errno(made.error())));

    // Holds output plus the folders this call creates, in path order; these are the folders synced
    // once all files are written.
    std::set<fs::path> folders{output};
    std::optional<Problem> failure;
    for (const auto& [relative, bytes] : files) {
        fs::path relative_path(relative);
        if (!is_plain_relative(relative_path)) {
            failure = describe_write_failure(output, IoError::from_errno(EINVAL));
            break;
        }
        fs::path target = output / relative_path;
        // Each file's folders are created just before the file, so an order of keys that lists
        // "a/b/c" first still works.
        if (auto folder_error = create_folders(target.parent_path(), folders)) {
            failure = describe_write_failure(output, *folder_error);
            break;
        }
        auto written = write_new_file(target, bytes, [&](const IoError& error) { return describe_write_failure(output, error); });
        if (!written) {
            failure = std::move(written).error();
            break;
        }
    }
    if (!failure) {
        // The parent is synced so the output folder's own entry lasts as well.
        folders.insert(output.has_parent_path() ? output.parent_path() : fs::path("."));
        for (const auto& folder : folders) {
            if (auto synced = platform::sync_folder(folder); !synced) {
                failure = describe_write_failure(output, IoError::from_errno(synced.error()));
                break;
            }
        }
    }
    if (!failure) return {};

    std::error_code removal;
    // Cleanup removes everything under output, including files that were fully written before the
    // failure.
    fs::remove_all(output, removal);
    if (removal) {
        failure = with_detail(std::move(*failure),
                              "cleanup also failed: " + IoError::from_error_code(removal).display());
    }
    return std::unexpected(std::move(*failure));
}

}  // namespace porterly::core
