#pragma once
// Exclusive advisory locks on whole files, the way processes tell each other "this is mine":
// the lock lasts as long as the open file, so it ends with the holder, even when it crashes.

#include <expected>
#include <filesystem>

namespace porterly::platform {

// An open file holding an exclusive lock; closing it (or ending the process) releases the lock.
class FileLock {
public:
    FileLock() = default;
    explicit FileLock(int fd) : fd_(fd) {}
    ~FileLock() { release(); }
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept {
        if (this != &other) {
            release();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Closes the file, which drops the lock.
    void release();

private:
    int fd_ = -1;
};

enum class LockFailure {
    open_failed,     // the file could not be opened (or created)
    held_elsewhere,  // another open file holds the lock
    lock_failed,     // the lock call failed for another reason
};

struct LockError {
    LockFailure failure = LockFailure::open_failed;
    int error = 0;  // errno of the failing call
};

enum class LockOpen {
    create_if_missing,  // read-write, created with mode 0666 before the umask, never truncated
    existing_only,      // read-write; a missing file is an open failure (ENOENT)
};

// Opens `path` and takes an exclusive, non-blocking lock on the whole file.
std::expected<FileLock, LockError> lock_file_exclusive(const std::filesystem::path& path,
                                                       LockOpen open = LockOpen::create_if_missing);

}  // namespace porterly::platform
