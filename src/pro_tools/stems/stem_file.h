#pragma once
// One track's audio file: 32-bit float WAV with the 58-byte header (format, fact, data), created
// new, filled as its clips are rendered and synchronised with its folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <sys/types.h>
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

// The file of one track, created new at its full size (zeros after the header), to which each
// clip adds its samples block by block; synchronised with its folder when finished.
class StemFileWriter {
public:
    StemFileWriter() = default;
    ~StemFileWriter();
    StemFileWriter(const StemFileWriter&) = delete;
    StemFileWriter& operator=(const StemFileWriter&) = delete;

    // Creates the file (it must not exist); `name` is the problems' item.
    core::Status open(const std::filesystem::path& path, std::string name, std::string_view header,
                      std::uint64_t sample_count);
    // Adds `samples` to the samples already in the file from sample index `first` on.
    core::Status add(std::uint64_t first, std::span<const float> samples);
    // Synchronises the file and its folder, and closes it.
    core::Status finish();

private:
    core::Problem failure(int os_error) const;
    core::Status read_held(char* held, std::size_t size, off_t offset) const;
    void remember_written(std::uint64_t first, std::uint64_t last);

    std::filesystem::path path_;
    std::string name_;
    std::vector<float> held_;
    std::map<std::uint64_t, std::uint64_t> written_;  // sample ranges clips wrote: start -> end
    std::uint64_t data_start_ = 0;
    int fd_ = -1;
};

}  // namespace porterly::pro_tools
