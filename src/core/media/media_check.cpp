/*
 * Streams files through SHA-256 in 64 KiB blocks, optionally feeding a copy pipeline from the same
 * reads, and inspects source AIFF/AIFC files on disk. check_source_audio opens the file only after
 * lstat shows a regular file. It hashes the whole file, walks its chunks with
 * read_source_audio_layout, and hashes the sound data alone. It then rewinds and hashes the whole
 * file again, so a change during inspection is refused. Header and sound reads use pread and leave
 * the file position alone, while the whole-file hashes use read and move it. review_session_clock
 * separately judges a saved rate against an optional list.
 */
#include "core/media/media_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "core/media/audio_header.h"
#include "core/files/bounded_read.h"
#include "core/errors/cancellation.h"
#include "core/files/copy_pipeline.h"
#include "core/files/output_path.h"
#include "core/files/file_window.h"
#include "core/media/riff_chunks.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

using Block = std::array<std::uint8_t, media_block_size>;

// Reads `size` bytes at `offset`; a file that ends first is an "unexpected end of file".
std::expected<void, IoError> read_exact_at(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // pread takes an absolute offset and does not move the descriptor's position, so these
        // reads can sit between the streaming read() hashes without disturbing them; an
        // interrupted call is retried rather than reported.
        ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        // A zero return before size bytes means the file ends before offset + size, for example
        // asking for 12 header bytes from an 8-byte file.
        if (got == 0) return std::unexpected(IoError::without_code(IoErrorKind::unexpected_eof, "failed to fill whole buffer"));
        done += static_cast<std::size_t>(got);
    }
    return {};
}

// Callers hold at least the bytes read.
std::uint16_t u16_be(const std::uint8_t* at) { return load_be<std::uint16_t>(ByteView(at, 2), 0).value_or(0); }
std::uint32_t u32_be(const std::uint8_t* at) { return load_be<std::uint32_t>(ByteView(at, 4), 0).value_or(0); }
std::uint64_t u64_be(const std::uint8_t* at) { return load_be<std::uint64_t>(ByteView(at, 8), 0).value_or(0); }

bool same_id(const std::uint8_t* at, std::string_view id) { return std::string_view(reinterpret_cast<const char*>(at), 4) == id; }

constexpr const char* check_operation = "check source audio";
constexpr const char* check_advice =
    "Keep the original media. Restore the complete audio file, then retry to a fresh destination";
constexpr std::string_view damaged_aiff = "This AIFF file is damaged or incomplete";

// The COMM fields this code uses; frames stays 32-bit as stored in the chunk, and is_float is set
// only for AIFC FL32 or fl32.
struct Comm {
    std::uint16_t channels = 0;
    std::uint32_t frames = 0;
    std::uint16_t bits = 0;
    bool is_float = false;
};

// start is the absolute file offset of the first sample byte, past the SSND header and its data
// offset; available counts the bytes from there to the end of the chunk body.
struct SoundData {
    std::uint64_t start = 0;
    std::uint64_t available = 0;
};

// The 80-bit rate equals the expected rate exactly: positive, an integer exponent in range, and
// the mantissa is the expected rate shifted into place with no bits lost.
bool rate_is_exactly(const std::uint8_t* extended, std::uint32_t expected) {
    std::uint16_t sign_exponent = u16_be(extended);
    // A set sign bit or a zero expected rate never matches.
    if (expected == 0 || (sign_exponent & 0x8000) != 0) return false;
    // The exponent is biased by 16383 and the 64-bit mantissa carries an explicit integer bit, so
    // the value is mantissa × 2^(unbiased − 63); 48000 (0xBB80) is stored with exponent 0x400E,
    // unbiased 15, and mantissa 0xBB80 followed by twelve zero hex digits.
    int unbiased = static_cast<int>(sign_exponent) - 16383;
    if (unbiased < 0 || unbiased > 63) return false;
    // The shift is done in 128 bits because a 32-bit rate shifted by up to 63 can pass 64 bits;
    // such a value never equals the mantissa, so a too-small exponent fails instead of wrapping
    // into a false match.
    unsigned __int128 shifted = static_cast<unsigned __int128>(expected) << (63 - unbiased);
    return shifted == u64_be(extended + 2);
}

