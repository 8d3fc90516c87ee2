#pragma once
// Tiny WAV files for the REAPER reader tests: a RIFF/WAVE container from a list of chunks, and a
// whole PCM file with a recognisable sample pattern.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace porterly::reaper::testing {

inline void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
}

// The 16 bytes of a "fmt " body; block align and byte rate follow from the other fields.
inline std::string fmt_body(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    std::string body;
    put_le(body, format, 2);
    put_le(body, channels, 2);
    put_le(body, rate, 4);
    const std::uint32_t block_align = std::uint32_t{bits} / 8 * channels;
    put_le(body, std::uint64_t{rate} * block_align, 4);
    put_le(body, block_align, 2);
    put_le(body, bits, 2);
    return body;
}

struct Chunk {
    std::string id;
    std::string body;
    bool pad = true;  // a pad byte after an odd body
};

inline std::string chunk_bytes(const Chunk& chunk) {
    std::string out = chunk.id;
    put_le(out, chunk.body.size(), 4);
    out += chunk.body;
    if (chunk.pad && chunk.body.size() % 2 == 1) out.push_back('\0');
    return out;
}

// "RIFF", the size of what follows, "WAVE", then the chunks.
inline std::string riff_wave(const std::vector<Chunk>& chunks) {
    std::string rest = "WAVE";
    for (const Chunk& chunk : chunks) rest += chunk_bytes(chunk);
    std::string out = "RIFF";
    put_le(out, rest.size(), 4);
    return out + rest;
}

// Interleaved 16-bit PCM samples of a counting pattern.
inline std::string pcm16_samples(std::uint64_t frames, std::uint16_t channels) {
    std::string samples;
    for (std::uint64_t i = 0; i < frames * channels; ++i) put_le(samples, (i * 37) & 0xffff, 2);
    return samples;
}

inline std::string wav_file(std::uint32_t rate, std::uint16_t channels, std::uint64_t frames) {
    return riff_wave({{"fmt ", fmt_body(1, channels, rate, 16)}, {"data", pcm16_samples(frames, channels)}});
}

}  // namespace porterly::reaper::testing
