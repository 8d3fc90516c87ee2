/*
 * Decides what to do with a workspace that an interrupted publication left behind. hold_workspace
 * resolves the folder, takes its lease without waiting, lists what it holds and reads and checks
 * the journal, giving a Held that decide turns into a removal or a refusal. Work is removed only
 * when it is provably abandoned, or when the payload (in the workspace, or at the journal's output
 * once the payload has left the workspace) matches the journal's identity, file names, sizes and
 * SHA-256 digests. Held owns the lease descriptor, so the lock is kept through the decision and
 * any removal. Paths are compared by their slash-separated components, not by their exact text.
 */
#include "core/publication/publication_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/files/bounded_read.h"
#include "core/media/media_check.h"
#include "core/files/output_path.h"
#include "core/files/portable_paths.h"
#include "core/publication/publication_files.h"
#include "core/publication/publication_journal.h"
#include "core/text/utf8.h"
#include "platform/file_lock.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

// Two mebibytes (2 × 1024 × 1024 bytes); read_journal checks it against the size lstat reports and
// again while reading, because the file may grow in between.
constexpr std::uint64_t journal_size_cap = 2'097'152;
constexpr std::string_view abandoned_message =
    "The unfinished conversion was cleaned up. Nothing was published and any folder already at the destination was "
    "left alone. Convert again into a new folder";
constexpr std::string_view committed_message =
    "The finished output was checked and is complete. Do not convert again or replace it";
constexpr std::string_view mismatched_record_message =
    "This saved conversion record does not match where it is stored, so Porterly will not touch it";

struct Components {
    bool absolute = false;
    std::vector<std::string> parts;
    bool operator==(const Components&) const = default;
};

// Splits the native text on '/' and drops empty and "." parts; ".." is kept as an ordinary part.
// For example, "/a//b/./c/" gives absolute with parts a, b, c, and "" gives relative with no
// parts.
Components components_of(const fs::path& path) {
    const std::string& text = path.native();
    Components split;
    split.absolute = !text.empty() && text.front() == '/';
    std::size_t at = 0;
    // The `<=` lets the text after the last slash count as a part; a trailing slash only adds an
    // empty part, which is dropped. After the last part, `at` becomes size + 1 and the loop ends.
    while (at <= text.size()) {
        std::size_t end = text.find('/', at);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(at, end - at);
        if (!part.empty() && part != ".") split.parts.push_back(std::move(part));
        at = end + 1;
    }
    return split;
}

// Every refusal this file makes itself carries the recovery_required code with the item it
// concerns.
std::unexpected<Problem> fail(const fs::path& item, std::string_view cause) {
    return std::unexpected(recovery_required_problem(item, cause));
}

// A plain file-operation problem; recover_publication wraps it as recovery_required before
// returning it.
std::unexpected<Problem> fail_io(int error) { return std::unexpected(file_operation_problem(IoError::from_errno(error))); }

// A removal that reports an error yet left nothing behind counts as done.
std::expected<void, IoError> remove_workspace(const fs::path& workspace) {
    auto removed = remove_workspace_tree(workspace);
    if (removed) return {};
    struct stat status {};
    // Only a missing workspace turns the failed removal into success; the error reported is the
    // removal's own, not the lstat's.
    if (::lstat(workspace.c_str(), &status) != 0 && errno == ENOENT) return {};
    return std::unexpected(IoError::from_errno(removed.error()));
}

struct Held {
    // The realpath of the workspace; every later path is built from it.
    fs::path canonical;
    // Stays closed when the workspace was emptied, or when only a journal was left without a
    // lease.
    platform::FileDescriptor lease;
    // Left default-constructed (so its output is empty) when emptied is set or no journal was
    // found.
    Journal journal;
    bool emptied = false;       // an empty workspace (made, no lease yet) was removed already
    bool journal_written = true;  // false: the crash came before the first journal was in place
    bool journal_next = false;    // a journal write was cut short
};