// "48", "44.1", "22.05": a rate in kHz without trailing zeros.
std::string kilohertz_text(std::uint32_t rate) {
    std::string text = std::to_string(rate / 1000);
    if (std::uint32_t rest = rate % 1000; rest != 0) {
        // Adding 1000 before dropping the first digit keeps leading zeros: 44100 leaves rest 100,
        // giving "100" then "1" for "44.1"; 22050 leaves 50, giving "050" then "05" for "22.05".
        // The trim loop stops because rest is nonzero.
        std::string fraction = std::to_string(1000 + rest).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

Result<Comm> read_comm(int fd, const fs::path& path, std::uint64_t offset, std::uint32_t size, bool is_aifc,
                       std::uint32_t expected_rate) {
    // A plain AIFF COMM body is exactly 18 bytes; an AIFC body adds a 4-byte compression id and a
    // name, so it needs at least 22, with 512 as the largest accepted.
    bool size_ok = is_aifc ? (size >= 22 && size <= 512) : size == 18;
    if (!size_ok) return std::unexpected(refuse_source_audio(path, "Duplicate/unsupported COMM"));
    std::array<std::uint8_t, 22> body{};
    // The body starts 8 bytes past the chunk offset, after its id and size; for AIFF only 18 bytes
    // are read, so the zeroed compression bytes are never examined.
    if (auto read = read_exact_at(fd, offset + 8, body.data(), is_aifc ? 22 : 18); !read)
        return std::unexpected(file_operation_problem(read.error()));
    // Body layout: channels at 0, frame count at 2, bits at 6, the 80-bit rate at 8 to 17 and, for
    // AIFC, the compression id at 18.
    Comm comm{u16_be(body.data()), u32_be(body.data() + 2), u16_be(body.data() + 6), false};
    if (is_aifc) {
        const std::uint8_t* compression = body.data() + 18;
        bool integer = same_id(compression, "NONE") || same_id(compression, "sowt");
        comm.is_float = same_id(compression, "FL32") || same_id(compression, "fl32");
        // Float is accepted only as 32-bit samples, and any compression id other than the four
        // listed is refused.
        if ((!integer && !comm.is_float) || (comm.is_float && comm.bits != 32))
            return std::unexpected(refuse_source_audio(
                path, "This AIFC audio encoding cannot be preserved by the current native-media route"));
    }
    if (comm.frames == 0) return std::unexpected(refuse_source_audio(path, "AIFF declares zero audio frames"));
    // Channels, bit depth and rate are judged together, so one refusal names the observed channels
    // and bits beside the required rate.
    bool usable = (comm.channels == 1 || comm.channels == 2) && is_supported_bit_depth(comm.bits) &&
                  rate_is_exactly(body.data() + 8, expected_rate);
    if (!usable)
        return std::unexpected(refuse("check source audio format", path.native(),
                                      "Observed " + std::to_string(comm.channels) + " channels/" +
                                          std::to_string(comm.bits) +
                                          " bits; this profile requires " + kilohertz_text(expected_rate) +
                                          "-kHz mono/stereo PCM16/24/32 AIFF",
                                      "Your original audio is untouched. Make a new Logic export as a " +
                                          kilohertz_text(expected_rate) +
                                          " kHz AIFF file. Then try again with a new folder"));
    return comm;
}

// Hashes the sound data alone, checking float samples on the way.
Result<std::string> hash_sound_data(int fd, const fs::path& path, SoundData sound, std::uint64_t length,
                                    bool is_float, Block& block) {
    Sha256 hasher;
    std::uint64_t done = 0;
    // Reads use pread from sound.start, so the position left by the whole-file hash is untouched;
    // cancellation is checked before each block.
    while (done < length) {
        TRY(check_cancelled());
        std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), length - done));
        if (auto read = read_exact_at(fd, sound.start + done, block.data(), piece); !read)
            return std::unexpected(file_operation_problem(read.error()));
        // The block size is a multiple of 4 and 32-bit float data is a whole number of 4-byte
        // samples, so no sample straddles two blocks. A big-endian sample whose exponent bits are
        // all set (mask 0x7F800000) is an infinity or NaN and is refused before it is hashed.
        if (is_float) {
            for (std::size_t at = 0; at + 4 <= piece; at += 4)
                if ((u32_be(block.data() + at) & 0x7F80'0000u) == 0x7F80'0000u)
                    return std::unexpected(
                        refuse_source_audio(path, "AIFC contains a nonfinite floating-point audio sample"));
        }
        hasher.update(block.data(), piece);
        done += piece;
    }
    return digest_hex(hasher.finish());
}

