#include "desktop/records/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_descriptor.h"

namespace porterly::desktop {

namespace {

std::unexpected<RecordReadError> io_failure(int code) {
    return std::unexpected(RecordReadError{false, core::IoError::from_errno(code)});
}

}  // namespace

std::expected<std::string, RecordReadError> read_record_file(const std::filesystem::path& path, std::uint64_t cap) {
    // Non-blocking open: a named pipe put in place of a record must not stall the reader.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return io_failure(errno);
    platform::FileDescriptor closer(fd);

    struct stat status {};
    if (::fstat(fd, &status) != 0) return io_failure(errno);
    if (S_ISDIR(status.st_mode)) return io_failure(EISDIR);
    if (!S_ISREG(status.st_mode))
        return std::unexpected(RecordReadError{
            false, core::IoError::without_code(core::IoErrorKind::invalid_input, "not an ordinary file")});
    if (static_cast<std::uint64_t>(status.st_size) > cap) return std::unexpected(RecordReadError{true, {}});

    // The file may grow after the status was taken: read at most one byte past the cap.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    const std::uint64_t limit = cap + 1;
    while (filled < limit) {
        if (filled == bytes.size())
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, filled * 2 + 4096)));
        ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return io_failure(errno);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > cap) return std::unexpected(RecordReadError{true, {}});
    bytes.resize(filled);
    return bytes;
}

}  // namespace porterly::desktop
