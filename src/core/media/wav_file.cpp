/*
 * Inspects a WAV file through a block-sized FileWindow without loading its samples.
 * read_wav_layout checks the RIFF/WAVE header and walks the chunks, keeping the single fmt and
 * data spans. inspect_layout then builds a minimal 44-byte header from the format chunk so that
 * read_wav_header applies its format rules. It also checks the data length against the block
 * alignment and, for IEEE float, scans every sample. inspect_wav_file puts the file's name on any
 * refusal.
 */
#include "core/media/wav_file.h"

#include <algorithm>

#include "core/bytes/byte_order.h"
#include "core/errors/cancellation.h"
#include "core/files/file_window.h"
#include "core/media/audio_header.h"
#include "core/media/media_check.h"
#include "core/media/riff_chunks.h"

namespace porterly::core {

namespace {
constexpr std::string_view damaged = "This audio file is damaged or incomplete";
constexpr std::string_view unusable_format = "This audio file uses a rate or format Porterly cannot use";

std::uint32_t u32_le(ByteView bytes, std::uint64_t at) { return load_le<std::uint32_t>(bytes, at).value_or(0); }

std::unexpected<Problem> wav_problem(std::string_view message) {
    return std::unexpected(refuse_inspect_wav_media("audio", message));
}

struct ChunkSpan {
    std::uint64_t body = 0;  // offset of the body
    std::uint32_t size = 0;
};

struct WavLayout {
    ChunkSpan format;
    ChunkSpan data;
};

// The chunk walk of read_wav_header, over chunk headers read from the file.
Result<WavLayout> read_wav_layout(FileWindow& file, const UnreadableAudio& unreadable) {
    auto io_failure = [&](const IoError& error) { return std::unexpected(unreadable(error)); };
    const std::uint64_t length = file.size();
    // A file shorter than the 12-byte container header cannot be RIFF/WAVE.
    if (length < 12) return wav_problem("Not RIFF/WAVE");
    auto header = file.read(0, 12);
    if (!header) return io_failure(header.error());
    if (as_text(header->first(4)) != "RIFF" || as_text(header->subspan(8, 4)) != "WAVE")
        return wav_problem("Not RIFF/WAVE");
    // The RIFF size counts everything after its first 8 bytes, so a 1,044-byte file must declare
    // 1,036; any other value is treated as damaged.
    if (std::uint64_t{u32_le(*header, 4)} + 8 != length) return wav_problem(damaged);

    std::optional<ChunkSpan> format;
    std::optional<ChunkSpan> data;
    // The pad byte after an odd-sized body is skipped only when the unpadded position holds a
    // whole chunk and the padded one does not.
    RiffWalker walker(file, Endian::little, PadRule::unless_next_fits_unpadded);
    while (true) {
        TRY(check_cancelled());
        auto chunk = walker.next();
        if (!chunk) {
            switch (chunk.error().fault) {
                case RiffFault::read_failed: return io_failure(chunk.error().io);
                case RiffFault::body_past_end: return wav_problem("Truncated WAV chunk");
                case RiffFault::missing_pad: return wav_problem(damaged);
            }
        }
        // An empty result means fewer than 8 bytes remain; chunks other than fmt and data are
        // passed over.
        if (!*chunk) break;
        if ((*chunk)->id_text() == "fmt ") {
            if (format) return wav_problem("Duplicate WAV format");
            format = ChunkSpan{(*chunk)->body(), (*chunk)->size};
        } else if ((*chunk)->id_text() == "data") {
            if (data) return wav_problem("Duplicate WAV data");
            data = ChunkSpan{(*chunk)->body(), (*chunk)->size};
        }
    }
    // Leftover bytes too few to form a chunk header leave the walk short of the file's end.
    if (walker.offset() != length) return wav_problem(damaged);
    if (!format) return wav_problem("Missing WAV format");
    if (!data) return wav_problem("Missing WAV samples");
    if (format->size < 16) return wav_problem("Truncated WAV format");
    return WavLayout{*format, *data};
}

// Every 32-bit float sample of the data chunk is finite.
Status check_float_samples(FileWindow& file, const ChunkSpan& data, const UnreadableAudio& unreadable) {
    // Bytes past the last whole 4-byte word are not read; each block holds media_block_size / 4
    // samples.
    const std::uint64_t words = data.size / 4;
    const std::uint64_t per_block = media_block_size / 4;
    for (std::uint64_t word = 0; word < words; word += per_block) {
        TRY(check_cancelled());
        std::uint64_t count = std::min(per_block, words - word);
        auto bytes = file.read(data.body + word * 4, static_cast<std::size_t>(count * 4));
        if (!bytes) return std::unexpected(unreadable(bytes.error()));
        for (std::uint64_t i = 0; i < count; ++i) {
            // An IEEE 754 single whose exponent bits are all ones is infinity or NaN, whatever its
            // mantissa.
            if ((u32_le(*bytes, i * 4) & 0x7f80'0000u) == 0x7f80'0000u)
                return wav_problem("Nonfinite floating audio sample");
        }
    }
    return ok();
}

Result<WavFileFormat> inspect_layout(int fd, std::uint64_t size, std::uint32_t expected_rate,
                                     const UnreadableAudio& unreadable) {
    FileWindow file(fd, size, media_block_size);
    WavLayout layout = TRY(read_wav_layout(file, unreadable));
    // The format rules themselves are read_wav_header's: it is given the format chunk's fields
    // with an empty data chunk, and the data length is checked here.
    auto format = file.read(layout.format.body, 16);
    if (!format) return std::unexpected(unreadable(format.error()));
    std::string outline = "RIFF";
    // 36 is the size after the first 8 bytes: WAVE (4), the fmt header (8), its 16-byte body and
    // the data header (8), which makes a 44-byte outline.
    append_le<std::uint32_t>(outline, 4 + 8 + 16 + 8);
    outline += "WAVEfmt ";
    append_le<std::uint32_t>(outline, 16);
    outline += as_text(*format);
    outline += "data";
    append_le<std::uint32_t>(outline, 0);
    WavView view = TRY(read_wav_header(outline, expected_rate));
    // For 24-bit stereo: 24 / 8 × 2 = 6 bytes per frame, so a 600-byte data chunk holds 100 frames
    // and a 601-byte one is refused.
    const std::uint32_t block_align = std::uint32_t{view.bits} / 8 * view.channels;
    if (layout.data.size % block_align != 0) return wav_problem(unusable_format);
    // Format 3 is IEEE float; only these files have their samples read.
    if (view.format == 3) TRY(check_float_samples(file, layout.data, unreadable));
    return WavFileFormat{layout.data.size, layout.data.size / block_align, view.sample_rate, view.format,
                         view.channels, view.bits};
}

}  // namespace

Result<WavFileFormat> inspect_wav_file(int fd, std::uint64_t size, std::uint32_t expected_rate,
                                       const UnreadableAudio& unreadable, std::string_view file) {
    auto format = inspect_layout(fd, size, expected_rate, unreadable);
    // A refusal from the layout or header checks goes through naming_wav_file with the caller's
    // file name; a success is returned unchanged.
    if (!format) return std::unexpected(naming_wav_file(std::move(format).error(), file));
    return format;
}

}  // namespace porterly::core
