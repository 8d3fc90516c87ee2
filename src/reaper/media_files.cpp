/*
 * Checks the WAV files a project names and caches the results. MediaCache::find turns a FILE text
 * into a path, opens it, refuses anything but a regular file, and runs check_wav_file once per
 * device and inode. check_wav_file takes the rate to check against from the file's own fmt chunk
 * and inspects the header. It then hashes the file from byte 0 and requires the hashed length to
 * equal the size seen at the start. Results are remembered per text, including a missing file,
 * while failures are not stored.
 */
#include "reaper/media_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/media/audio_header.h"
#include "core/files/bounded_read.h"
#include "core/errors/cancellation.h"
#include "core/media/media_check.h"
#include "core/media/riff_chunks.h"
#include "core/files/file_window.h"
#include "core/media/wav_file.h"
#include "reaper/project_file.h"

namespace porterly::reaper {

namespace {

constexpr std::string_view damaged = "This audio file is damaged or incomplete";
constexpr std::string_view not_ordinary =
    "This is not an ordinary file (it may be a folder, a shortcut to a folder or a special item)";

// A read that falls short yields 0 rather than an error.
std::uint32_t u32_le(core::ByteView bytes, std::uint64_t at) { return core::load_le<std::uint32_t>(bytes, at).value_or(0); }

// Reads through one media block at a time.
core::FileWindow file_window(int fd, std::uint64_t size) { return core::FileWindow(fd, size, core::media_block_size); }

}  // namespace

core::Problem refuse_unreadable_audio(std::string_view item, std::string_view detail) {
    // The advice is about the media file: the project text itself needs no change.
    core::Problem problem = refuse_reaper_write(
        item, "An audio file of this project could not be read. Restore it beside the project and retry",
        "Your project is unchanged. Put back the audio file this names as an ordinary, readable file, then convert "
        "again");
    return core::with_detail(std::move(problem), detail);
}

std::uint32_t expected_wav_rate(int fd, std::uint64_t size, std::uint32_t project_rate) {
    core::FileWindow file = file_window(fd, size);
    auto header = file.read(0, 12);
    if (!header || core::as_text(header->first(4)) != "RIFF" || core::as_text(header->subspan(8, 4)) != "WAVE")
        return project_rate;
    core::RiffWalker walker(file, core::Endian::little, core::PadRule::always);
    while (true) {
        auto chunk = walker.next();
        // A format chunk cut short still tells the rate the file was meant to have.
        std::optional<core::RiffChunk> format;
        // The walker gives a chunk, an end of walk, or an error; an fmt chunk whose body runs past
        // the end of the file is taken from the error.
        if (chunk && *chunk && (*chunk)->id_text() == "fmt ") format = **chunk;
        if (!chunk && chunk.error().fault == core::RiffFault::body_past_end && chunk.error().chunk.id_text() == "fmt ")
            format = chunk.error().chunk;
        if (format) {
            // In a WAV fmt body the sample rate follows the 2-byte format tag and the 2-byte
            // channel count, hence offset 4.
            auto rate = file.read(format->body() + 4, 4);
            return rate ? u32_le(*rate, 0) : project_rate;
        }
        // Any other chunk error, or the end of the chunks, falls back to the project rate.
        if (!chunk || !*chunk) return project_rate;
    }
}

core::Result<CheckedWav> check_wav_file(int fd, std::string_view item, std::uint32_t project_rate) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::unexpected(refuse_unreadable_audio(item, core::IoError::from_errno(errno).display()));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint32_t expected_rate = expected_wav_rate(fd, size, project_rate);

    core::WavFileFormat format = TRY(core::inspect_wav_file(fd, size, expected_rate, [&](const core::IoError& error) {
        return refuse_unreadable_audio(item, error.display());
    }, item));

    // The hash must cover the file from byte 0, whatever position the descriptor was left at.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return std::unexpected(refuse_unreadable_audio(item, core::IoError::from_errno(errno).display()));
    auto hashed = core::hash_asset(fd);
    if (!hashed) {
        // Cancellation is passed on unchanged rather than reported as an unreadable file.
        if (hashed.error().code == core::ProblemCode::cancelled) return std::unexpected(std::move(hashed).error());
        const core::Problem& failure = hashed.error();
        return std::unexpected(
            refuse_unreadable_audio(item, failure.detail.empty() ? failure.message : failure.detail));
    }
    // The structure was read from the file as it was; a file that changed size meanwhile is not that file.
    if (hashed->bytes != size) return std::unexpected(core::refuse_inspect_wav_media(item, damaged));
    return CheckedWav{std::move(hashed->sha256), format.frames, format.sample_rate, format.channels};
}

MediaCache::MediaCache(std::filesystem::path base_folder, std::uint32_t project_rate)
    : base_folder_(std::move(base_folder)), project_rate_(project_rate) {}

core::Result<std::optional<core::SharedAudioFile>> MediaCache::find(const std::string& file_text) {
    // A cached text returns its earlier result, a missing file included. Errors are never cached,
    // so a failing text is retried on each call.
    if (auto known = by_text_.find(file_text); known != by_text_.end()) return known->second;
    // The system would end the name at the NUL and open another file than the one named.
    if (std::size_t nul = file_text.find('\0'); nul != std::string::npos)
        return std::unexpected(refuse_unreadable_audio((base_folder_ / file_text.substr(0, nul)).string(),
                                                       "The file name contains a NUL character"));
    std::filesystem::path path = base_folder_ / file_text;
    // REAPER on Windows saves relative paths with backslashes; here the same file has slashes.
    if (file_text.find('\\') != std::string::npos && ::access(path.c_str(), F_OK) != 0) {
        std::string slashed = file_text;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        if (std::filesystem::path other = base_folder_ / slashed; ::access(other.c_str(), F_OK) == 0) path = other;
    }
    const std::string item = path.string();

    // O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG check then refuses.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int error = errno;
        // Only a missing file or a missing folder on the path means no file; any other open
        // failure is a problem.
        if (error == ENOENT || error == ENOTDIR) {
            by_text_.emplace(file_text, std::nullopt);
            return std::optional<core::SharedAudioFile>{};
        }
        return std::unexpected(refuse_unreadable_audio(item, core::IoError::from_errno(error).display()));
    }
    platform::FileDescriptor open_file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::unexpected(refuse_unreadable_audio(item, core::IoError::from_errno(errno).display()));
    if (!S_ISREG(status.st_mode)) return std::unexpected(refuse_unreadable_audio(item, not_ordinary));

    // Keying by device and inode makes two texts that reach the same file share one check and one
    // hash; a failed check stores nothing.
    auto identity = std::make_pair(status.st_dev, status.st_ino);
    auto checked = by_identity_.find(identity);
    if (checked == by_identity_.end()) {
        CheckedWav wav = TRY(check_wav_file(fd, item, project_rate_));
        ++files_hashed_;
        checked = by_identity_.emplace(identity, std::move(wav)).first;
    }
    const CheckedWav& wav = checked->second;
    // The reference keeps the path this text resolved to, while the checked values come from the
    // shared entry.
    core::SharedAudioFile ref(core::AudioFileRef{path, wav.sha256, wav.frames, wav.sample_rate, wav.channels});
    by_text_.emplace(file_text, ref);
    return std::optional<core::SharedAudioFile>{std::move(ref)};
}

}  // namespace porterly::reaper
