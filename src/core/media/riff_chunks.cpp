/*
 * Walks RIFF/IFF chunks one at a time. next reads an 8-byte header at the current offset, refuses
 * a body that runs past the source's end, and asks after where the following header starts. after
 * applies the caller's PadRule to odd-sized bodies, using whole_chunk_at and printable_id_at to
 * look at the source. Every failed read becomes a read_failed error that carries the I/O error.
 */
#include "core/media/riff_chunks.h"

#include <algorithm>

#include "core/errors/result.h"

namespace porterly::core {

namespace {

std::unexpected<RiffError> fault(RiffFault kind) { return std::unexpected(RiffError{kind, {}, {}}); }
std::unexpected<RiffError> read_failure(const IoError& error) {
    return std::unexpected(RiffError{RiffFault::read_failed, error, {}});
}

}  // namespace

std::expected<std::optional<RiffChunk>, RiffError> RiffWalker::next() {
    const std::uint64_t size = source_.size();
    // Only a padded step past the end puts offset_ beyond the size, so the missing pad of the last
    // odd-sized chunk is reported on the call after that chunk was yielded.
    if (offset_ > size) return fault(RiffFault::missing_pad);
    // Fewer than 8 remaining bytes end the walk; the caller compares offset() with the size to see
    // any leftover bytes.
    if (size - offset_ < 8) return std::nullopt;
    auto header = source_.read(offset_, 8);
    if (!header) return read_failure(header.error());
    RiffChunk chunk;
    std::copy_n(header->begin(), 4, chunk.id.begin());
    chunk.offset = offset_;
    chunk.size = load<std::uint32_t>(*header, 4, sizes_).value_or(0);
    if (chunk.body_end() > size) return std::unexpected(RiffError{RiffFault::body_past_end, {}, chunk});
    auto next_offset = TRY(after(chunk));
    offset_ = next_offset;
    return chunk;
}

std::expected<std::uint64_t, RiffError> RiffWalker::after(const RiffChunk& chunk) {
    const std::uint64_t unpadded = chunk.body_end();
    // Even sizes never take a pad byte: a 10-byte body whose header is at offset 12 leads straight
    // to offset 30.
    if (chunk.size % 2 == 0) return unpadded;
    const std::uint64_t padded = unpadded + 1;
    switch (pad_) {
        case PadRule::always:
            return padded;
        case PadRule::unless_next_fits_unpadded: {
            auto padded_fits = TRY(whole_chunk_at(padded));
            if (padded_fits) return padded;
            auto unpadded_fits = TRY(whole_chunk_at(unpadded));
            return unpadded_fits ? unpadded : padded;
        }
        case PadRule::unless_next_id_unpadded: {
            // When fewer than 8 bytes follow the unpadded end, no header can start there, so the
            // padded position is taken.
            if (source_.size() - unpadded < 8) return padded;
            auto unpadded_id = TRY(printable_id_at(unpadded));
            if (!unpadded_id) return padded;
            if (source_.size() - unpadded < 9) return unpadded;
            auto padded_id = TRY(printable_id_at(padded));
            return padded_id ? padded : unpadded;
        }
    }
    return padded;
}

std::expected<bool, RiffError> RiffWalker::whole_chunk_at(std::uint64_t at) {
    if (!fits(source_.size(), at, 8)) return false;
    auto header = source_.read(at, 8);
    if (!header) return read_failure(header.error());
    return fits(source_.size(), at + 8, load<std::uint32_t>(*header, 4, sizes_).value_or(0));
}

std::expected<bool, RiffError> RiffWalker::printable_id_at(std::uint64_t at) {
    if (!fits(source_.size(), at, 4)) return false;
    auto id = source_.read(at, 4);
    if (!id) return read_failure(id.error());
    return std::all_of(id->begin(), id->end(), [](std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; });
}

}  // namespace porterly::core
