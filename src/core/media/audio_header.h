#pragma once
// Readers of WAV and AIFF/AIFC bytes held in memory. Only audio Porterly can reproduce exactly
// is accepted: uncompressed PCM or 32-bit float WAV, uncompressed AIFF/AIFC, mono or stereo, at
// the reviewed sample rate. Every other input is refused; nothing is repaired or guessed.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"

namespace porterly::core {

bool is_supported_bit_depth(std::uint16_t bits);

// A valid WAV file, described without copying: the two views point into the caller's bytes.
struct WavView {
    std::string_view format_chunk;  // body of "fmt ", at least 16 bytes
    std::string_view data;          // body of "data"
    std::uint64_t frames = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t format = 0;  // 1 integer PCM, 3 IEEE float
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
};

// Interleaved little-endian samples.
struct AudioSamples {
    std::string samples;
    std::uint64_t frames = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    bool is_float = false;
};

Result<WavView> read_wav_header(std::string_view bytes, std::uint32_t expected_rate);

// AIFF, AIFC ("NONE" or "sowt") or WAV.
Result<AudioSamples> read_audio_samples(std::string_view bytes, std::uint32_t expected_rate);

// Chunk start offset -> offset where reading resumes.
using PaddingExtents = std::map<std::uint64_t, std::uint64_t>;

// The chunks of a WAV file after its RIFF header, each from its id to its end (pad byte
// included), as views into `bytes`. "JUNK", "FLLR" and the skipped ids are left out.
Result<std::vector<std::string_view>> list_wav_chunks(std::string_view bytes,
                                                      const std::set<std::string, std::less<>>& skipped,
                                                      const PaddingExtents& padding, bool use_padding);

Result<std::uint32_t> read_wav_u32(std::string_view bytes, std::uint64_t offset);

Problem refuse_inspect_wav_media(std::string_view item, std::string_view message);
// A WAV refusal made from bytes alone names "audio"; a caller that knows the file names it instead.
Problem naming_wav_file(Problem problem, std::string_view file);
Problem refuse_read_audio_file(std::string_view message);
Problem refuse_damaged_audio_file();

}  // namespace porterly::core
