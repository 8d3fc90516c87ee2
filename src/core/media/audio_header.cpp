/*
 * Parses WAV and AIFF/AIFC headers from whole files held in memory and yields checked views and
 * samples. read_wav_header walks the little-endian RIFF chunks to find exactly one fmt and one
 * data chunk. It then accepts only mono or stereo PCM of 16, 24 or 32 bits, or 32-bit float, at
 * the expected rate. read_audio_samples sends anything without the FORM signature to the WAV path;
 * for AIFF it parses the COMM and SSND chunks and reverses big-endian samples into little-endian
 * order. list_wav_chunks slices a WAV body into raw chunks, dropping filler and named chunks and
 * jumping over given padding extents.
 */
#include "core/media/audio_header.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "core/bytes/byte_source.h"
#include "core/media/riff_chunks.h"

namespace porterly::core {

namespace {

// Callers test the bounds before reading.
std::uint16_t u16_le(std::string_view bytes, std::uint64_t at) { return load_le<std::uint16_t>(bytes, at).value_or(0); }
// value_or turns an out-of-range read into 0 instead of a failure.
std::uint32_t u32_le(std::string_view bytes, std::uint64_t at) { return load_le<std::uint32_t>(bytes, at).value_or(0); }
std::uint16_t u16_be(std::string_view bytes, std::uint64_t at) { return load_be<std::uint16_t>(bytes, at).value_or(0); }
std::uint32_t u32_be(std::string_view bytes, std::uint64_t at) { return load_be<std::uint32_t>(bytes, at).value_or(0); }
std::uint64_t u64_be(std::string_view bytes, std::uint64_t at) { return load_be<std::uint64_t>(bytes, at).value_or(0); }

std::string_view body_of(std::string_view bytes, const RiffChunk& chunk) { return bytes.substr(chunk.body(), chunk.size); }

constexpr std::string_view damaged = "This audio file is damaged or incomplete";
constexpr std::string_view unusable_format = "This audio file uses a rate or format Porterly cannot use";

// A 32-bit IEEE float is infinite or NaN exactly when all eight exponent bits are set, which this
// mask tests; zeros and denormals pass.
bool float_word_is_finite(std::uint32_t word) { return (word & 0x7F80'0000u) != 0x7F80'0000u; }

Problem wav_problem(std::string_view message) { return refuse_inspect_wav_media("audio", message); }

}  // namespace

bool is_supported_bit_depth(std::uint16_t bits) { return bits == 16 || bits == 24 || bits == 32; }

Problem naming_wav_file(Problem problem, std::string_view file) {
    // Only a WAV inspection refusal takes the file name as its item; any other problem passes
    // through unchanged.
    if (problem.operation == "inspect WAV media") problem.item = std::string(file);
    return problem;
}

Problem refuse_inspect_wav_media(std::string_view item, std::string_view message) {
    return refuse("inspect WAV media", item, message,
                  "Keep the original media. Restore a complete mono/stereo WAV with the reviewed source sample rate "
                  "and encoding, then retry; no output was published");
}

Problem refuse_read_audio_file(std::string_view message) {
    return refuse("read audio file", "audio file", message,
                  "Keep the original session and export its audio again as 48 kHz WAV or AIFF without compression, "
                  "then retry");
}

Problem refuse_damaged_audio_file() { return refuse_read_audio_file(damaged); }

Result<WavView> read_wav_header(std::string_view bytes, std::uint32_t expected_rate) {
    const std::uint64_t length = bytes.size();
    // At least the 12-byte RIFF header is needed: the magic, a size field and the WAVE form type.
    if (length < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return std::unexpected(wav_problem("Not RIFF/WAVE"));
    // The RIFF size counts everything after the first 8 bytes, so a 1,000-byte file must state
    // 992.
    if (std::uint64_t{u32_le(bytes, 4)} + 8 != length) return std::unexpected(wav_problem(damaged));

    std::optional<std::string_view> format_chunk;
    std::optional<std::string_view> data;
    MemoryBytes source(bytes);
    RiffWalker walker(source, Endian::little, PadRule::unless_next_fits_unpadded);
    while (true) {
        auto chunk = walker.next();
        if (!chunk) {
            // A body running past the end is reported as truncation, and any other walker fault as
            // damage.
            bool truncated = chunk.error().fault == RiffFault::body_past_end;
            return std::unexpected(wav_problem(truncated ? "Truncated WAV chunk" : damaged));
        }
        // A successful empty result marks the end of the chunks.
        if (!*chunk) break;
        // Chunks other than fmt and data are stepped over, and each of those two must appear once.
        if ((*chunk)->id_text() == "fmt ") {
            if (format_chunk) return std::unexpected(wav_problem("Duplicate WAV format"));
            format_chunk = body_of(bytes, **chunk);
        } else if ((*chunk)->id_text() == "data") {
            if (data) return std::unexpected(wav_problem("Duplicate WAV data"));
            data = body_of(bytes, **chunk);
        }
    }
    // The walk must end exactly at the file length, so trailing bytes that do not form a chunk are
    // refused.
    if (walker.offset() != length) return std::unexpected(wav_problem(damaged));
    if (!format_chunk) return std::unexpected(wav_problem("Missing WAV format"));
    if (!data) return std::unexpected(wav_problem("Missing WAV samples"));
    // Sixteen bytes cover every field read below, up to the bit depth at offset 14.
    if (format_chunk->size() < 16) return std::unexpected(wav_problem("Truncated WAV format"));

    WavView view;
    view.format_chunk = *format_chunk;
    view.data = *data;
    view.format = u16_le(*format_chunk, 0);
    view.channels = u16_le(*format_chunk, 2);
    view.sample_rate = u32_le(*format_chunk, 4);
    std::uint32_t byte_rate = u32_le(*format_chunk, 8);
    std::uint16_t block_align = u16_le(*format_chunk, 12);
    view.bits = u16_le(*format_chunk, 14);

    // Format 1 is integer PCM at 16, 24 or 32 bits; format 3 is floating point, at 32 bits only.
    bool encoding_ok = (view.format == 3 && view.bits == 32) || (view.format == 1 && is_supported_bit_depth(view.bits));
    // block_align must be one frame's bytes and byte_rate the rate times block_align: stereo
    // 24-bit at 48000 Hz needs 6 and 288000. The data must hold whole frames. An expected rate of
    // 0 refuses every file.
    bool usable = expected_rate != 0 && view.sample_rate == expected_rate && (view.channels == 1 || view.channels == 2) &&
                  encoding_ok && std::uint32_t{block_align} == std::uint32_t{view.bits} * view.channels / 8 &&
                  std::uint64_t{byte_rate} == std::uint64_t{view.sample_rate} * block_align &&
                  view.data.size() % block_align == 0;
    if (!usable) return std::unexpected(wav_problem(unusable_format));

    if (view.format == 3) {
        // Every float sample is tested. The data length is a multiple of 4 here, because whole
        // frames of 4 or 8 bytes were required.
        for (std::uint64_t at = 0; at + 4 <= view.data.size(); at += 4)
            if (!float_word_is_finite(u32_le(view.data, at)))
                return std::unexpected(wav_problem("Nonfinite floating audio sample"));
    }
    // block_align is nonzero here, since bits and channels were both checked.
    view.frames = view.data.size() / block_align;
    return view;
}

Result<AudioSamples> read_audio_samples(std::string_view bytes, std::uint32_t expected_rate) {
    // Anything not starting with FORM is treated as WAV and refused there if it is not RIFF.
    if (!bytes.starts_with("FORM")) {
        WavView wav = TRY(read_wav_header(bytes, expected_rate));
        // The sample bytes are copied out of the file view.
        return AudioSamples{std::string(wav.data), wav.frames, wav.channels, wav.bits, wav.format == 3};
    }
    const std::uint64_t length = bytes.size();
    if (length < 12) return std::unexpected(refuse_damaged_audio_file());
    std::string_view form_type = bytes.substr(8, 4);
    bool is_aifc = form_type == "AIFC";
    // The big-endian FORM size must likewise equal the file length minus 8.
    if ((form_type != "AIFF" && !is_aifc) || std::uint64_t{u32_be(bytes, 4)} + 8 != length)
        return std::unexpected(refuse_damaged_audio_file());

    std::optional<RiffChunk> comm;
    std::optional<RiffChunk> ssnd;
    MemoryBytes source(bytes);
    RiffWalker walker(source, Endian::big, PadRule::always);
    while (true) {
        auto chunk = walker.next();
        // A last odd-sized chunk may lack its pad byte.
        if (!chunk && chunk.error().fault == RiffFault::missing_pad) break;
        if (!chunk) return std::unexpected(refuse_damaged_audio_file());
        if (!*chunk) break;
        std::string_view id = (*chunk)->id_text();
        if (id == "COMM" || id == "SSND") {
            // A second COMM or SSND refuses the file; other chunks are ignored.
            auto& slot = id == "COMM" ? comm : ssnd;
            if (slot) return std::unexpected(refuse_damaged_audio_file());
            slot = **chunk;
        }
    }
    // COMM needs 18 bytes for channels, frame count, bit depth and the 10-byte rate. SSND needs
    // its 8-byte offset and block-size header.
    if (!comm || comm->size < 18 || !ssnd || ssnd->size < 8) return std::unexpected(refuse_damaged_audio_file());

    std::uint64_t comm_body = comm->body();
    std::uint16_t channels = u16_be(bytes, comm_body);
    std::uint32_t frames = u32_be(bytes, comm_body + 2);
    std::uint16_t bits = u16_be(bytes, comm_body + 6);
    // The rate is an 80-bit extended float: a 15-bit biased exponent with the sign bit masked off,
    // and a 64-bit mantissa with an explicit leading bit. ldexp subtracts bias 16383 plus 63 for
    // the mantissa's binary point. So 48000 has exponent 16398 and mantissa 0xBB80 shifted left
    // 48, giving 0xBB80 × 2^(16398-16446+48) = 48000.
    int exponent = u16_be(bytes, comm_body + 8) & 0x7FFF;
    std::uint64_t mantissa = u64_be(bytes, comm_body + 10);
    double rate = std::ldexp(static_cast<double>(mantissa), exponent - 16446);

    bool little_endian = false;
    if (is_aifc) {
        // AIFC stores the compression type after the 18 common bytes. A COMM too short to hold it
        // gives an empty text, which is refused as compressed.
        std::string_view compression = comm->size > 21 ? bytes.substr(comm_body + 18, 4) : std::string_view{};
        if (compression != "NONE" && compression != "sowt")
            return std::unexpected(refuse_read_audio_file("This audio file is compressed, which Porterly cannot read"));
        // "sowt" marks samples already stored little-endian, so they are not reversed below.
        little_endian = compression == "sowt";
    }
    // The rate must lie within half a hertz of the expected one. The negated comparison also
    // refuses an infinite rate from a huge exponent.
    if (channels < 1 || channels > 2 || !is_supported_bit_depth(bits) || frames == 0 ||
        !(std::fabs(rate - static_cast<double>(expected_rate)) <= 0.5))
        return std::unexpected(refuse_read_audio_file(unusable_format));

    std::uint64_t ssnd_body = ssnd->body();
    std::uint64_t ssnd_end = ssnd_body + ssnd->size;
    // The sound starts after SSND's 8-byte header plus the offset stored in its first field.
    std::uint64_t sound_start = ssnd_body + 8 + u32_be(bytes, ssnd_body);
    if (sound_start > ssnd_end) return std::unexpected(refuse_damaged_audio_file());
    const std::uint64_t sample_bytes = bits / 8;
    const std::uint64_t sound_length = std::uint64_t{channels} * frames * sample_bytes;
    const std::uint64_t available = ssnd_end - sound_start;
    // The sound must fill the rest of SSND exactly, or leave one extra byte. Stereo 24-bit with 10
    // frames needs 60 bytes, and 61 is also accepted.
    if (available != sound_length && available != sound_length + 1) return std::unexpected(refuse_damaged_audio_file());

    AudioSamples result;
    result.samples.assign(bytes.substr(sound_start, sound_length));
    if (!little_endian) {
        // Each sample's bytes are reversed in place: a 24-bit sample swaps its first and third
        // bytes and keeps the middle one.
        for (std::uint64_t at = 0; at < sound_length; at += sample_bytes) {
            char* sample = result.samples.data() + at;
            for (std::uint64_t i = 0; i < sample_bytes / 2; ++i) std::swap(sample[i], sample[sample_bytes - 1 - i]);
        }
    }
    result.frames = frames;
    result.channels = channels;
    result.bits = bits;
    // AIFF samples here are always integer.
    result.is_float = false;
    return result;
}

Result<std::uint32_t> read_wav_u32(std::string_view bytes, std::uint64_t offset) {
    // The offset is checked before subtracting, so offset + 4 is never computed and cannot
    // overflow.
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::unexpected(refuse_inspect_wav_media("waveform cache", damaged));
    return u32_le(bytes, offset);
}

Result<std::vector<std::string_view>> list_wav_chunks(std::string_view bytes,
                                                      const std::set<std::string, std::less<>>& skipped,
                                                      const PaddingExtents& padding, bool use_padding) {
    constexpr std::string_view incomplete_wav = "A WAV file in the project is damaged or incomplete";
    const std::uint64_t length = bytes.size();
    std::vector<std::string_view> chunks;
    MemoryBytes source(bytes);
    RiffWalker walker(source, Endian::little, PadRule::always);
    while (walker.offset() < length) {
        if (use_padding) {
            // Padding extents map the offset where padding starts to the offset where chunks
            // resume.
            if (auto extent = padding.find(walker.offset()); extent != padding.end()) {
                // A resume point that does not move forward would loop for ever.
                if (extent->second <= walker.offset())
                    return std::unexpected(refuse_inspect_wav_media("playback media", incomplete_wav));
                walker.resume_at(extent->second);
                continue;
            }
        }
        const std::uint64_t offset = walker.offset();
        // Fewer than 4 bytes left cannot hold a chunk id, so this counts as damage rather than as
        // an incomplete chunk.
        if (length - offset < 4) return std::unexpected(refuse_inspect_wav_media("playback media", damaged));
        auto chunk = walker.next();
        if (!chunk || !*chunk) return std::unexpected(refuse_inspect_wav_media("playback media", incomplete_wav));
        // The RIFF rule: one pad byte after a chunk of odd size.
        std::uint64_t end = (*chunk)->body_end() + (*chunk)->size % 2;
        // A chunk whose pad byte would lie past the end is incomplete.
        if (end > length) return std::unexpected(refuse_inspect_wav_media("playback media", incomplete_wav));
        std::string_view id = (*chunk)->id_text();
        // Each kept slice runs from the chunk id through its pad byte. JUNK and FLLR filler and
        // the ids in skipped are walked over but not returned.
        if (id != "JUNK" && id != "FLLR" && !skipped.contains(id)) chunks.push_back(bytes.substr(offset, end - offset));
    }
    return chunks;
}

}  // namespace porterly::core
