#pragma once
// The advisory lock that keeps a second process away from a publication's workspace.

#include <expected>
#include <filesystem>

#include "platform/files.h"

namespace porterly::platform {

// Creates a lock file that must not exist yet: read and write, mode 0666 before umask, no
// symbolic link followed.
std::expected<int, int> create_lock_file(const std::filesystem::path& path);

// Opens an existing lock file for reading and writing; never creates it, never follows a link.
std::expected<int, int> open_lock_file(const std::filesystem::path& path);

// An exclusive lock taken without waiting; EWOULDBLOCK when another open file holds it. The lock
// goes when the file is closed.
SysStatus lock_exclusive_now(int fd);

}  // namespace porterly::platform
