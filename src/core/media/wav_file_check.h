#pragma once
// A WAV file checked on disk by the rules of read_wav_header without reading it whole: the chunk
// headers are walked through one block-sized window, float samples are checked block by block,
// and the file is hashed as a stream, so memory stays small whatever the size of the audio.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors/result.h"

namespace porterly::core {

struct CheckedWav {
    std::string sha256;  // of the whole file
    std::uint64_t frames = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    bool operator==(const CheckedWav&) const = default;
};

// The caller's problem for a file that cannot be read (item, the I/O error's text).
using UnreadableAudio = Problem (*)(std::string_view item, std::string_view detail);

// The rate the first "fmt " chunk states, or `fallback` when the file is not RIFF/WAVE, has no
// such chunk or ends inside it.
std::uint32_t wav_format_rate(int fd, std::uint64_t size, std::uint32_t fallback);

// Checks an open WAV file against `expected_rate` (the problems of read_wav_header) and hashes
// it from its start; read failures are reported through `unreadable`.
Result<CheckedWav> check_wav_file(int fd, std::string_view item, std::uint32_t expected_rate,
                                  UnreadableAudio unreadable);

}  // namespace porterly::core
