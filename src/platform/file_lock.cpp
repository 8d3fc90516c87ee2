/*
 * Creates or opens a lock file and takes a non-blocking exclusive flock on it. Creating shares the
 * create_new_file fault point, while opening has none.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/fault_points.h"

namespace porterly::platform {

std::expected<int, int> create_lock_file(const std::filesystem::path& path) {
    if (auto injected = fault_before("create_new_file", path.native())) return std::unexpected(*injected);
    // O_EXCL fails with EEXIST if the file already exists, and O_NOFOLLOW fails if the last path
    // component is a symbolic link.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(errno);
    fault_after("create_new_file");
    return fd;
}

std::expected<int, int> open_lock_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    return fd;
}

SysStatus lock_exclusive_now(int fd) {
    if (auto injected = fault_before("lock_exclusive")) return std::unexpected(*injected);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // An interrupted flock is retried; any other error, such as EWOULDBLOCK, is returned.
        if (errno == EINTR) continue;
        return std::unexpected(errno);
    }
    fault_after("lock_exclusive");
    return {};
}

}  // namespace porterly::platform