// One block of the streaming read, after the stop check; 0 at the end of the file.
Result<std::size_t> read_block(int fd, std::uint8_t* into, std::size_t size) {
    // Uses read(), which advances the file position; an interrupted read is retried without a
    // second stop check.
    TRY(check_cancelled());
    while (true) {
        ssize_t got = ::read(fd, into, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(file_operation_problem(IoError::from_errno(errno)));
    }
}

Status add_to_count(std::uint64_t& count, std::size_t bytes) {
    // count is updated in place; on wrap-around the builtin reports overflow and the read is
    // refused rather than reporting a wrapped size.
    if (__builtin_add_overflow(count, bytes, &count))
        return std::unexpected(refuse("read asset", "size", "Byte count overflow", "Select a bounded complete asset"));
    return {};
}

}  // namespace

Result<HashedAsset> hash_and_copy(int fd, CopyPipeline& copy, const CopyFailureWords& words) {
    Sha256 hasher;
    std::uint64_t count = 0;
    bool at_end = false;
    while (!at_end) {
        // Each pass takes a fresh piece from the pipeline; failing to get one is worded by the
        // caller's unwritable function.
        auto piece = copy.acquire();
        if (!piece) return std::unexpected(words.unwritable(piece.error()));
        std::size_t filled = 0;
        // A piece is read in blocks, each hashed right after it is read, while it is still in
        // this processor's nearest cache.
        while (filled < piece->size()) {
            TRY(check_cancelled());
            // Each read is capped both by the block size and by the room left in the piece.
            std::size_t want = std::min(media_block_size, piece->size() - filled);
            ssize_t got = ::read(fd, piece->data() + filled, want);
            if (got < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(words.unreadable(IoError::from_errno(errno)));
            }
            // End of file can arrive mid-piece or at a piece's very start, so the last piece
            // submitted may be partial or empty.
            if (got == 0) {
                at_end = true;
                break;
            }
            hasher.update(piece->data() + filled, static_cast<std::size_t>(got));
            filled += static_cast<std::size_t>(got);
        }
        // Counting what was filled, after the read loop, keeps the total equal to exactly the
        // bytes hashed and submitted.
        TRY(add_to_count(count, filled));
        copy.submit(filled);
    }
    return HashedAsset{count, digest_hex(hasher.finish())};
}

Result<HashedAsset> hash_asset(int fd, std::optional<int> copy_fd) {
    if (copy_fd) {
        // The pipeline closes the files it writes; the caller keeps its own descriptor.
        int copy_target = ::fcntl(*copy_fd, F_DUPFD_CLOEXEC, 0);
        if (copy_target < 0) return std::unexpected(file_operation_problem(IoError::from_errno(errno)));
        CopyPipeline pipeline;
        pipeline.begin_file(platform::FileDescriptor(copy_target));
        // Write faults carry an errno, turned into the same file-operation problem used for read
        // failures.
        auto unwritable = [](const CopyPipeline::Fault& fault) {
            return file_operation_problem(IoError::from_errno(fault.error));
        };
        HashedAsset copied = TRY(hash_and_copy(fd, pipeline, CopyFailureWords{file_operation_problem, unwritable}));
        // The file is ended only once hashing and copying succeeded; an error from finish is
        // worded like any other write fault.
        pipeline.end_file();
        if (auto written = pipeline.finish(); !written) return std::unexpected(unwritable(written.error()));
        return copied;
    }
    // Without a copy, one heap block is reused for every read; it is left uninitialised because
    // each read overwrites the bytes that get hashed.
    auto block = std::make_unique_for_overwrite<Block>();
    Sha256 hasher;
    std::uint64_t count = 0;
    while (true) {
        std::size_t got = TRY(read_block(fd, block->data(), block->size()));
        if (got == 0) return HashedAsset{count, digest_hex(hasher.finish())};
        TRY(add_to_count(count, got));
        hasher.update(block->data(), got);
    }
}

Problem refuse_source_audio(const fs::path& path, std::string_view message) {
    return refuse("inspect/copy source audio", path.native(), message,
                  "Restore the exact complete source media and retry to a fresh destination; inputs were preserved");
}

Problem refuse_source_audio(const fs::path& path, const IoError& error) {
    return refuse_source_audio(path, error.display());
}

