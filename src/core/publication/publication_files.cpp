/*
 * Does the durable file work of a publication and keeps a process-wide record, keyed by device and
 * inode, of files that a copy has already hashed and synchronised. copy_source_audio fills the
 * record through remember_copied_file when its pipeline finishes a file. hash_payload_file later
 * takes a record out and trusts it only while the file's state and size are unchanged; otherwise
 * it flushes and rereads the file. One mutex guards the record, since copies run on several
 * threads.
 */
#include "core/publication/publication_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/files/bounded_read.h"
#include "core/files/copy_pipeline.h"
#include "core/media/media_check.h"
#include "core/errors/cancellation.h"
#include "core/files/durable_file.h"
#include "core/files/file_state.h"
#include "core/files/output_path.h"
#include "core/bytes/sha256.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

Problem errno_problem(int error) { return file_operation_problem(IoError::from_errno(error)); }

// A copied file as it stood when its copy finished.
struct CopiedFile {
    FileState state;
    JournalEntry entry;
    // True when the copy already flushed the file to the device; only then may hashing skip its
    // own flush.
    bool synced = false;
};

struct CopiedFiles {
    std::mutex lock;
    std::map<std::pair<dev_t, ino_t>, CopiedFile> files;
};

CopiedFiles& copied_files() {
    static CopiedFiles copied;
    return copied;
}

// The remembered copy of the file now open as `status`, taken out of the record.
std::optional<CopiedFile> take_copied_file(const struct stat& status) {
    CopiedFiles& copied = copied_files();
    std::lock_guard guard(copied.lock);
    auto found = copied.files.find({status.st_dev, status.st_ino});
    if (found == copied.files.end()) return std::nullopt;
    // The record is erased before it is judged, so each remembered copy is used at most once, and
    // a stale one is dropped rather than kept.
    CopiedFile file = std::move(found->second);
    copied.files.erase(found);
    // A changed state or size means the file was touched after its copy, so the recorded digest no
    // longer counts.
    if (file.state != FileState::of(status) ||
        file.entry.size != static_cast<std::uint64_t>(status.st_size))
        return std::nullopt;
    return file;
}

}  // namespace

void remember_copied_file(int fd, const JournalEntry& entry, bool synced) {
    struct stat status {};
    // A descriptor that cannot be stat'ed is simply not remembered, and hashing then reads the
    // file back.
    if (::fstat(fd, &status) != 0) return;
    CopiedFiles& copied = copied_files();
    std::lock_guard guard(copied.lock);
    copied.files.insert_or_assign({status.st_dev, status.st_ino}, CopiedFile{FileState::of(status), entry, synced});
}

Status write_file_durably(const fs::path& path, std::string_view bytes) {
    auto created = TRY_MAP(platform::create_new_file(path), errno_problem);
    platform::FileDescriptor file(created);
    TRY(write_in_pieces(file.get(), bytes, file_operation_problem));
    if (auto synced = platform::full_sync(file.get()); !synced) return std::unexpected(errno_problem(synced.error()));
    // The descriptor is taken out of its owner so that close's own error can be returned; a failed
    // close is reported like a failed write.
    if (auto closed = platform::close_file(file.release()); !closed)
        return std::unexpected(errno_problem(closed.error()));
    return {};
}

