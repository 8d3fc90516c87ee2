#pragma once
// Reads with a size cap, so a damaged or hostile file can never make Porterly read without
// bound; every failure is a Problem carrying the caller's operation, the path and advice.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors/result.h"
#include "platform/file_descriptor.h"

namespace porterly::core {

inline constexpr std::uint64_t whole_file_cap = 67'108'864;       // project files and side records
inline constexpr std::uint64_t selected_input_cap = 536'870'912;  // a file the user selected


// Opens read-only without waiting on a pipe or device, and accepts only a regular file (a
// symbolic link is judged by its target).
Result<platform::FileDescriptor> open_regular_file(const std::filesystem::path& path, std::string_view operation,
                                   std::string_view advice);

// The whole file, at most 64 MiB (inclusive), measured on the bytes actually read.
Result<std::string> read_bounded_file(const std::filesystem::path& path, std::string_view operation,
                                      std::string_view advice);

using SharedText = std::shared_ptr<const std::string>;

// As read_bounded_file, but the last file read this way is kept and answered again while the path
// names the same file with the same size and modification and change times: the source operations
// of one conversion read the project once, and a project saved again in between is read afresh.
Result<SharedText> read_bounded_file_once(const std::filesystem::path& path, std::string_view operation,
                                          std::string_view advice);

// Lets go of the kept read once the source operations are done, so a conversion's writing does
// not hold the project text too.
void forget_last_read();

// How many times read_bounded_file_once read a file from disk in this process (for tests).
std::uint64_t bounded_file_reads_made();

// A file the user selected, at most 512 MiB (inclusive).
Result<std::string> read_selected_input(const std::filesystem::path& path);

}  // namespace porterly::core