Result<SourceAudioLayout> read_source_audio_layout(int fd, const fs::path& path, std::uint64_t file_size,
                                                   std::uint32_t expected_rate, bool accept_aifc) {
    std::array<std::uint8_t, 12> header{};
    if (auto read = read_exact_at(fd, 0, header.data(), header.size()); !read)
        return std::unexpected(refuse_source_audio(path, read.error()));
    // The 12-byte header is "FORM", a big-endian size and the form type; "AIFC" passes only when
    // accept_aifc is set.
    bool is_aifc = same_id(header.data() + 8, "AIFC");
    bool form_ok = same_id(header.data(), "FORM") && (same_id(header.data() + 8, "AIFF") || (is_aifc && accept_aifc)) &&
                   std::uint64_t{u32_be(header.data() + 4)} + 8 == file_size;
    if (!form_ok) return std::unexpected(refuse_source_audio(path, "Expected complete uncompressed FORM/AIFF"));

    std::optional<Comm> comm;
    std::optional<SoundData> sound;
    FileWindow window(fd, file_size, media_block_size);
    // Some writers leave out the pad byte after an odd chunk.
    RiffWalker walker(window, Endian::big, PadRule::unless_next_id_unpadded);
    while (true) {
        TRY(check_cancelled());
        auto chunk = walker.next();
        if (!chunk) {
            // Only a read failure and a body running past the end are reported here; any other
            // fault ends the walk, and the offset check below refuses the file.
            if (chunk.error().fault == RiffFault::read_failed)
                return std::unexpected(file_operation_problem(chunk.error().io));
            if (chunk.error().fault == RiffFault::body_past_end)
                return std::unexpected(refuse_source_audio(path, "Truncated AIFF chunk"));
            break;  // a missing last pad byte: refused below
        }
        // An empty result marks the end of the chunks.
        if (!*chunk) break;
        const std::uint64_t offset = (*chunk)->offset;
        const std::uint32_t size = (*chunk)->size;
        if ((*chunk)->id_text() == "SSND") {
            // The SSND body opens with an 8-byte data offset and block size, so a shorter body
            // cannot hold them; a second SSND is refused too.
            if (sound || size < 8) return std::unexpected(refuse_source_audio(path, "Duplicate/truncated SSND"));
            std::array<std::uint8_t, 8> fields{};
            if (auto read = read_exact_at(fd, offset + 8, fields.data(), fields.size()); !read)
                return std::unexpected(file_operation_problem(read.error()));
            std::uint32_t data_offset = u32_be(fields.data());
            std::uint32_t block_size = u32_be(fields.data() + 4);
            // size is at least 8 here, so size − 8 cannot wrap; a nonzero block size is refused,
            // and the data offset must stay inside the body.
            if (block_size != 0 || data_offset > size - 8)
                return std::unexpected(refuse_source_audio(path, "Unsupported sound block/offset"));
            // Samples start after the 8-byte chunk header, the 8 bytes of fields and data_offset:
            // an SSND at offset 100 with data offset 0 has samples from 116, and a body of 1008
            // leaves 1000 available.
            sound = SoundData{offset + 16 + data_offset, std::uint64_t{size} - 8 - data_offset};
        } else if ((*chunk)->id_text() == "COMM") {
            if (comm) return std::unexpected(refuse_source_audio(path, "Duplicate/unsupported COMM"));
            // COMM and SSND may come in either order, since they are compared only after the walk;
            // other chunk ids are passed over.
            comm = TRY(read_comm(fd, path, offset, size, is_aifc, expected_rate));
        }
    }
    const std::uint64_t offset = walker.offset();
    // The walk must end exactly at the file's end, so a missing final pad byte or leftover bytes
    // are refused as damage.
    if (offset != file_size) return std::unexpected(refuse_source_audio(path, damaged_aiff));
    if (!comm) return std::unexpected(refuse_source_audio(path, "Missing COMM"));

    // A 16-bit channel count times 32-bit frames times bits/8 (at most 8191) stays below 2^61 and
    // cannot overflow; stereo 24-bit with 48000 frames gives 2 × 48000 × 3 = 288000 bytes.
    const std::uint64_t sound_length = std::uint64_t{comm->channels} * comm->frames * (comm->bits / 8);
    if (!sound) return std::unexpected(refuse_source_audio(path, damaged_aiff));
    // The sound data must fill the rest of the chunk exactly. The one excess tolerated, only when
    // AIFC is accepted, is one byte after an odd length: mono 24-bit with 3 frames needs 9 bytes,
    // so 10 available pass if byte 9 is zero.
    if (sound->available != sound_length) {
        if (!(accept_aifc && sound_length % 2 == 1 && sound->available == sound_length + 1))
            return std::unexpected(refuse_source_audio(path, damaged_aiff));
        std::uint8_t pad = 0;
        if (auto read = read_exact_at(fd, sound->start + sound_length, &pad, 1); !read)
            return std::unexpected(file_operation_problem(read.error()));
        if (pad != 0)
            return std::unexpected(refuse_source_audio(
                path, "This AIFF file has extra data after its audio. Restore or repair the source and try again"));
    }

    return SourceAudioLayout{sound->start, sound_length, comm->frames, comm->channels, comm->bits, comm->is_float};
}