Result<Journal> read_journal(const fs::path& canonical) {
    const fs::path path = canonical / journal_file_name;
    struct stat status {};
    // lstat does not follow a symlink, so the regular-file check below judges the journal entry
    // itself.
    if (::lstat(path.c_str(), &status) != 0) return fail_io(errno);
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > journal_size_cap)
        return fail(canonical, "Invalid journal");
    // O_NOFOLLOW makes the open fail if the journal was swapped for a symlink after the lstat.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail_io(errno);
    platform::FileDescriptor file(fd);
    std::string text;
    std::array<char, 65'536> block{};
    while (true) {
        ssize_t got = ::read(file.get(), block.data(), block.size());
        if (got < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR) continue;
            return fail_io(errno);
        }
        if (got == 0) break;
        text.append(block.data(), static_cast<std::size_t>(got));
        if (text.size() > journal_size_cap) return fail(canonical, "Invalid journal");
    }
    auto journal = parse_journal(text);
    // The parser's error text becomes the cause that the user is shown.
    if (!journal) return fail(canonical, journal.error());
    return std::move(*journal);
}

// Steps up to and including the journal checks; the lease stays locked in the result.
Result<Held> hold_workspace(const fs::path& workspace) {
    struct stat status {};
    if (::lstat(workspace.c_str(), &status) != 0) return fail_io(errno);
    // A symlinked workspace is refused before realpath could lead to another folder.
    if (S_ISLNK(status.st_mode)) return fail(workspace, "Job is a symlink");

    // realpath allocates its result with malloc, so it is released with std::free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(workspace.c_str(), nullptr), &std::free);
    if (!resolved) return fail_io(errno);
    Held held;
    held.canonical = resolved.get();
    const fs::path& k = held.canonical;

    const fs::path lease_path = k / lease_file_name;
    bool leased = true;
    if (::lstat(lease_path.c_str(), &status) != 0) {
        // Made and left before its lease: an empty folder holds no work, and rmdir refuses any other.
        if (errno == ENOENT && ::rmdir(k.c_str()) == 0) {
            held.emptied = true;
            return held;
        }
        // errno here comes from rmdir when the lease was missing, and otherwise from the lease's
        // lstat.
        const int error = errno;
        // A removal (after a commit or a failure) takes the lease before the journal, so a crash
        // between leaves a journal that no running conversion holds: the journal judges it.
        struct stat journal_status {};
        const fs::path journal_path = k / journal_file_name;
        // Only rmdir's "not empty" errors, with a regular journal present, continue without a
        // lease; any other failure returns its original error.
        if ((error != ENOTEMPTY && error != EEXIST) || ::lstat(journal_path.c_str(), &journal_status) != 0 ||
            !S_ISREG(journal_status.st_mode))
            return fail_io(error);
        leased = false;
    }
    if (leased) {
        if (!S_ISREG(status.st_mode)) return fail(k, "Invalid lease");
        auto opened = platform::open_lock_file(lease_path);
        if (!opened) return fail_io(opened.error());
        held.lease = platform::FileDescriptor(*opened);
        // The lock is tried without waiting; EWOULDBLOCK means another process holds the lease.
        if (auto locked = platform::lock_exclusive_now(held.lease.get()); !locked) {
            if (locked.error() == EWOULDBLOCK) return fail(k, "This conversion is still running. Wait for it to finish");
            return fail(k, lock_failure_text(locked.error()));
        }
    }

    // Any entry other than the lease, the journal, its temporary and the payload folder stops
    // recovery and leaves everything in place.
    DirectoryEntryNames names(k);
    std::optional<IoError> listing_error;
    bool has_journal = false;
    bool has_payload = false;
    while (auto name = names.next(listing_error)) {
        if (*name == journal_file_name) {
            has_journal = true;
        } else if (*name == journal_temporary_name) {
            held.journal_next = true;
        } else if (*name == payload_folder_name) {
            has_payload = true;
        } else if (*name != lease_file_name) {
            return fail(k, "Unknown job content; retained for review");
        }
    }
    // A listing failure is reported only after the loop has stopped.
    if (listing_error) return std::unexpected(file_operation_problem(*listing_error));
    // The first journal is in place before any payload is made, and nothing is committed before a
    // journal records it: a lease with at most a cut-short first journal is abandoned work.
    if (!has_journal && !has_payload) {
        held.journal_written = false;
        return held;
    }

    held.journal = TRY(read_journal(k));
    const Journal& journal = held.journal;
    // The output's parent must be the workspace's own canonical parent, so a journal found in
    // another folder is refused.
    if (journal.version != journal_version ||
        !same_parent(parent_folder_of(journal.output), parent_folder_of(k)))
        return fail(k, mismatched_record_message);
    // The recorded output must already be in normalized form; one that only normalizes to itself
    // after changes is refused.
    const fs::path normalized = TRY(normalize_output_path(journal.output));
    if (!same_path(normalized, journal.output)) return fail(k, mismatched_record_message);
    // Every entry name is checked as a relative path before verify_payload and
    // walk_payload_inventory rely on it.
    for (const auto& [relative, entry] : journal.entries) TRY(validate_relative_path(relative));
    return held;
}

