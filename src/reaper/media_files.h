#pragma once
// The WAV files a REAPER project's audio items name, checked on disk. A file is streamed through
// SHA-256 in blocks and its structure read from its chunk headers, so memory stays small whatever
// the size of the audio; each distinct file is checked and hashed once per project read.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::reaper {

struct CheckedWav {
    std::string sha256;  // of the whole file
    std::uint64_t frames = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    bool operator==(const CheckedWav&) const = default;
};

// The rate a WAV file is checked against: the rate its first "fmt " chunk states, or the
// project's rate when the file is not RIFF/WAVE, has no such chunk or ends inside it.
std::uint32_t expected_wav_rate(int fd, std::uint64_t size, std::uint32_t project_rate);

// Checks an open WAV file by the rules of core::read_wav_header (same problems) and hashes it.
// `item` names the file in the problem of a failed read.
core::Result<CheckedWav> check_wav_file(int fd, std::string_view item, std::uint32_t project_rate);

// The files of one project read, by FILE text. Texts are joined to the project's folder (an
// absolute text stands alone); two texts that reach the same file share one check.
class MediaCache {
public:
    MediaCache(std::filesystem::path base_folder, std::uint32_t project_rate);

    // The checked file, nothing when no file is there, or the problem of a file that is there
    // but cannot be read or is not a usable WAV file. Every item naming one text shares one
    // description.
    core::Result<std::optional<core::SharedAudioFile>> find(const std::string& file_text);

    // How many files were hashed so far.
    std::uint64_t files_hashed() const { return files_hashed_; }

private:
    std::filesystem::path base_folder_;
    std::uint32_t project_rate_;
    std::map<std::string, std::optional<core::SharedAudioFile>, std::less<>> by_text_;
    std::map<std::pair<dev_t, ino_t>, CheckedWav> by_identity_;
    std::uint64_t files_hashed_ = 0;
};

// The problem of an audio file that exists but cannot be read.
core::Problem refuse_unreadable_audio(std::string_view item, std::string_view detail);

}  // namespace porterly::reaper
