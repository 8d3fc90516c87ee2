#pragma once
// One track's audio file: 32-bit float WAV with the 58-byte header (format, fact, data), written
// as it is rendered in 1 MiB pieces into a file created new and synchronised with its folder.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"

namespace porterly::pro_tools {

inline constexpr std::size_t stem_header_size = 58;

// The callers keep the data size within 32 bits.
std::string stem_header(std::uint16_t channels, std::uint32_t sample_rate, std::uint32_t frames);

// "{:02} {}.wav": the track's number and its name cleaned for a file name.
std::string stem_file_name(std::size_t track_position, std::string_view track_name);

class StemFileWriter {
public:
    StemFileWriter() = default;
    ~StemFileWriter();
    StemFileWriter(const StemFileWriter&) = delete;
    StemFileWriter& operator=(const StemFileWriter&) = delete;

    // Creates the file (it must not exist) and writes the header; `name` is the problems' item.
    core::Status open(const std::filesystem::path& path, std::string name, std::string_view header);
    core::Status append(std::span<const float> samples);
    // Writes what is left, synchronises the file and its folder, and closes it.
    core::Status finish();

private:
    core::Status flush();
    core::Problem failure(int os_error) const;

    std::filesystem::path path_;
    std::string name_;
    std::vector<std::uint8_t> pending_;
    int fd_ = -1;
};

}  // namespace porterly::pro_tools
