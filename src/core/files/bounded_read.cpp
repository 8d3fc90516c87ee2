/*
 * Reads files with a hard size cap. open_regular_file opens without blocking and accepts only
 * regular files. read_up_to then fills one buffer in blocks, checking for cancellation between
 * blocks. Each reader asks for one byte past its cap, so a file over the cap shows up as an
 * overlong result. read_bounded_file_once also keeps the last text it read in one process-wide,
 * mutex-guarded slot, keyed by path and file state, for later callers.
 */
#include "core/files/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "core/errors/cancellation.h"
#include "core/files/file_state.h"
#include "core/files/output_path.h"

namespace porterly::core {

namespace {

// Each read() asks for at most 1 MiB, so a cancellation is seen after at most one block; a 64 MiB
// file takes 64 full blocks and then a read of 1 byte that returns 0.
constexpr std::size_t read_block = 1'048'576;

// Reads until end of file in blocks, never more than `limit` bytes in all, into a buffer sized
// from `size_hint` (the size on record plus one, so the end shows without a second buffer); the
// bytes are read in place, never zero-filled first. The stop flag is checked before each block;
// an interrupted read is repeated; a failed one becomes describe(error).
template <class Describe>
Result<std::string> read_up_to(int fd, std::uint64_t limit, std::uint64_t size_hint, const Describe& describe) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min(size_hint, limit)));
    while (bytes.size() < limit) {
        TRY(check_cancelled());
        // Example: with limit 67108865 and 67108864 bytes already read, want is min(1048576, 1) =
        // 1.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(read_block, limit - bytes.size()));
        // Only a file that grew since it was measured outruns the reserve.
        if (bytes.capacity() - bytes.size() < want && bytes.capacity() > bytes.size())
            want = bytes.capacity() - bytes.size();
        ssize_t got = 0;
        int error = 0;
        const std::size_t old_size = bytes.size();
        // The buffer grows by want, but the lambda returns the length actually read, so a short
        // read leaves no garbage and a failed read (got -1) restores old_size; errno is saved
        // right after read() before anything can change it.
        bytes.resize_and_overwrite(old_size + want, [&](char* data, std::size_t) {
            got = ::read(fd, data + old_size, want);
            error = errno;
            return old_size + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
        });
        if (got < 0) {
            // The retry goes back through the loop condition and check_cancelled, so an
            // interrupted read never skips the stop check.
            if (error == EINTR) continue;
            return std::unexpected(describe(IoError::from_errno(error)));
        }
        if (got == 0) break;
    }
    return bytes;
}

// The kept read: text is null when nothing is kept, and path, identity and text change together
// under lock.
struct LastRead {
    std::mutex lock;
    std::filesystem::path path;
    FileState identity;
    SharedText text;
};

LastRead& last_read() {
    static LastRead last;
    return last;
}

// Atomic because it is incremented at 386 outside the lock, from whichever thread read.
std::atomic<std::uint64_t> reads_made{0};

Result<std::string> read_open_bounded_file(int fd, const struct stat& status, const ReadContext& context) {
    // The size on record only sizes the buffer; the cap is measured on the bytes actually read.
    const std::uint64_t size_hint = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0)) + 1;
    // Asking for whole_file_cap + 1 bytes means a file of exactly 64 MiB ends on a zero-length
    // read and passes, while anything longer stops at 64 MiB + 1 bytes and is refused below.
    std::string bytes = TRY(read_up_to(fd, whole_file_cap + 1, size_hint,
                                       [&](const IoError& error) { return io_problem(context, error); }));
    if (bytes.size() > whole_file_cap)
        return std::unexpected(
            refuse_in_context(context, "This file holds more project information than Porterly can read"));
    return bytes;
}

constexpr const char* selected_operation = "read selected input";
constexpr const char* selected_advice = "Restore the named file or correct its path/permissions, then retry";

}  // namespace

