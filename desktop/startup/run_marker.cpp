/*
 * Provides single-instance locking and detection of runs that ended abnormally, both inside the
 * data folder. take_instance_lock holds an exclusive flock on "instance.lock" through a descriptor
 * that stays open. The run marker "run-in-progress" holds the decimal pid of the running process.
 * It is written at start and removed at a clean exit, so a marker naming another pid that no
 * longer exists shows the previous run ended abnormally. replace_by_rename writes a sibling
 * temporary file and then renames it over the target.
 */
#include "desktop/startup/run_marker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "desktop/records/record_file.h"
#include "platform/files.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

InstanceLock take_instance_lock(const fs::path& data_folder) {
    InstanceLock lock;
    std::error_code error;
    fs::create_directories(data_folder, error);
    if (error) {
        lock.error_code = error.value();
        return lock;
    }
    fs::path file = data_folder / "instance.lock";
    // The file is never removed and its contents are never read. The lock belongs to the open
    // descriptor and ends when that descriptor is closed or the process exits.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        lock.error_code = errno;
        return lock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int code = errno;
        ::close(fd);
        // EWOULDBLOCK means another process holds the lock. Any other flock error becomes failed,
        // with its errno kept.
        lock.outcome = code == EWOULDBLOCK ? InstanceLock::Outcome::held_elsewhere : InstanceLock::Outcome::failed;
        lock.error_code = code;
        return lock;
    }
    lock.outcome = InstanceLock::Outcome::taken;
    lock.fd = fd;
    return lock;
}

fs::path run_marker_path(const fs::path& data_folder) { return data_folder / "run-in-progress"; }

namespace {

std::optional<std::uint32_t> marker_pid(const fs::path& data_folder) {
    auto text = read_record_file(run_marker_path(data_folder), 4096);
    if (!text) return std::nullopt;
    std::string_view value = *text;
    constexpr std::string_view blanks = " \t\n\r\f\v";
    std::size_t start = value.find_first_not_of(blanks);
    if (start == std::string_view::npos) return std::nullopt;
    // Surrounding blanks are trimmed, so "1234\n" reads as 1234. A sign, other text or a value
    // past 32 bits makes from_chars fail or stop early, which gives nothing.
    value = value.substr(start, value.find_last_not_of(blanks) - start + 1);
    std::uint32_t pid = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), pid);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return pid;
}

}  // namespace

std::optional<std::uint32_t> abnormal_previous_run(const fs::path& data_folder, pid_t own_pid) {
    auto pid = marker_pid(data_folder);
    // A marker naming this process belongs to this run, not an earlier one. A pid of 0 or one
    // above the signed range is never probed and so counts as abnormal.
    if (!pid || *pid == static_cast<std::uint32_t>(own_pid)) return std::nullopt;
    // Gone, or not ours to signal (another user's process took the number): the run ended abnormally.
    if (*pid > 0 && *pid <= 0x7fffffff && ::kill(static_cast<pid_t>(*pid), 0) == 0) return std::nullopt;
    return pid;
}

std::expected<void, int> replace_by_rename(const fs::path& file, std::string_view bytes) {
    fs::path next = file;
    next += ".next";
    return replace_by_rename(file, next, bytes);
}

std::expected<void, int> replace_by_rename(const fs::path& file, const fs::path& next, std::string_view bytes) {
    // O_NOFOLLOW refuses a symlink at the temporary name, and O_TRUNC discards what an earlier
    // interrupted write left there.
    int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return std::unexpected(errno);
    auto written = platform::write_all(fd, bytes.data(), bytes.size());
    auto closed = platform::close_file(fd);
    // A write error is reported ahead of a close error. The rename runs only when both succeeded,
    // so otherwise the target keeps its old contents.
    if (!written) return std::unexpected(written.error());
    if (!closed) return std::unexpected(closed.error());
    auto renamed = platform::rename_replacing(next, file);
    if (!renamed) return std::unexpected(renamed.error());
    return {};
}

std::expected<void, int> write_run_marker(const fs::path& data_folder, pid_t own_pid) {
    std::error_code error;
    fs::create_directories(data_folder, error);
    if (error) return std::unexpected(error.value());
    return replace_by_rename(run_marker_path(data_folder), std::to_string(own_pid));
}

void remove_run_marker(const fs::path& data_folder, pid_t own_pid) {
    // Checking the pid first leaves a marker written by another process in place. An unreadable
    // marker gives nullopt, which equals no pid, so it is also left.
    if (marker_pid(data_folder) == static_cast<std::uint32_t>(own_pid)) {
        std::error_code error;
        fs::remove(run_marker_path(data_folder), error);
    }
}

}  // namespace porterly::desktop