Result<InspectedSourceAudio> check_source_audio(const fs::path& path, std::uint32_t expected_rate, bool accept_aifc) {
    struct stat link_status {};
    // lstat looks at the name itself, so a symlink or special file is refused before anything is
    // opened.
    if (::lstat(path.c_str(), &link_status) != 0)
        return std::unexpected(refuse_source_audio(path, IoError::from_errno(errno)));
    if (!S_ISREG(link_status.st_mode))
        return std::unexpected(refuse_source_audio(path, "Expected a regular, non-symlink audio file"));

    platform::FileDescriptor file = TRY(open_regular_file(path, check_operation, check_advice));
    const int fd = file.get();
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::unexpected(file_operation_problem(IoError::from_errno(errno)));
    // The name must still lead to the file that was looked at, not to one swapped in since.
    if (status.st_dev != link_status.st_dev || status.st_ino != link_status.st_ino)
        return std::unexpected(refuse_source_audio(path, "Expected a regular, non-symlink audio file"));
    const auto file_size = static_cast<std::uint64_t>(status.st_size);

    // This first whole-file hash uses read() and leaves the position at the end of the file.
    HashedAsset first = TRY(hash_asset(fd));

    SourceAudioLayout layout = TRY(read_source_audio_layout(fd, path, file_size, expected_rate, accept_aifc));
    auto block = std::make_unique_for_overwrite<Block>();
    std::string audio_sha256 = TRY(hash_sound_data(fd, path, SoundData{layout.sound_start, layout.sound_length},
                                                   layout.sound_length, layout.is_float, *block));

    // The rewind is needed because the first hash left the position at the end; without it the
    // second hash would read nothing and the sizes would differ.
    if (::lseek(fd, 0, SEEK_SET) < 0) return std::unexpected(file_operation_problem(IoError::from_errno(errno)));
    HashedAsset again = TRY(hash_asset(fd));
    // Both hashes must agree with each other and with the fstat size, so a file that grew, shrank
    // or changed between the reads is refused.
    if (again.bytes != first.bytes || again.bytes != file_size || again.sha256 != first.sha256)
        return std::unexpected(refuse_source_audio(path, "Source changed during inspection"));

    return InspectedSourceAudio{path, first.sha256, std::move(audio_sha256), file_size, layout.frames, layout.channels,
                                layout.bits};
}

Status review_session_clock(std::uint32_t sample_rate, std::optional<std::span<const std::uint32_t>> supported,
                            std::string_view item) {
    if (sample_rate == 0)
        return std::unexpected(refuse("review session clock", "sample rate", "The saved sample rate is zero",
                                      "Restore the saved session clock or select a complete session copy. No audio "
                                      "rate was guessed"));
    // With no list, any nonzero rate passes.
    if (!supported) return {};
    for (std::uint32_t rate : *supported)
        if (rate == sample_rate) return {};
    // The refusal lists the supported rates, for example "[44100, 48000]" for logic_session_rates.
    std::string listed = "[";
    for (std::size_t i = 0; i < supported->size(); ++i) {
        if (i > 0) listed += ", ";
        listed += std::to_string((*supported)[i]);
    }
    listed += "]";
    return std::unexpected(refuse("review conversion sample rate", item,
                                  "Porterly cannot convert projects at " + std::to_string(sample_rate) +
                                      " Hz yet. Your project is untouched. This is a limit of Porterly, not of your DAW",
                                  "Keep the original clock, or explicitly choose rate conversion to a qualified target (" +
                                      listed +
                                      " Hz) with timing and audio verification. No resampling is applied by this "
                                      "command. The original session is unchanged"));
}

}  // namespace porterly::core
