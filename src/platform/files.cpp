#include "platform/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace porterly::platform {

SysStatus full_sync(int fd) {
    if (::fsync(fd) != 0) return std::unexpected(errno);
    return {};
}

SysStatus sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    auto synced = full_sync(fd);
    ::close(fd);
    return synced;
}

SysStatus sync_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(errno);
    auto synced = full_sync(fd);
    ::close(fd);
    return synced;
}

SysStatus rename_exclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return std::unexpected(errno);
    return {};
}

std::expected<int, int> create_new_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(errno);
    return fd;
}

SysStatus write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

SysStatus close_file(int fd) {
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(errno);
    return {};
}

}  // namespace porterly::platform
