#pragma once
// The audio a rendered clip reads: the file mapped into memory (not copied), its digest checked
// against the one taken when the session was read, and its samples found without decoding the
// whole file into a new buffer (AIFF, stored big-endian, is the one copy).

#include <cstdint>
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

    std::shared_ptr<const void> storage;  // keeps the mapping or the copy alive
};

// Reads, checks and decodes one file of a clip at the track's sample rate. `expected_channels`
// is the channel count the file must have.
core::Result<ClipAudio> load_clip_audio(const core::AudioFileRef& file, std::uint32_t sample_rate,
                                        std::uint16_t expected_channels);

// One sample as a value from -1 to 1: float samples as they are, integer ones scaled.
double read_clip_sample(const ClipAudio& audio, std::uint64_t frame, std::uint16_t channel);

}  // namespace porterly::pro_tools
