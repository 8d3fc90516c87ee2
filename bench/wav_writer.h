/*
 * Writes a 44-byte PCM header of little-endian fields, then frames × 6 bytes taken straight from a
 * seeded mt19937_64, so the same seed and length always give the same file.
 */
#pragma once
// A stereo 24-bit 48 kHz WAV file of pseudo-random sound, deterministic for a seed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace porterly::bench {

namespace wav_detail {
inline void put(std::FILE* out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) std::fputc(int(value >> (8 * i) & 0xFF), out);
}
}  // namespace wav_detail

// Writes `frames` frames; answers the file's size.
inline std::uint64_t write_wav(const std::filesystem::path& path, std::uint64_t frames, std::uint64_t seed) {
    using wav_detail::put;
    // Six bytes per frame, two channels of three bytes each: 144,000 frames make 864,000 data
    // bytes and an 864,044-byte file.
    const std::uint64_t sound_bytes = frames * 6;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fputs("RIFF", out);
    put(out, 4 + 24 + 8 + sound_bytes, 4);
    std::fputs("WAVEfmt ", out);
    put(out, 16, 4), put(out, 1, 2), put(out, 2, 2), put(out, 48'000, 4), put(out, 48'000 * 6, 4);
    put(out, 6, 2), put(out, 24, 2);
    std::fputs("data", out);
    put(out, sound_bytes, 4);
    std::vector<std::uint64_t> block(1 << 17);
    std::mt19937_64 random(seed);
    // Fills 1 MiB blocks (2^17 words of 8 bytes each) and writes only what remains on the last
    // pass.
    for (std::uint64_t written = 0; written < sound_bytes;) {
        for (auto& word : block) word = random();
        auto bytes = std::size_t(std::min<std::uint64_t>(block.size() * 8, sound_bytes - written));
        std::fwrite(block.data(), 1, bytes, out);
        written += bytes;
    }
    std::fclose(out);
    return std::filesystem::file_size(path);
}

}  // namespace porterly::bench
