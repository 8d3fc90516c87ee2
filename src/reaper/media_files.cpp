#include "reaper/media_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/files/bounded_read.h"
#include "reaper/project_file.h"

namespace porterly::reaper {

namespace {

constexpr std::string_view not_ordinary =
    "This is not an ordinary file (it may be a folder, a shortcut to a folder or a special item)";

}  // namespace

core::Problem refuse_unreadable_audio(std::string_view item, std::string_view detail) {
    core::Problem problem = refuse_reaper_project(
        item, "An audio file of this project could not be read. Restore it beside the project and retry");
    return core::with_detail(std::move(problem), detail);
}

std::uint32_t expected_wav_rate(int fd, std::uint64_t size, std::uint32_t project_rate) {
    return core::wav_format_rate(fd, size, project_rate);
}

core::Result<CheckedWav> check_wav_file(int fd, std::string_view item, std::uint32_t project_rate) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::unexpected(refuse_unreadable_audio(item, core::IoError::from_errno(errno).display()));
    const std::uint32_t expected_rate = expected_wav_rate(fd, static_cast<std::uint64_t>(status.st_size), project_rate);
    return core::check_wav_file(fd, item, expected_rate, refuse_unreadable_audio);
}

MediaCache::MediaCache(std::filesystem::path base_folder, std::uint32_t project_rate)
    : base_folder_(std::move(base_folder)), project_rate_(project_rate) {}

core::Result<std::optional<core::AudioFileRef>> MediaCache::find(const std::string& file_text) {
    if (auto known = by_text_.find(file_text); known != by_text_.end()) return known->second;
    std::filesystem::path path = base_folder_ / file_text;
    const std::string item = path.string();

    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            by_text_.emplace(file_text, std::nullopt);
            return std::optional<core::AudioFileRef>{};
        }
        return std::unexpected(refuse_unreadable_audio(item, core::IoError::from_errno(error).display()));
    }
    platform::FileDescriptor open_file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::unexpected(refuse_unreadable_audio(item, core::IoError::from_errno(errno).display()));
    if (!S_ISREG(status.st_mode)) return std::unexpected(refuse_unreadable_audio(item, not_ordinary));

    auto identity = std::make_pair(status.st_dev, status.st_ino);
    auto checked = by_identity_.find(identity);
    if (checked == by_identity_.end()) {
        CheckedWav wav = TRY(check_wav_file(fd, item, project_rate_));
        ++files_hashed_;
        checked = by_identity_.emplace(identity, std::move(wav)).first;
    }
    const CheckedWav& wav = checked->second;
    core::AudioFileRef ref{path, wav.sha256, wav.frames, wav.sample_rate, wav.channels};
    by_text_.emplace(file_text, ref);
    return std::optional<core::AudioFileRef>{std::move(ref)};
}

}  // namespace porterly::reaper
