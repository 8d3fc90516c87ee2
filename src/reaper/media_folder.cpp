#include "reaper/media_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "core/cancellation.h"
#include "core/durable_file.h"
#include "core/output_files.h"
#include "core/sha256.h"
#include "platform/files.h"

namespace porterly::reaper {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t copy_piece_size = 1'048'576;

constexpr std::string_view place_operation = "convert session";
constexpr std::string_view open_advice =
    "An audio file could not be read, perhaps because the drive it is on was disconnected. Reconnect the drive or "
    "restore the file, then convert again";

core::Problem refuse_convert_session_place(const fs::path& item, std::string_view message, std::string_view advice,
                                           const std::optional<core::IoError>& error) {
    core::Problem problem = core::refuse(place_operation, item.string(), message, advice);
    if (error) problem = core::with_detail(std::move(problem), error->display());
    return problem;
}

// Closes a descriptor when it goes out of use.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A regular file opened for reading; a link is judged by its target, and a pipe or device is
// refused before anything waits on it.
core::Result<int> open_source(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::unexpected(core::refuse(place_operation, path.string(), core::IoError::from_errno(errno), open_advice));
    Descriptor source(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::unexpected(core::refuse(place_operation, path.string(), core::IoError::from_errno(errno), open_advice));
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(core::refuse(
            place_operation, path.string(),
            "This is not an ordinary file (it may be a folder, a shortcut to a folder or a special item)", open_advice));
    }
    return source.release();
}

// One read of up to `size` bytes; 0 at the end of the file.
std::expected<std::size_t, int> read_some(int fd, std::uint8_t* into, std::size_t size) {
    while (true) {
        ssize_t got = ::read(fd, into, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(errno);
    }
}

}  // namespace

core::Status ProjectFolderWriter::create_output() { return create_folder(output_); }

core::Status ProjectFolderWriter::create_folder(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(core::describe_write_failure(output_, core::IoError::from_errno(ENOTDIR)));
    }
    fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) TRY(create_folder(parent));
    if (::mkdir(folder.c_str(), 0777) != 0) {
        int error = errno;
        if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
        return std::unexpected(core::describe_write_failure(output_, core::IoError::from_errno(error)));
    }
    created_.push_back(folder);
    return {};
}

core::Status ProjectFolderWriter::copy_media(std::span<const ReaperMediaCopy> media) {
    for (std::size_t index = 0; index < media.size(); ++index) {
        core::report_progress("media", index + 1, media.size());
        TRY(copy_one(media[index]));
    }
    return {};
}

core::Status ProjectFolderWriter::copy_one(const ReaperMediaCopy& media) {
    Descriptor source(TRY(open_source(media.source)));
    fs::path target = output_ / media.name;
    TRY(create_folder(target.parent_path()));
    auto created = platform::create_new_file(target);
    if (!created) return std::unexpected(core::describe_write_failure(output_, core::IoError::from_errno(created.error())));
    Descriptor copy(*created);
    created_.push_back(target);

    auto write_failure = [&](int error) {
        return std::unexpected(core::describe_write_failure(output_, core::IoError::from_errno(error)));
    };
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(copy_piece_size);
    core::Sha256 hasher;
    while (true) {
        TRY(core::check_cancelled());
        auto got = read_some(source.get(), buffer.get(), copy_piece_size);
        if (!got) {
            return std::unexpected(refuse_convert_session_place(media.source, "An audio file could not be read",
                                                                "Restore the file beside the project and convert again",
                                                                core::IoError::from_errno(got.error())));
        }
        if (*got == 0) break;
        hasher.update(buffer.get(), *got);
        if (auto written = platform::write_all(copy.get(), buffer.get(), *got); !written) return write_failure(written.error());
    }
    if (auto synced = platform::full_sync(copy.get()); !synced) return write_failure(synced.error());
    if (auto closed = platform::close_file(copy.release()); !closed) return write_failure(closed.error());

    if (core::digest_hex(hasher.finish()) != media.sha256) {
        return std::unexpected(refuse_convert_session_place(
            media.source, "An audio file changed after the session was read. Nothing was written",
            "Convert again from the saved session", std::nullopt));
    }
    return {};
}

core::Status ProjectFolderWriter::write_file(std::string_view name, std::string_view bytes) {
    fs::path target = output_ / name;
    TRY(create_folder(target.parent_path()));
    TRY(core::write_new_file(target, bytes,
                             [&](const core::IoError& error) { return core::describe_write_failure(output_, error); }));
    created_.push_back(target);
    return {};
}

void ProjectFolderWriter::discard() noexcept {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored);
    }
    created_.clear();
}

}  // namespace porterly::reaper
