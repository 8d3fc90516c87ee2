#pragma once
// The audio a rendered clip reads: the whole file read into memory, its digest checked against
// the one taken when the session was read, and its samples found in place (AIFF, stored
// big-endian, is decoded into a second buffer).

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::pro_tools {

struct ClipAudio {
    std::string_view samples;  // interleaved little-endian samples
    std::uint64_t frames = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    bool is_float = false;

    std::shared_ptr<const void> storage;  // keeps the bytes the samples lie in alive
};

// Reads, checks and decodes one file of a clip at the track's sample rate. `expected_channels`
// is the channel count the file must have.
core::Result<ClipAudio> load_clip_audio(const core::AudioFileRef& file, std::uint32_t sample_rate,
                                        std::uint16_t expected_channels);

enum class SampleFormat { int16, int24, int32, float32 };

SampleFormat sample_format(const ClipAudio& audio);

// Sample `index` (frame times channels plus channel) as a value from -1 to 1: float samples as
// they are, integer ones divided by 2^(bits - 1) (a power of two, so the product is exact).
template <SampleFormat format>
double sample_at(const char* samples, std::uint64_t index) {
    if constexpr (format == SampleFormat::int16) {
        std::int16_t value = 0;
        std::memcpy(&value, samples + index * 2, 2);
        return static_cast<double>(value) * 0x1p-15;
    } else if constexpr (format == SampleFormat::int24) {
        const auto* at = reinterpret_cast<const unsigned char*>(samples + index * 3);
        const std::uint32_t raw = std::uint32_t{at[0]} << 8 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 24;
        return static_cast<double>(static_cast<std::int32_t>(raw) >> 8) * 0x1p-23;
    } else if constexpr (format == SampleFormat::int32) {
        std::int32_t value = 0;
        std::memcpy(&value, samples + index * 4, 4);
        return static_cast<double>(value) * 0x1p-31;
    } else {
        float value = 0;
        std::memcpy(&value, samples + index * 4, 4);
        return value;
    }
}

double read_clip_sample(const ClipAudio& audio, std::uint64_t frame, std::uint16_t channel);

}  // namespace porterly::pro_tools