Result<platform::FileDescriptor> open_regular_file(const std::filesystem::path& path, std::string_view operation,
                                   std::string_view advice) {
    ReadContext context{std::string(operation), path.native(), std::string(advice)};
    // Non-blocking, so that opening a named pipe or a device does not wait.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(io_problem(context, IoError::from_errno(errno)));
    platform::FileDescriptor file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::unexpected(io_problem(context, IoError::from_errno(errno)));
    // The descriptor is checked, not the path: open() follows symbolic links, so a link is judged
    // by its target, and the check and the later read see the same opened file.
    if (!S_ISREG(status.st_mode))
        return std::unexpected(refuse_in_context(
            context, "This is not an ordinary file (it may be a folder, a shortcut to a folder or a special item)"));
    return file;
}

Result<std::string> read_bounded_file(const std::filesystem::path& path, std::string_view operation,
                                      std::string_view advice) {
    platform::FileDescriptor file = TRY(open_regular_file(path, operation, advice));
    ReadContext context{std::string(operation), path.native(), std::string(advice)};
    struct stat status {};
    // A failed fstat here is not fatal: size 0 gives a hint of 1, and the buffer just grows while
    // reading.
    if (::fstat(file.get(), &status) != 0) status.st_size = 0;
    return read_open_bounded_file(file.get(), status, context);
}

Result<SharedText> read_bounded_file_once(const std::filesystem::path& path, std::string_view operation,
                                          std::string_view advice) {
    platform::FileDescriptor file = TRY(open_regular_file(path, operation, advice));
    ReadContext context{std::string(operation), path.native(), std::string(advice)};
    struct stat status {};
    // Here fstat must succeed, because the status is the key the kept read is matched against.
    if (::fstat(file.get(), &status) != 0) return std::unexpected(io_problem(context, IoError::from_errno(errno)));
    LastRead& last = last_read();
    {
        std::lock_guard guard(last.lock);
        // A hit returns the same shared text with no read; the path comparison is by path value,
        // so one file named by two different paths is read again.
        if (last.text && last.path == path && last.identity == FileState::of(status)) return last.text;
    }
    // The lock is not held while reading, so two threads may both read the same file; the later
    // one to store wins.
    auto text = std::make_shared<const std::string>(TRY(read_open_bounded_file(file.get(), status, context)));
    ++reads_made;
    // Measured again after the read: a file written while it was read is not kept.
    struct stat after {};
    std::lock_guard guard(last.lock);
    // The text is kept only if size and times are unchanged across the read; otherwise the slot is
    // emptied, so an older kept text cannot be answered for a file now in flux.
    if (::fstat(file.get(), &after) == 0 && FileState::of(after) == FileState::of(status)) {
        last.path = path;
        last.identity = FileState::of(after);
        last.text = text;
    } else {
        last.text.reset();
    }
    return text;
}

void forget_last_read() {
    LastRead& last = last_read();
    // Declared before the guard, so the moved-out text is freed after the guard unlocks, keeping a
    // string of up to 64 MiB from being released under the lock.
    SharedText released;
    std::lock_guard guard(last.lock);
    released = std::move(last.text);
}

std::uint64_t bounded_file_reads_made() { return reads_made.load(); }

Result<std::string> read_selected_input(const std::filesystem::path& path) {
    platform::FileDescriptor file = TRY(open_regular_file(path, selected_operation, selected_advice));
    struct stat status {};
    // After open, failures use file_operation_problem instead of the path-and-advice context that
    // open_regular_file used.
    if (::fstat(file.get(), &status) != 0) return std::unexpected(file_operation_problem(IoError::from_errno(errno)));
    auto size = static_cast<std::uint64_t>(status.st_size);
    // The recorded size is checked before any byte is read; the message names selected_input_cap
    // >> 20, that is 536870912 / 1048576 = 512 MiB.
    if (size > selected_input_cap)
        return std::unexpected(refuse(selected_operation, path.native(),
                                      "This file exceeds the " + std::to_string(selected_input_cap >> 20) +
                                          " MiB reading limit",
                                      "Use a smaller explicitly selected session until the large-session profile is "
                                      "qualified"));
    std::string bytes = TRY(read_up_to(file.get(), selected_input_cap + 1, size + 1, file_operation_problem));
    // The file grew after fstat: the read asks for one byte past the cap, so more than 512 MiB
    // arriving means the size changed while reading.
    if (bytes.size() > selected_input_cap)
        return std::unexpected(refuse(selected_operation, path.native(), "Input grew beyond the size bound",
                                      "Save a stable input copy before retrying"));
    return bytes;
}

}  // namespace porterly::core