Status copy_source_audio(const fs::path& source, std::uint64_t reviewed_size, std::string_view reviewed_sha256,
                         const fs::path& target) {
    platform::FileDescriptor input = TRY(open_regular_file(
        source, "copy source audio",
        "Keep the original media. Restore the complete audio file, then retry to a fresh destination"));
    auto created = TRY_MAP(platform::create_new_file(target), errno_problem);
    CopyPipeline pipeline(true);
    pipeline.begin_file(platform::FileDescriptor(created));
    auto unwritable = [](const CopyPipeline::Fault& fault) { return errno_problem(fault.error); };
    HashedAsset copied = TRY(hash_and_copy(input.get(), pipeline, CopyFailureWords{file_operation_problem, unwritable}));
    // The refusal can be decided only after the whole source has been copied and hashed, since the
    // digest needs every byte.
    if (copied.bytes != reviewed_size || copied.sha256 != reviewed_sha256)
        return std::unexpected(refuse_source_audio(source, "The project changed after it was reviewed. Review it again"));
    // The finishing step flushes the target and only then records it as synchronised. A nonzero
    // return is the errno of the failed flush, which finish reports as a fault.
    pipeline.end_file([entry = JournalEntry{copied.bytes, std::move(copied.sha256)}](int fd) {
        if (auto synced = platform::full_sync(fd); !synced) return synced.error();
        remember_copied_file(fd, entry, true);
        return 0;
    });
    if (auto written = pipeline.finish(); !written) return std::unexpected(unwritable(written.error()));
    return {};
}

Status sync_folder_durably(const fs::path& folder) {
    if (auto synced = platform::sync_folder(folder); !synced) return std::unexpected(errno_problem(synced.error()));
    return {};
}

platform::SysStatus remove_workspace_tree(const fs::path& workspace) {
    std::error_code error;
    // An error opening or reading the folder ends the loop quietly, and the final remove_tree then
    // decides the result.
    for (fs::directory_iterator it(workspace, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        // The journal is skipped here so that it stays until the last remove_tree, which takes it
        // together with the folder.
        if (it->path().filename() == journal_file_name) continue;
        if (auto removed = platform::remove_tree(it->path()); !removed) return removed;
    }
    return platform::remove_tree(workspace);
}

Result<Identity> folder_identity(const fs::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) return std::unexpected(errno_problem(errno));
    return Identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

Result<JournalEntry> hash_payload_file(const fs::path& path) {
    // O_NOFOLLOW makes a symbolic link at the path fail to open, instead of hashing whatever it
    // points to.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno_problem(errno));
    platform::FileDescriptor file(fd);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return std::unexpected(errno_problem(errno));
    std::optional<CopiedFile> copied = take_copied_file(status);
    // A writer's files are written without a flush of their own; none may be committed unsynchronised.
    if (!copied || !copied->synced)
        if (auto synced = platform::full_sync(file.get()); !synced) return std::unexpected(errno_problem(synced.error()));
    if (copied) return std::move(copied->entry);

    auto piece = std::make_unique<char[]>(durable_piece_size);
    Sha256 hasher;
    while (true) {
        TRY(check_cancelled());
        ssize_t got = ::read(file.get(), piece.get(), durable_piece_size);
        if (got < 0) {
            // A read interrupted by a signal is retried; cancellation is checked again before
            // every piece.
            if (errno == EINTR) continue;
            return std::unexpected(errno_problem(errno));
        }
        if (got == 0) break;
        hasher.update(piece.get(), static_cast<std::size_t>(got));
    }
    // The size is the one fstat gave when the file was opened, not a count of the bytes read.
    return JournalEntry{static_cast<std::uint64_t>(status.st_size), digest_hex(hasher.finish())};
}

std::string lock_failure_text(int error) {
    if (error == EWOULDBLOCK) return "lock acquisition failed because the operation would block";
    return "lock acquisition failed due to I/O error";
}

Problem recovery_required_problem(const fs::path& path, std::string_view cause) {
    Problem problem;
    problem.operation = "recover publication";
    problem.item = path.native();
    // The user sees the cause in plain words while the detail keeps it unchanged, and the advice
    // is always the shared recovery text.
    problem.message = plain_words(cause);
    problem.advice = std::string(recovery_advice);
    problem.detail = std::string(cause);
    problem.code = ProblemCode::recovery_required;
    return problem;
}

Problem recovery_required_problem(const fs::path& path, const IoError& cause) {
    return recovery_required_problem(path, cause.display());
}

Problem recovery_required_problem(const fs::path& path, const Problem& cause) {
    // The cause is flattened into one line made of its operation, item, message and advice.
    return recovery_required_problem(path, cause.operation + ": " + cause.item + ": " + cause.message + ". " + cause.advice);
}


}  // namespace porterly::core
