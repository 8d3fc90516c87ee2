/*
 * Makes a finished payload visible with one rename that never replaces anything, confirms it by
 * synchronising the parent folder, then removes the workspace. Each failure becomes a recovery
 * problem that names the workspace. Only a failed rename leaves nothing at the destination; the
 * later failures say the output may or does exist.
 */
#include "core/publication/publication_commit.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/files/output_path.h"
#include "core/publication/publication_files.h"
#include "core/text/small_ops.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

Problem move_failure(const fs::path& workspace, const fs::path& output, const IoError& error) {
    Problem problem;
    // A missing path during the move means the destination drive or folder went away, so the user
    // is told to reconnect it. Any other error quotes the output path and the error text.
    if (error.kind == IoErrorKind::not_found) {
        problem = recovery_required_problem(workspace,
                                            "The drive or folder the new project was being saved to went away just "
                                            "before it was put in place. Nothing was published at the destination");
        problem.advice =
            "Your project is not changed. The finished copy is kept safe in a hidden working folder on that drive. "
            "Reconnect the drive, then choose Jobs & recovery to finish or remove it. Nothing was lost";
    } else {
        problem = recovery_required_problem(workspace, "The new copy could not be moved into " + output.native() + " (" +
                                                           lower_ascii(io_error_text(error)) +
                                                           "). The finished copy is kept safe");
        problem.advice = "Your finished copy is kept in the hidden folder " + workspace.native() +
                         ". Please leave it there. Use the recovery option of the program you used to move it to a "
                         "drive that can save it safely. Nothing was lost, and no folder was created at the "
                         "destination";
    }
    problem.operation = "commit conversion";
    problem.detail = "final move failed: " + error.display();
    return problem;
}

bool is_gone(const fs::path& path) {
    struct stat status {};
    // Only ENOENT proves absence; any other lstat failure, such as EACCES, counts as the path
    // still being there.
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

}  // namespace

Status commit_conversion(const fs::path& workspace, Lease& lease, const fs::path& payload, const fs::path& output,
                         const fs::path& parent) {
    // The guard's destructor closes the lease on every return below, including a failed move, and
    // only after the workspace removal has been tried.
    struct CloseLast {
        Lease& lease;
        ~CloseLast() { lease.close(); }
    } close_last{lease};

    if (auto moved = rename_without_replace(payload, output); !moved)
        return std::unexpected(move_failure(workspace, output, moved.error()));

    // Once the rename has happened, a failed sync of the parent leaves it unknown whether the
    // output would survive a crash. The problem therefore asks the user to check the folder before
    // running the conversion again.
    if (auto synced = platform::sync_folder(parent); !synced) {
        Problem cause = file_operation_problem(IoError::from_errno(synced.error()));
        Problem problem = recovery_required_problem(
            workspace, "The finished output may already be in place, but Porterly could not confirm it (" +
                           lower_ascii(cause.message) + "). Check the output folder before running the conversion again");
        return std::unexpected(
            with_detail(std::move(problem),
                        "commit confirmation failed: " + (cause.detail.empty() ? cause.message : cause.detail)));
    }

    // A failed removal is forgiven when the workspace is gone anyway. Any error that leaves it in
    // place is reported, even though the output is complete.
    if (auto removed = remove_workspace_tree(workspace); !removed && !is_gone(workspace)) {
        IoError error = IoError::from_errno(removed.error());
        Problem problem = recovery_required_problem(
            workspace, "The output was saved and is complete, but the leftover working folder could not be removed (" +
                           lower_ascii(io_error_text(error)) +
                           "). The output can be used; the working folder can be deleted by hand");
        return std::unexpected(with_detail(std::move(problem), "job cleanup failed: " + error.display()));
    }
    return {};
}

}  // namespace porterly::core