// The outcome names the journal's output, which is empty when no journal was read.
Result<RecoveryOutcome> removed_with(const Held& held, std::string_view status, std::string_view message) {
    if (auto removed = remove_workspace(held.canonical); !removed)
        return std::unexpected(recovery_required_problem(held.canonical, removed.error()));
    return RecoveryOutcome{held.journal.output, std::string(status), std::string(message)};
}

Result<RecoveryOutcome> decide(const Held& held) {
    const Journal& journal = held.journal;
    const fs::path& k = held.canonical;
    // An emptied workspace has no journal, so its outcome has an empty output path and nothing is
    // left to remove.
    if (held.emptied) return RecoveryOutcome{{}, std::string(abandoned_stage_removed), std::string(abandoned_message)};
    // Abandoned work: at most a cut-short first journal exists, so the whole workspace is removed.
    if (!held.journal_written) return removed_with(held, abandoned_stage_removed, abandoned_message);
    // A journal without the payload's identity was written before the payload was complete, and
    // the commit only ever follows the journal that records it: nothing was published.
    if (journal.building || !journal.identity) return removed_with(held, abandoned_stage_removed, abandoned_message);
    // A cut-short journal write after the payload was complete is not ours to judge.
    if (held.journal_next) return fail(k, "Unknown job content; retained for review");

    const fs::path payload = k / payload_folder_name;
    struct stat status {};
    // A missing payload folder means the payload left the workspace, so the output at the
    // journal's path is verified in its place.
    if (::lstat(payload.c_str(), &status) != 0) {
        if (errno != ENOENT) return std::unexpected(recovery_required_problem(k, IoError::from_errno(errno)));
        if (auto verified = verify_payload(journal.output, journal); !verified)
            return std::unexpected(recovery_required_problem(k, verified.error()));
        return removed_with(held, committed_output_verified, committed_message);
    }
    // The payload is still in the workspace; any mismatch keeps everything and becomes a
    // recovery_required problem.
    if (auto verified = verify_payload(payload, journal); !verified)
        return std::unexpected(recovery_required_problem(k, verified.error()));
    // A complete payload whose journal asks for review is kept, and the user is sent back to
    // review.
    if (journal.requires_review) {
        Problem problem = recovery_required_problem(
            k, "This interrupted conversion needs a fresh review because the project, the destination or the chosen "
               "options may have changed");
        problem.advice =
            "Your project is not changed, and the finished work is kept. Review the project again, then convert into "
            "a new folder. Recovery never saves an unreviewed conversion or replaces an existing folder";
        return std::unexpected(std::move(problem));
    }
    // A complete payload that was never committed and needs no review is removed as abandoned.
    return removed_with(held, abandoned_stage_removed, abandoned_message);
}

}  // namespace

// For example, "/a/b/" and "/a//b" are the same path, but "a/b" and "/a/b" are not, because only
// one of them is absolute.
bool same_path(const fs::path& a, const fs::path& b) { return components_of(a) == components_of(b); }

bool same_parent(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same_path(*a, *b);
}

// For example, "/a/b" gives "/a", and "/a" gives "/". "a", "/" and "" give none, because there is
// no folder left to name.
std::optional<fs::path> parent_folder_of(const fs::path& path) {
    Components split = components_of(path);
    if (split.parts.empty()) return std::nullopt;
    split.parts.pop_back();
    if (split.parts.empty() && !split.absolute) return std::nullopt;
    std::string text = split.absolute ? "/" : "";
    for (std::size_t i = 0; i < split.parts.size(); ++i) {
        if (i > 0) text += '/';
        text += split.parts[i];
    }
    return fs::path(text);
}

