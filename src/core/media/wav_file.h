#pragma once
// A WAV file on disk checked by the rules of read_wav_header without holding its samples:
// chunk headers and the format chunk are read through a small window, and 32-bit float data is
// streamed block by block for finiteness.

#include <cstdint>
#include <functional>

#include "core/errors/result.h"

namespace porterly::core {

struct WavFileFormat {
    std::uint64_t data_size = 0;  // bytes of the "data" body
    std::uint64_t frames = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t format = 0;  // 1 integer PCM, 3 IEEE float
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
};

// Builds the caller's problem for a read that failed.
using UnreadableAudio = std::function<Problem(const IoError&)>;

// `fd` is read with positioned reads only; `size` is the file's size as the caller measured it.
// Its refusals name `file`.
Result<WavFileFormat> inspect_wav_file(int fd, std::uint64_t size, std::uint32_t expected_rate,
                                       const UnreadableAudio& unreadable, std::string_view file);

}  // namespace porterly::core
