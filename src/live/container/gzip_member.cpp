/*
 * Inflates one gzip member under an output cap and writes one, using zlib both ways. Reading grows
 * the output in steps of at most a mebibyte and feeds input in pieces that fit zlib's 32-bit
 * counters. Writing deflates raw and wraps the result in a fixed header and a CRC-32 and length
 * trailer.
 */
#include "live/container/gzip_member.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <limits>

#include "core/bytes/byte_order.h"

namespace porterly::live {

namespace {

constexpr std::size_t output_step = 1U << 20;

class InflateStream {
public:
    // Window bits 15 + 16 ask zlib for gzip decoding only, so zlib itself checks the header and
    // the CRC-32 and length trailer.
    InflateStream() { ready_ = inflateInit2(&stream_, 15 + 16) == Z_OK; }
    ~InflateStream() {
        // inflateEnd runs only after a successful init, because the stream is not set up
        // otherwise.
        if (ready_) inflateEnd(&stream_);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

Inflated inflate_gzip_member(std::string_view bytes, std::uint64_t cap) {
    InflateStream inflater;
    if (!inflater.ready()) return {{}, InflateFailure::damaged};
    z_stream& stream = inflater.stream();

    // zlib counts input in 32-bit units: feed it in pieces.
    std::size_t fed = 0;
    auto feed = [&] {
        // Example: with 5 GiB of input the first piece is 2^32 - 1 bytes, and a later call feeds
        // the rest once zlib has used it up.
        std::size_t piece = std::min<std::size_t>(bytes.size() - fed, std::numeric_limits<uInt>::max());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
        stream.avail_in = static_cast<uInt>(piece);
        fed += piece;
    };
    feed();

    // The output may hold at most cap bytes; one byte more proves the stream is over the cap.
    const std::uint64_t limit = cap + 1;
    std::string out;
    for (;;) {
        if (out.size() >= limit) return {std::move(out), InflateFailure::over_cap};
        // Never asks for more than one byte past the cap: with cap 10 the first step grows the
        // buffer to 11 bytes.
        std::size_t grow = static_cast<std::size_t>(std::min<std::uint64_t>(output_step, limit - out.size()));
        std::size_t before = out.size();
        out.resize(before + grow);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(grow);
        if (stream.avail_in == 0 && fed < bytes.size()) feed();
        int status = inflate(&stream, Z_NO_FLUSH);
        out.resize(before + grow - stream.avail_out);
        if (status == Z_STREAM_END) {
            // Reaching the end with cap + 1 bytes means the stream was one byte too long.
            if (out.size() > cap) return {std::move(out), InflateFailure::over_cap};
            return {std::move(out), std::nullopt};
        }
        if (status == Z_BUF_ERROR) {
            // No progress possible: more input is needed and there is none (a cut-short stream).
            if (stream.avail_in == 0 && fed >= bytes.size()) return {{}, InflateFailure::damaged};
            // With input still waiting, the next round feeds the rest and tries again.
            continue;
        }
        if (status != Z_OK) return {{}, InflateFailure::damaged};
    }
}

std::optional<std::string> gzip_member(std::string_view text, int level) {
    // Larger text is refused because its length would not fit zlib's 32-bit input count or the
    // 32-bit length field.
    if (text.size() > std::numeric_limits<uInt>::max()) return std::nullopt;
    uLong bound = compressBound(static_cast<uLong>(text.size()));
    std::string out(10, '\0');
    const unsigned char header[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0xFF};
    std::copy(std::begin(header), std::end(header), reinterpret_cast<unsigned char*>(out.data()));

    z_stream stream{};
    // A raw deflate stream; the header and trailer are ours, so every byte of them is fixed.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // Room for the header, the worst-case deflate output and the eight-byte trailer, so one
    // Z_FINISH call can finish.
    out.resize(10 + bound + 8);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + 10);
    stream.avail_out = static_cast<uInt>(bound);
    int status = deflate(&stream, Z_FINISH);
    std::size_t written = bound - stream.avail_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    out.resize(10 + written);

    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    // The trailer is the CRC-32 of the uncompressed text, then its length, both little-endian.
    core::append_le<std::uint32_t>(out, static_cast<std::uint32_t>(crc));
    core::append_le<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
    return out;
}

}  // namespace porterly::live