Result<RecoveryOutcome> recover_publication(const fs::path& workspace) {
    auto held = hold_workspace(workspace);
    if (!held) {
        // A problem that already has the recovery_required code passes through unchanged; any
        // other problem is wrapped with the workspace as its item.
        if (held.error().code == ProblemCode::recovery_required) return std::unexpected(std::move(held).error());
        return std::unexpected(recovery_required_problem(workspace, held.error()));
    }
    // The lease is released when `held` goes, after the decision and any removal.
    return decide(*held);
}

Status verify_payload(const fs::path& payload, const Journal& journal) {
    struct stat status {};
    if (::lstat(payload.c_str(), &status) != 0) return fail_io(errno);
    bool is_folder = S_ISDIR(status.st_mode);
    // A symlink is always refused, and the payload must be a folder exactly when the journal
    // records one.
    if (S_ISLNK(status.st_mode) || is_folder != journal.folder) return fail(payload, "Payload type changed");

    // The identity read from the payload must equal the recorded one; a journal without an
    // identity always fails here.
    const Identity identity = TRY(folder_identity(payload));
    if (!journal.identity || *journal.identity != identity)
        return fail(payload, "Porterly cannot confirm these files are the ones it made");

    PayloadInventory inventory;
    if (journal.folder)
        TRY(walk_payload_inventory(payload, "", inventory, journal.entries));
    else
        inventory.emplace("file", payload);

    // Both maps are ordered by key, so walking them in lockstep with equal sizes proves they hold
    // the same names.
    bool same_names = inventory.size() == journal.entries.size();
    auto entry = journal.entries.begin();
    for (auto file = inventory.begin(); same_names && file != inventory.end(); ++file, ++entry)
        same_names = file->first == entry->first;
    if (!same_names) return fail(payload, "Payload inventory changed");

    for (const auto& [relative, recorded] : journal.entries) {
        // at() cannot throw here, because the names were just proven equal.
        const fs::path& path = inventory.at(relative);
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return fail_io(errno);
        platform::FileDescriptor file(fd);
        struct stat opened {};
        // The size is taken from the opened descriptor, so it belongs to the same file that is
        // hashed next.
        if (::fstat(file.get(), &opened) != 0) return fail_io(errno);
        if (static_cast<std::uint64_t>(opened.st_size) != recorded.size) return fail(path, "Payload size changed");
        HashedAsset hashed = TRY(hash_asset(file.get()));
        if (hashed.sha256 != recorded.sha256) return fail(path, "Payload bytes changed");
    }
    return {};
}

Status walk_payload_inventory(const fs::path& root, const std::string& relative_folder, PayloadInventory& inventory,
                              const std::map<std::string, JournalEntry>& entries) {
    const fs::path folder = relative_folder.empty() ? root : root / relative_folder;
    DirectoryEntryNames names(folder);
    std::optional<IoError> listing_error;
    while (auto name = names.next(listing_error)) {
        // Relative names always use "/" between parts, matching the journal's entry keys.
        std::string relative = relative_folder.empty() ? *name : relative_folder + "/" + *name;
        const fs::path path = folder / *name;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) return fail_io(errno);
        if (S_ISDIR(status.st_mode)) {
            // A folder is entered only when at least one journal entry lies below it; the prefix
            // is matched after repair_utf8, with "/" added so that "ab" does not match an entry
            // under "abc/".
            const std::string prefix = repair_utf8(relative) + "/";
            bool named = false;
            for (const auto& [entry_path, entry] : entries) {
                if (entry_path.starts_with(prefix)) {
                    named = true;
                    break;
                }
            }
            if (!named) return fail(root, "Unknown directory; retained for review");
            TRY(walk_payload_inventory(root, relative, inventory, entries));
        } else if (S_ISLNK(status.st_mode)) {
            // Symlinks are never followed or removed; the whole check stops and leaves the content
            // in place.
            return fail(root, "Symlink encountered; content preserved");
        } else if (S_ISREG(status.st_mode)) {
            // Only regular files with UTF-8 relative names enter the inventory; a device, socket
            // or other object is refused below.
            if (!is_utf8(relative)) return fail(root, "Non-UTF8 inventory path");
            inventory.emplace(std::move(relative), path);
        } else {
            return fail(root, "Unknown filesystem object");
        }
    }
    if (listing_error) return std::unexpected(file_operation_problem(*listing_error));
    return {};
}

}  // namespace porterly::core
