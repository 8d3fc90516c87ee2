#pragma once
// One walk over the chunks of a RIFF (WAV, little-endian sizes) or IFF (AIFF, big-endian sizes)
// file after its 12-byte container header. Every chunk it yields has its header and declared
// body inside the source; how a missing pad byte after an odd-sized chunk is treated is chosen
// by the caller, since writers differ.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "core/bytes/byte_source.h"

namespace porterly::core {

struct RiffChunk {
    std::array<char, 4> id{};
    std::uint64_t offset = 0;  // of the chunk header
    std::uint32_t size = 0;    // of the body, as declared

    std::string_view id_text() const { return {id.data(), id.size()}; }
    std::uint64_t body() const { return offset + 8; }
    std::uint64_t body_end() const { return body() + size; }
};

// After an odd-sized chunk: the pad byte is always there (`always`); or it is taken as left out
// when the padded position does not hold a whole chunk but the unpadded one does
// (`unless_next_fits_unpadded`); or when the unpadded position starts with a printable
// four-character id and the padded one does not (`unless_next_id_unpadded`).
enum class PadRule { always, unless_next_fits_unpadded, unless_next_id_unpadded };

enum class RiffFault {
    body_past_end,  // a chunk's declared body passes the end of the source
    missing_pad,    // the pad byte of the last odd-sized chunk is missing
    read_failed,    // the source could not be read
};

struct RiffError {
    RiffFault fault = RiffFault::read_failed;
    IoError io;        // for read_failed
    RiffChunk chunk;   // for body_past_end: the chunk whose body does not fit
};

class RiffWalker {
public:
    RiffWalker(ByteSource& source, Endian sizes, PadRule pad, std::uint64_t start = 12)
        : source_(source), sizes_(sizes), pad_(pad), offset_(start) {}

    // The next chunk, or nothing once fewer than 8 bytes remain (see offset()).
    std::expected<std::optional<RiffChunk>, RiffError> next();

    // Where the next chunk header would start; equal to the source's size after a walk that
    // covered every byte.
    std::uint64_t offset() const { return offset_; }
    // Continues at `offset` (a caller that knows of padding the walk must jump over).
    void resume_at(std::uint64_t offset) { offset_ = offset; }

private:
    std::expected<std::uint64_t, RiffError> after(const RiffChunk& chunk);
    std::expected<bool, RiffError> whole_chunk_at(std::uint64_t at);
    std::expected<bool, RiffError> printable_id_at(std::uint64_t at);

    ByteSource& source_;
    Endian sizes_;
    PadRule pad_;
    std::uint64_t offset_;
};

}  // namespace porterly::core
