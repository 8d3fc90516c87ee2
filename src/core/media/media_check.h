#pragma once
// Checks on media files on disk: the streaming hash (with an optional copy fed by the same
// reads), the inspection of a source AIFF/AIFC file, and the review of a session's sample rate.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/errors/result.h"
#include "core/bytes/sha256.h"
#include "core/files/copy_pipeline.h"

namespace porterly::core {

inline constexpr std::size_t media_block_size = 65'536;
inline constexpr std::array<std::uint32_t, 2> logic_session_rates = {44'100, 48'000};

struct HashedAsset {
    std::uint64_t bytes = 0;
    std::string sha256;  // 64 lower-case hex digits

    bool operator==(const HashedAsset&) const = default;
};

// Hashes from the file's current position to its end in 64 KiB blocks, checking the stop flag
// before each; when a copy target is given, the same bytes are also written to it (through a
// copy pipeline of its own, finished before this returns).
Result<HashedAsset> hash_asset(int fd, std::optional<int> copy_fd = std::nullopt);

// How a copy's caller words the failures of a copy.
struct CopyFailureWords {
    std::function<Problem(const IoError&)> unreadable;              // reading the source
    std::function<Problem(const CopyPipeline::Fault&)> unwritable;  // writing any copy
};

// Every copy of media goes through here: the file, from its position to its end, is read into the
// pipeline's pieces, each hashed as it is read and handed to the writer of the pipeline's current
// file, with the stop check before each. The last pieces may still be queued on return: the
// caller ends the file (`end_file`) once it has judged the digest.
Result<HashedAsset> hash_and_copy(int fd, CopyPipeline& copy, const CopyFailureWords& words);

struct InspectedSourceAudio {
    std::filesystem::path path;  // as given
    std::string sha256;          // the whole file
    std::string audio_sha256;    // the sound data only
    std::uint64_t size = 0;
    std::uint64_t frames = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
};

// Where the sound data of a checked AIFF/AIFC file lies, and its format.
struct SourceAudioLayout {
    std::uint64_t sound_start = 0;
    std::uint64_t sound_length = 0;
    std::uint64_t frames = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    bool is_float = false;
};

// The structure checks of check_source_audio on an open file of `file_size` bytes, reading only
// its chunk headers and fields: no hashing, so a caller that hashes the file itself reads it once.
Result<SourceAudioLayout> read_source_audio_layout(int fd, const std::filesystem::path& path, std::uint64_t file_size,
                                                   std::uint32_t expected_rate, bool accept_aifc);

// A regular (not symlinked) uncompressed AIFF, or AIFC when accepted, mono or stereo, at exactly
// the expected rate; read three times so that what was inspected is proven to be one unchanged file.
Result<InspectedSourceAudio> check_source_audio(const std::filesystem::path& path, std::uint32_t expected_rate,
                                                bool accept_aifc);

// A zero rate is refused; without a list any other rate passes; with one it must be listed.
Status review_session_clock(std::uint32_t sample_rate, std::optional<std::span<const std::uint32_t>> supported,
                            std::string_view item);

Problem refuse_source_audio(const std::filesystem::path& path, std::string_view message);
Problem refuse_source_audio(const std::filesystem::path& path, const IoError& error);


}  // namespace porterly::core
