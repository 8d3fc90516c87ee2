#pragma once
// The operating-system calls the core relies on for durable, exclusive file work.
// Each returns the errno of the failing call, so callers can word the failure themselves.
// Tests can make any of them fail or end the process through platform/fault_points.h.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>

namespace porterly::platform {

using SysStatus = std::expected<void, int>;

// Flushes a file's data and metadata to the storage device.
SysStatus full_sync(int fd);

// Starts writing the file's changed pages to the device and returns at once, so that a later
// full_sync finds them written. Only advice: a failure shows at the full_sync.
void start_writeback(int fd);
// The same for `length` bytes from `offset`.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length);

// Synchronises the folder itself, so that names created or renamed in it survive a power loss.
SysStatus sync_folder(const std::filesystem::path& folder);

// Renames only when nothing is at the target; never replaces. EINVAL means the file system
// cannot do this safely.
SysStatus rename_exclusive(const std::filesystem::path& from, const std::filesystem::path& to);

// A plain rename that replaces the target; only for records whose old version may go.
SysStatus rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates one folder (its parent must exist) with `mode` before umask.
SysStatus make_folder(const std::filesystem::path& path, unsigned mode);

// Removes a file or a folder with everything in it; symbolic links are removed, never followed.
SysStatus remove_tree(const std::filesystem::path& path);

// Creates a file that must not exist yet (O_CREAT | O_EXCL, no symlink followed), mode 0666 before umask.
std::expected<int, int> create_new_file(const std::filesystem::path& path);

// Writes the whole buffer, retrying short writes and EINTR.
SysStatus write_all(int fd, const void* data, std::size_t size);

// Closes and reports the close error (data may be lost on some file systems).
SysStatus close_file(int fd);

}  // namespace porterly::platform
