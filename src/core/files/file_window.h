#pragma once
// Small reads anywhere in an open file through one block-sized buffer, so a walk over many
// small chunks costs few system calls.

#include <vector>

#include "core/bytes/byte_source.h"

namespace porterly::core {

class FileWindow final : public ByteSource {
public:
    // `fd` stays the caller's; `size` is the file's size as the caller measured it.
    FileWindow(int fd, std::uint64_t size, std::size_t block_size = 1 << 20);

    std::uint64_t size() const override { return size_; }
    // At most one block at a time; bytes past `size` are never returned.
    std::expected<ByteView, IoError> read(std::uint64_t offset, std::size_t length) override;

private:
    std::expected<void, IoError> fill(std::uint64_t offset);

    int fd_;
    std::uint64_t size_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

}  // namespace porterly::core
