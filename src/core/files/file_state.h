#pragma once
// A file as it stands: device, inode, size, and modification and change times. A write to the
// file or its replacement changes one of them, so an equal state says that what was learnt from
// its bytes earlier (the bytes themselves, their digest) still holds.

#include <sys/stat.h>

namespace porterly::core {

struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileState of(const struct stat& status) {
        return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    }
    bool operator==(const FileState& other) const {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return device == other.device && inode == other.inode && size == other.size &&
               same(modified, other.modified) && same(changed, other.changed);
    }
};

}  // namespace porterly::core
