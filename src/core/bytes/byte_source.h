#pragma once
// Bytes read at any offset, from memory or from a file, so one parser serves both.

#include <cstdint>
#include <expected>

#include "core/bytes/byte_order.h"
#include "core/errors/problem.h"

namespace porterly::core {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // `length` bytes at `offset`, valid until the next read. Fewer bytes than asked is an
    // "unexpected end of file" error; a source may limit `length` (a file window to one block).
    virtual std::expected<ByteView, IoError> read(std::uint64_t offset, std::size_t length) = 0;
};

class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(ByteView bytes) : bytes_(bytes) {}
    explicit MemoryBytes(std::string_view bytes) : bytes_(as_bytes(bytes)) {}

    std::uint64_t size() const override { return bytes_.size(); }
    std::expected<ByteView, IoError> read(std::uint64_t offset, std::size_t length) override {
        if (!fits(bytes_.size(), offset, length))
            return std::unexpected(IoError::without_code(IoErrorKind::unexpected_eof, "failed to fill whole buffer"));
        return bytes_.subspan(offset, length);
    }

private:
    ByteView bytes_;
};

}  // namespace porterly::core
