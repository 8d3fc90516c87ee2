#pragma once
// A file pinned by its size and digest, as the handoff manifests record it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/errors/result.h"

namespace porterly::core {

struct FileSnapshot {
    std::string relative;  // path inside the handoff or source, "/" between parts
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits

    bool operator==(const FileSnapshot&) const = default;
};

// A regular file, not followed through a symbolic link, streamed once through SHA-256.
Result<FileSnapshot> snapshot_file(const std::filesystem::path& path, std::string_view relative);

}  // namespace porterly::core
