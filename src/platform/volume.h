#pragma once
// File-system statistics of the volume that holds a path.

#include <cstdint>
#include <expected>
#include <filesystem>

namespace porterly::platform {

// The platform's counts, widened to 64 bits; block counts are in units of the fragment size.
struct VolumeStatistics {
    std::uint64_t block_size = 0;
    std::uint64_t fragment_size = 0;
    std::uint64_t total_blocks = 0;
    std::uint64_t free_blocks = 0;
    std::uint64_t available_blocks = 0;  // to an unprivileged user
    std::uint64_t total_nodes = 0;
    std::uint64_t free_nodes = 0;
    std::uint64_t available_nodes = 0;   // to an unprivileged user
    std::uint64_t filesystem_id = 0;
    std::uint64_t flags = 0;
    std::uint64_t max_name_length = 0;

    bool operator==(const VolumeStatistics&) const = default;
};

// One statvfs call; its failure is the errno.
std::expected<VolumeStatistics, int> volume_statistics(const std::filesystem::path& path);

}  // namespace porterly::platform
