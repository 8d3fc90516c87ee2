#include "core/files/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/errors/cancellation.h"
#include "core/files/output_path.h"

namespace porterly::core {

namespace {

constexpr std::size_t read_block = 65'536;

// Reads until end of file in 64 KiB blocks, never more than `limit` bytes in all. The stop flag
// is checked before each block; an interrupted read is repeated; a failed one becomes describe(error).
template <class Describe>
Result<std::string> read_up_to(int fd, std::uint64_t limit, std::uint64_t size_hint, const Describe& describe) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min(size_hint, limit)));
    while (bytes.size() < limit) {
        TRY(check_cancelled());
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(read_block, limit - bytes.size()));
        std::size_t old_size = bytes.size();
        bytes.resize(old_size + want);
        ssize_t got = ::read(fd, bytes.data() + old_size, want);
        int error = errno;
        bytes.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0) {
            if (error == EINTR) continue;
            return std::unexpected(describe(IoError::from_errno(error)));
        }
        if (got == 0) break;
    }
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
    if (!S_ISREG(status.st_mode))
        return std::unexpected(refuse_in_context(
            context, "This is not an ordinary file (it may be a folder, a shortcut to a folder or a special item)"));
    return file;
}

Result<std::string> read_bounded_file(const std::filesystem::path& path, std::string_view operation,
                                      std::string_view advice) {
    platform::FileDescriptor file = TRY(open_regular_file(path, operation, advice));
    ReadContext context{std::string(operation), path.native(), std::string(advice)};
    // The size on record only sizes the buffer; the cap is measured on the bytes actually read.
    struct stat status {};
    std::uint64_t size_hint = ::fstat(file.get(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) + 1 : 0;
    std::string bytes = TRY(read_up_to(file.get(), whole_file_cap + 1, size_hint,
                                       [&](const IoError& error) { return io_problem(context, error); }));
    if (bytes.size() > whole_file_cap)
        return std::unexpected(
            refuse_in_context(context, "This file holds more project information than Porterly can read"));
    return bytes;
}

Result<std::string> read_selected_input(const std::filesystem::path& path) {
    platform::FileDescriptor file = TRY(open_regular_file(path, selected_operation, selected_advice));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return std::unexpected(file_operation_problem(IoError::from_errno(errno)));
    auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > selected_input_cap)
        return std::unexpected(refuse(selected_operation, path.native(),
                                      "This file exceeds the " + std::to_string(selected_input_cap >> 20) +
                                          " MiB reading limit",
                                      "Use a smaller explicitly selected session until the large-session profile is "
                                      "qualified"));
    std::string bytes = TRY(read_up_to(file.get(), selected_input_cap + 1, size + 1, file_operation_problem));
    if (bytes.size() > selected_input_cap)
        return std::unexpected(refuse(selected_operation, path.native(), "Input grew beyond the size bound",
                                      "Save a stable input copy before retrying"));
    return bytes;
}

}  // namespace porterly::core
