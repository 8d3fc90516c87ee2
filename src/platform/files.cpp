/*
 * Wraps the POSIX and Linux file-system calls with errno results. Most of them ask fault_before
 * first and return an injected error instead of acting. They call fault_after only once the real
 * call has succeeded, so a plan can fail a call or end the process on either side of it.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/fault_points.h"
#include "platform/file_descriptor.h"

namespace porterly::platform {

namespace {

SysStatus fsync_retrying(int fd) {
    // An fsync interrupted by a signal is retried until it completes or fails with another error.
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno);
    }
    return {};
}

}  // namespace

SysStatus full_sync(int fd) {
    if (auto injected = fault_before("full_sync")) return std::unexpected(*injected);
    auto synced = fsync_retrying(fd);
    if (synced) fault_after("full_sync");
    return synced;
}

// Offset 0 and length 0 ask sync_file_range for the whole file. The call only starts writeback and
// its result is dropped, so durability still needs full_sync.
void start_writeback(int fd) { (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

void start_writeback(int fd, std::uint64_t offset, std::uint64_t length) {
    (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

SysStatus sync_folder(const std::filesystem::path& folder) {
    if (auto injected = fault_before("sync_folder", folder.native())) return std::unexpected(*injected);
    // A folder is synced through a read-only descriptor opened on it, and FileDescriptor closes it
    // on every return.
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return std::unexpected(errno);
    auto synced = fsync_retrying(fd.get());
    if (synced) fault_after("sync_folder");
    return synced;
}

SysStatus rename_exclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto injected = fault_before("rename_exclusive", from.native())) return std::unexpected(*injected);
    // RENAME_NOREPLACE makes the rename fail with EEXIST rather than overwrite an existing target.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return std::unexpected(errno);
    fault_after("rename_exclusive");
    return {};
}

SysStatus rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto injected = fault_before("rename_replacing", from.native())) return std::unexpected(*injected);
    // A plain rename replaces an existing target.
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno);
    fault_after("rename_replacing");
    return {};
}

SysStatus make_folder(const std::filesystem::path& path, unsigned mode) {
    if (auto injected = fault_before("make_folder", path.native())) return std::unexpected(*injected);
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) return std::unexpected(errno);
    fault_after("make_folder");
    return {};
}

SysStatus remove_tree(const std::filesystem::path& path) {
    if (auto injected = fault_before("remove_tree", path.native())) return std::unexpected(*injected);
    std::error_code error;
    std::filesystem::remove_all(path, error);
    // If remove_all reports an error whose code is 0, EIO is returned so the result still reads as
    // a failure.
    if (error) return std::unexpected(error.value() != 0 ? error.value() : EIO);
    fault_after("remove_tree");
    return {};
}

std::expected<int, int> create_new_file(const std::filesystem::path& path) {
    if (auto injected = fault_before("create_new_file", path.native())) return std::unexpected(*injected);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(errno);
    fault_after("create_new_file");
    return fd;
}

SysStatus write_all(int fd, const void* data, std::size_t size) {
    if (auto injected = fault_before("write_all")) return std::unexpected(*injected);
    const auto* bytes = static_cast<const char*>(data);
    // write may accept fewer bytes than asked; the loop moves past what was written and retries on
    // EINTR.
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    fault_after("write_all");
    return {};
}

SysStatus close_file(int fd) {
    // An EINTR from close counts as success, and close is not called again for this descriptor.
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(errno);
    return {};
}

}  // namespace porterly::platform
