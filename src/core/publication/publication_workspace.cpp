/*
 * Starts every publication: it creates a hidden workspace beside the output, takes the workspace's
 * lease, writes the first journal, and, once an observer path is installed, durably writes a
 * pointer to the workspace there. Any failure after the folder exists goes through
 * cleanup_working_folder, which removes the folder and closes the lease. The observer path is
 * process-wide state guarded by a mutex and can be set only once.
 */
#include "core/publication/publication_workspace.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>
#include <string>

#include "core/files/output_path.h"
#include "core/publication/publication_files.h"
#include "core/publication/publication_journal.h"
#include "platform/file_lock.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

// Guards observer_path, which install_publication_observer and publication_observer may use from
// different threads.
std::mutex observer_lock;
std::optional<fs::path> observer_path;

// The number of random names create_hidden_workspace tries before it gives up.
constexpr int workspace_name_attempts = 65'536;

}  // namespace

Status install_publication_observer(const fs::path& pointer_path) {
    std::lock_guard guard(observer_lock);
    if (observer_path)
        return std::unexpected(recovery_required_problem(pointer_path, "Publication observer already installed"));
    observer_path = pointer_path;
    return {};
}

std::optional<fs::path> publication_observer() {
    std::lock_guard guard(observer_lock);
    return observer_path;
}

// Each name is the prefix plus six symbols from a 62-symbol alphabet. A name that already exists
// (EEXIST) is retried with a fresh one, and any other error stops at once. The folder is made with
// mode 0700.
Result<fs::path> create_hidden_workspace(const fs::path& parent) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    // The generator is seeded once per call from random_device, then drawn from for every attempt.
    std::mt19937_64 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int attempt = 0; attempt < workspace_name_attempts; ++attempt) {
        std::string name(workspace_name_prefix);
        for (int i = 0; i < 6; ++i) name += alphabet[pick(random)];
        fs::path candidate = parent / name;
        auto made = platform::make_folder(candidate, 0700);
        if (made) return candidate;
        if (made.error() != EEXIST) return std::unexpected(file_operation_problem(IoError::from_errno(made.error())));
    }
    return std::unexpected(
        file_operation_problem(IoError::without_code(IoErrorKind::already_exists, "too many temporary files exist")));
}

Result<Lease> take_new_lease(const fs::path& workspace) {
    auto created = platform::create_lock_file(workspace / lease_file_name);
    if (!created) return std::unexpected(file_operation_problem(IoError::from_errno(created.error())));
    Lease lease(*created);
    if (auto locked = platform::lock_exclusive_now(*created); !locked)
        return std::unexpected(recovery_required_problem(workspace, lock_failure_text(locked.error())));
    return lease;
}

Result<OpenPublication> open_publication(const fs::path& parent, const Journal& first_journal) {
    OpenPublication opened;
    opened.workspace = TRY(create_hidden_workspace(parent));

    // The workspace path is set before this lambda can run, so every failure after creation
    // removes the folder and closes the lease.
    auto fail = [&](Problem problem) -> Result<OpenPublication> {
        return std::unexpected(cleanup_working_folder(opened.workspace, opened.lease, std::move(problem)));
    };
    auto lease = take_new_lease(opened.workspace);
    if (!lease) return fail(std::move(lease).error());
    opened.lease = std::move(*lease);
    // The lease is in place before the first journal, and the journal before any pointer; recovery
    // relies on this order.
    if (auto written = write_journal(opened.workspace, first_journal); !written) return fail(std::move(written).error());

    if (auto pointer_path = publication_observer()) {
        auto bytes = write_publication_pointer(PublicationPointer{opened.workspace, first_journal.output});
        if (!bytes) return fail(manifest_json_problem(bytes.error()));
        // Written whole under a temporary name and renamed into place, so a crash never leaves a
        // pointer cut short.
        fs::path temporary = pointer_path->parent_path() / (pointer_path->filename().native() + ".partial");
        std::error_code stale;
        // A partial file left by an earlier run is removed first; an error from that removal is
        // ignored.
        fs::remove(temporary, stale);
        if (auto written = write_file_durably(temporary, *bytes); !written) return fail(std::move(written).error());
        if (auto renamed = platform::rename_exclusive(temporary, *pointer_path); !renamed) {
            fs::remove(temporary, stale);
            return fail(file_operation_problem(IoError::from_errno(renamed.error())));
        }
        // The parent folder is synced so that the rename itself survives a crash.
        if (auto synced = sync_folder_durably(pointer_path->parent_path()); !synced)
            return fail(std::move(synced).error());
    }
    return opened;
}

Problem cleanup_working_folder(const fs::path& workspace, Lease& lease, Problem problem) {
    auto removed = remove_workspace_tree(workspace);
    // The lease is closed only after the removal, so the folder stays locked while its tree is
    // deleted.
    lease.close();
    // When the removal fails, the problem keeps its code and only gains a detail, so
    // recovery_required problems still send the user to recovery.
    if (!removed) return with_detail(std::move(problem), "working folder cleanup failed: " + IoError::from_errno(removed.error()).display());
    if (problem.code != ProblemCode::recovery_required) return problem;

    // The cause stays; what the user is told to do changes, and nothing claims a kept copy.
    Problem settled = refuse("publish conversion", problem.item, problem.detail.empty() ? problem.message : problem.detail,
                             "Your project is not changed. Nothing was published and the unfinished copy was removed. "
                             "Choose a new empty folder, then convert again");
    return settled;
}

}  // namespace porterly::core
