/*
 * Serves ByteSource reads from one cached block. A read that lies wholly inside the bytes already
 * buffered comes back as a view into the buffer. Any other read refills the buffer starting at the
 * requested offset. Because views point into the buffer, each one lasts only until a later read
 * refills it.
 */
#include "core/files/file_window.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace porterly::core {

FileWindow::FileWindow(int fd, std::uint64_t size, std::size_t block_size)
    : fd_(fd), size_(size), buffer_(block_size) {}

std::expected<ByteView, IoError> FileWindow::read(std::uint64_t offset, std::size_t length) {
    auto past_end = [] {
        return std::unexpected(IoError::without_code(IoErrorKind::unexpected_eof, "failed to fill whole buffer"));
    };
    if (!fits(size_, offset, length) || length > buffer_.size()) return past_end();
    // Example with a 1 MiB buffer filled from 0: a read of 100 bytes at 1'048'500 has only 76
    // buffered bytes left, so the buffer is refilled from 1'048'500. The order of subtractions
    // keeps every term non-negative.
    if (offset < start_ || offset - start_ > filled_ || filled_ - (offset - start_) < length) {
        if (auto filled = fill(offset); !filled) return std::unexpected(filled.error());
        // A file that shrank after size was measured gives a short fill, which is reported as end
        // of file.
        if (filled_ < length) return past_end();
    }
    return ByteView(buffer_).subspan(static_cast<std::size_t>(offset - start_), length);
}

std::expected<void, IoError> FileWindow::fill(std::uint64_t offset) {
    start_ = offset;
    filled_ = 0;
    // Reads stop at size_ even when the buffer is larger.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size_ - offset));
    while (filled_ < wanted) {
        ssize_t got = ::pread(fd_, buffer_.data() + filled_, wanted - filled_, static_cast<off_t>(offset + filled_));
        if (got < 0) {
            // Interrupted reads are retried. A zero from pread means the file ended early and
            // leaves filled_ short.
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        if (got == 0) break;
        filled_ += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace porterly::core
