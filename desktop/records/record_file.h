#pragma once
// Whole reads of job records under a size cap, so a huge or endless file is never taken in.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "core/errors/problem.h"

namespace porterly::desktop {

// "request.json" as the worker reads it.
inline constexpr std::uint64_t worker_request_cap = 65'536;
// Saved-job records: "request.json", "reply.json", "recovery.json", "publication.json".
inline constexpr std::uint64_t saved_record_cap = 1'048'576;

struct RecordReadError {
    bool too_large = false;  // the file holds more than the cap; nothing was parsed
    core::IoError io;        // otherwise: why the file could not be read
};

// The whole content of a regular file of at most `cap` bytes. At most cap + 1 bytes are read;
// a file that is not a regular file (a folder, a pipe, a device) is refused without waiting.
std::expected<std::string, RecordReadError> read_record_file(const std::filesystem::path& path, std::uint64_t cap);

}  // namespace porterly::desktop
