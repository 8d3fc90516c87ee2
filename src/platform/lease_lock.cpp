/*
 * Opens the lock file and tries flock once without waiting. The returned FileLock owns the
 * descriptor, so any early return closes it and drops a half-taken lock.
 */
#include "platform/lease_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace porterly::platform {

void FileLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::expected<FileLock, LockError> lock_file_exclusive(const std::filesystem::path& path, LockOpen open) {
    int flags = O_RDWR | O_CLOEXEC;
    if (open == LockOpen::create_if_missing) flags |= O_CREAT;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return std::unexpected(LockError{LockFailure::open_failed, errno});
    FileLock lock(fd);
    int result = 0;
    // A signal interrupting flock says nothing about who holds the lock, so EINTR is retried; only
    // EWOULDBLOCK means another holder.
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is copied first because the FileLock destructor calls close on return, which may
        // overwrite it.
        int error = errno;
        return std::unexpected(
            LockError{error == EWOULDBLOCK ? LockFailure::held_elsewhere : LockFailure::lock_failed, error});
    }
    return lock;
}

}  // namespace porterly::platform
