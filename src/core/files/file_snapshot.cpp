/*
 * Pins a project file as its relative name, byte size and SHA-256 digest, and refuses anything but
 * a regular file that is not a symbolic link. The file is examined by name, opened, then compared
 * by device and inode with what was opened, and only then are its bytes hashed once from the open
 * descriptor.
 */
#include "core/files/file_snapshot.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/files/bounded_read.h"
#include "core/media/media_check.h"
#include "core/files/output_path.h"

namespace porterly::core {

Result<FileSnapshot> snapshot_file(const std::filesystem::path& path, std::string_view relative) {
    constexpr const char* operation = "snapshot project file";
    constexpr const char* advice = "Consolidate a complete source copy and retry";
    struct stat status {};
    // lstat describes a link itself, so a symbolic link shows up as non-regular and is refused
    // below.
    if (::lstat(path.c_str(), &status) != 0) return std::unexpected(file_operation_problem(IoError::from_errno(errno)));
    if (!S_ISREG(status.st_mode))
        return std::unexpected(refuse(operation, path.native(), "Expected a regular non-symlink file", advice));
    platform::FileDescriptor file = TRY(open_regular_file(path, operation, advice));
    // The name must still lead to the file that was looked at, not to one swapped in since.
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return std::unexpected(file_operation_problem(IoError::from_errno(errno)));
    if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino)
        return std::unexpected(refuse(operation, path.native(), "Expected a regular non-symlink file", advice));
    // Size and digest both come from hash_asset's pass over the open descriptor, not from the
    // earlier stat.
    HashedAsset hashed = TRY(hash_asset(file.get()));
    return FileSnapshot{std::string(relative), hashed.bytes, std::move(hashed.sha256)};
}

}  // namespace porterly::core
