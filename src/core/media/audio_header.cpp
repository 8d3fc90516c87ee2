#include "core/media/audio_header.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace porterly::core {

namespace {

// Callers test the bounds before reading.
std::uint8_t byte_at(std::string_view bytes, std::uint64_t at) { return static_cast<std::uint8_t>(bytes[at]); }

std::uint16_t u16_le(std::string_view bytes, std::uint64_t at) {
    return static_cast<std::uint16_t>(byte_at(bytes, at) | (byte_at(bytes, at + 1) << 8));
}
std::uint32_t u32_le(std::string_view bytes, std::uint64_t at) {
    return static_cast<std::uint32_t>(u16_le(bytes, at)) | (static_cast<std::uint32_t>(u16_le(bytes, at + 2)) << 16);
}
std::uint16_t u16_be(std::string_view bytes, std::uint64_t at) {
    return static_cast<std::uint16_t>((byte_at(bytes, at) << 8) | byte_at(bytes, at + 1));
}
std::uint32_t u32_be(std::string_view bytes, std::uint64_t at) {
    return (static_cast<std::uint32_t>(u16_be(bytes, at)) << 16) | u16_be(bytes, at + 2);
}
std::uint64_t u64_be(std::string_view bytes, std::uint64_t at) {
    return (static_cast<std::uint64_t>(u32_be(bytes, at)) << 32) | u32_be(bytes, at + 4);
}

constexpr std::string_view damaged = "This audio file is damaged or incomplete";
constexpr std::string_view unusable_format = "This audio file uses a rate or format Porterly cannot use";

// Whether a chunk header and its declared body fit between `at` and the end.
bool whole_chunk_fits(std::string_view bytes, std::uint64_t at) {
    std::uint64_t length = bytes.size();
    if (at > length || length - at < 8) return false;
    return at + 8 + u32_le(bytes, at + 4) <= length;
}

bool float_word_is_finite(std::uint32_t word) { return (word & 0x7F80'0000u) != 0x7F80'0000u; }

Problem wav_problem(std::string_view message) { return refuse_inspect_wav_media("audio", message); }

struct AiffChunk {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

}  // namespace

bool is_supported_bit_depth(std::uint16_t bits) { return bits == 16 || bits == 24 || bits == 32; }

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
    if (length < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return std::unexpected(wav_problem("Not RIFF/WAVE"));
    if (std::uint64_t{u32_le(bytes, 4)} + 8 != length) return std::unexpected(wav_problem(damaged));

    std::optional<std::string_view> format_chunk;
    std::optional<std::string_view> data;
    std::uint64_t offset = 12;
    while (length - offset >= 8) {
        std::string_view id = bytes.substr(offset, 4);
        std::uint32_t size = u32_le(bytes, offset + 4);
        std::uint64_t body_end = offset + 8 + size;
        if (body_end > length) return std::unexpected(wav_problem("Truncated WAV chunk"));
        std::string_view body = bytes.substr(offset + 8, size);
        if (id == "fmt ") {
            if (format_chunk) return std::unexpected(wav_problem("Duplicate WAV format"));
            format_chunk = body;
        } else if (id == "data") {
            if (data) return std::unexpected(wav_problem("Duplicate WAV data"));
            data = body;
        }
        std::uint64_t next = body_end;
        if (size % 2 == 1) {
            next = body_end + 1;
            // Some writers leave out the pad byte after an odd chunk in the middle of the file.
            if (!whole_chunk_fits(bytes, next) && whole_chunk_fits(bytes, body_end)) next = body_end;
        }
        if (next > length) return std::unexpected(wav_problem(damaged));
        offset = next;
    }
    if (offset != length) return std::unexpected(wav_problem(damaged));
    if (!format_chunk) return std::unexpected(wav_problem("Missing WAV format"));
    if (!data) return std::unexpected(wav_problem("Missing WAV samples"));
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

    bool encoding_ok = (view.format == 3 && view.bits == 32) || (view.format == 1 && is_supported_bit_depth(view.bits));
    bool usable = expected_rate != 0 && view.sample_rate == expected_rate && (view.channels == 1 || view.channels == 2) &&
                  encoding_ok && std::uint32_t{block_align} == std::uint32_t{view.bits} * view.channels / 8 &&
                  std::uint64_t{byte_rate} == std::uint64_t{view.sample_rate} * block_align &&
                  view.data.size() % block_align == 0;
    if (!usable) return std::unexpected(wav_problem(unusable_format));

    if (view.format == 3) {
        for (std::uint64_t at = 0; at + 4 <= view.data.size(); at += 4)
            if (!float_word_is_finite(u32_le(view.data, at)))
                return std::unexpected(wav_problem("Nonfinite floating audio sample"));
    }
    view.frames = view.data.size() / block_align;
    return view;
}

Result<AudioSamples> read_audio_samples(std::string_view bytes, std::uint32_t expected_rate) {
    if (!bytes.starts_with("FORM")) {
        WavView wav = TRY(read_wav_header(bytes, expected_rate));
        return AudioSamples{std::string(wav.data), wav.frames, wav.channels, wav.bits, wav.format == 3};
    }
    const std::uint64_t length = bytes.size();
    if (length < 12) return std::unexpected(refuse_damaged_audio_file());
    std::string_view form_type = bytes.substr(8, 4);
    bool is_aifc = form_type == "AIFC";
    if ((form_type != "AIFF" && !is_aifc) || std::uint64_t{u32_be(bytes, 4)} + 8 != length)
        return std::unexpected(refuse_damaged_audio_file());

    std::optional<AiffChunk> comm;
    std::optional<AiffChunk> ssnd;
    std::uint64_t offset = 12;
    while (offset <= length && length - offset >= 8) {
        std::string_view id = bytes.substr(offset, 4);
        std::uint32_t size = u32_be(bytes, offset + 4);
        std::uint64_t body_end = offset + 8 + size;
        if (body_end > length) return std::unexpected(refuse_damaged_audio_file());
        if (id == "COMM" || id == "SSND") {
            auto& slot = id == "COMM" ? comm : ssnd;
            if (slot) return std::unexpected(refuse_damaged_audio_file());
            slot = AiffChunk{offset, size};
        }
        offset = body_end + size % 2;
    }
    if (!comm || comm->size < 18 || !ssnd || ssnd->size < 8) return std::unexpected(refuse_damaged_audio_file());

    std::uint64_t comm_body = comm->offset + 8;
    std::uint16_t channels = u16_be(bytes, comm_body);
    std::uint32_t frames = u32_be(bytes, comm_body + 2);
    std::uint16_t bits = u16_be(bytes, comm_body + 6);
    int exponent = u16_be(bytes, comm_body + 8) & 0x7FFF;
    std::uint64_t mantissa = u64_be(bytes, comm_body + 10);
    double rate = std::ldexp(static_cast<double>(mantissa), exponent - 16446);

    bool little_endian = false;
    if (is_aifc) {
        std::string_view compression = comm->size > 21 ? bytes.substr(comm_body + 18, 4) : std::string_view{};
        if (compression != "NONE" && compression != "sowt")
            return std::unexpected(refuse_read_audio_file("This audio file is compressed, which Porterly cannot read"));
        little_endian = compression == "sowt";
    }
    if (channels < 1 || channels > 2 || !is_supported_bit_depth(bits) || frames == 0 ||
        !(std::fabs(rate - static_cast<double>(expected_rate)) <= 0.5))
        return std::unexpected(refuse_read_audio_file(unusable_format));

    std::uint64_t ssnd_body = ssnd->offset + 8;
    std::uint64_t ssnd_end = ssnd_body + ssnd->size;
    std::uint64_t sound_start = ssnd_body + 8 + u32_be(bytes, ssnd_body);
    if (sound_start > ssnd_end) return std::unexpected(refuse_damaged_audio_file());
    const std::uint64_t sample_bytes = bits / 8;
    const std::uint64_t sound_length = std::uint64_t{channels} * frames * sample_bytes;
    const std::uint64_t available = ssnd_end - sound_start;
    if (available != sound_length && available != sound_length + 1) return std::unexpected(refuse_damaged_audio_file());

    AudioSamples result;
    result.samples.assign(bytes.substr(sound_start, sound_length));
    if (!little_endian) {
        for (std::uint64_t at = 0; at < sound_length; at += sample_bytes) {
            char* sample = result.samples.data() + at;
            for (std::uint64_t i = 0; i < sample_bytes / 2; ++i) std::swap(sample[i], sample[sample_bytes - 1 - i]);
        }
    }
    result.frames = frames;
    result.channels = channels;
    result.bits = bits;
    result.is_float = false;
    return result;
}

Result<std::uint32_t> read_wav_u32(std::string_view bytes, std::uint64_t offset) {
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
    std::uint64_t offset = 12;
    while (offset < length) {
        if (length - offset < 4) return std::unexpected(refuse_inspect_wav_media("playback media", damaged));
        if (use_padding) {
            if (auto extent = padding.find(offset); extent != padding.end()) {
                // A resume point that does not move forward would loop for ever.
                if (extent->second <= offset)
                    return std::unexpected(refuse_inspect_wav_media("playback media", incomplete_wav));
                offset = extent->second;
                continue;
            }
        }
        auto size = read_wav_u32(bytes, offset + 4);
        if (!size) return std::unexpected(refuse_inspect_wav_media("playback media", incomplete_wav));
        // The RIFF rule: one pad byte after a chunk of odd size.
        std::uint64_t end = offset + 8 + *size + *size % 2;
        if (end > length) return std::unexpected(refuse_inspect_wav_media("playback media", incomplete_wav));
        std::string_view id = bytes.substr(offset, 4);
        if (id != "JUNK" && id != "FLLR" && !skipped.contains(id)) chunks.push_back(bytes.substr(offset, end - offset));
        offset = end;
    }
    return chunks;
}

}  // namespace porterly::core
