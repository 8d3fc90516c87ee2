/*
 * Fills a VolumeStatistics from one statvfs call, copying each platform field straight into its
 * 64-bit member.
 */
#include "platform/volume.h"

#include <sys/statvfs.h>

#include <cerrno>

namespace porterly::platform {

std::expected<VolumeStatistics, int> volume_statistics(const std::filesystem::path& path) {
    // Zero-initialised, so no field is read uninitialised. On failure errno is returned and no
    // partial statistics escape.
    struct statvfs raw {};
    if (::statvfs(path.c_str(), &raw) != 0) return std::unexpected(errno);
    return VolumeStatistics{
        .block_size = raw.f_bsize,
        .fragment_size = raw.f_frsize,
        .total_blocks = raw.f_blocks,
        .free_blocks = raw.f_bfree,
        .available_blocks = raw.f_bavail,
        .total_nodes = raw.f_files,
        .free_nodes = raw.f_ffree,
        .available_nodes = raw.f_favail,
        .filesystem_id = raw.f_fsid,
        .flags = raw.f_flag,
        .max_name_length = raw.f_namemax,
    };
}

}  // namespace porterly::platform
