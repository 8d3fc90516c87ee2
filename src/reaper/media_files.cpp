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
#include "reaper/project_file.h"

namespace porterly::reaper {

namespace {

constexpr std::string_view damaged = "This audio file is damaged or incomplete";
constexpr std::string_view unusable_format = "This audio file uses a rate or format Porterly cannot use";
constexpr std::string_view not_ordinary =
    "This is not an ordinary file (it may be a folder, a shortcut to a folder or a special item)";

std::uint32_t u32_le(const char* at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(at[i]);
    return value;
}

void put_u32_le(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
}

// Small reads anywhere in a file through one block-sized buffer, so a walk over many small
// chunks costs few system calls.
class FileWindow {
public:
    FileWindow(int fd, std::uint64_t size) : fd_(fd), size_(size), buffer_(core::media_block_size) {}

    std::uint64_t size() const { return size_; }

    // `length` bytes at `offset` (at most one block); the file must hold them.
    std::expected<const char*, core::IoError> bytes_at(std::uint64_t offset, std::size_t length) {
        if (offset < start_ || offset + length > start_ + filled_) TRY(fill(offset));
        if (offset + length > start_ + filled_)
            return std::unexpected(
                core::IoError::without_code(core::IoErrorKind::unexpected_eof, std::string(damaged)));
        return buffer_.data() + (offset - start_);
    }

private:
    std::expected<void, core::IoError> fill(std::uint64_t offset) {
        start_ = offset;
        filled_ = 0;
        while (filled_ < buffer_.size()) {
            ssize_t got =
                ::pread(fd_, buffer_.data() + filled_, buffer_.size() - filled_, static_cast<off_t>(offset + filled_));
            if (got < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(core::IoError::from_errno(errno));
            }
            if (got == 0) break;
            filled_ += static_cast<std::size_t>(got);
        }
        return {};
    }

    int fd_;
    std::uint64_t size_;
    std::vector<char> buffer_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

std::unexpected<core::Problem> wav_problem(std::string_view message) {
    return std::unexpected(core::refuse_inspect_wav_media("audio", message));
}

struct ChunkSpan {
    std::uint64_t body = 0;  // offset of the body
    std::uint32_t size = 0;
};

struct WavLayout {
    ChunkSpan format;
    ChunkSpan data;
};

// Whether a chunk header and its declared body fit between `at` and the end of the file.
std::expected<bool, core::IoError> whole_chunk_fits(FileWindow& file, std::uint64_t at) {
    if (at > file.size() || file.size() - at < 8) return false;
    const char* header = TRY(file.bytes_at(at, 8));
    return at + 8 + u32_le(header + 4) <= file.size();
}

// The chunk walk of core::read_wav_header, over chunk headers read from the file.
core::Result<WavLayout> read_wav_layout(FileWindow& file, std::string_view item) {
    auto io_failure = [&](const core::IoError& error) {
        return std::unexpected(refuse_unreadable_audio(item, error.display()));
    };
    const std::uint64_t length = file.size();
    if (length < 12) return wav_problem("Not RIFF/WAVE");
    auto header = file.bytes_at(0, 12);
    if (!header) return io_failure(header.error());
    if (std::memcmp(*header, "RIFF", 4) != 0 || std::memcmp(*header + 8, "WAVE", 4) != 0)
        return wav_problem("Not RIFF/WAVE");
    if (std::uint64_t{u32_le(*header + 4)} + 8 != length) return wav_problem(damaged);

    std::optional<ChunkSpan> format;
    std::optional<ChunkSpan> data;
    std::uint64_t offset = 12;
    while (length - offset >= 8) {
        TRY(core::check_cancelled());
        auto chunk = file.bytes_at(offset, 8);
        if (!chunk) return io_failure(chunk.error());
        std::string_view id(*chunk, 4);
        std::uint32_t size = u32_le(*chunk + 4);
        std::uint64_t body_end = offset + 8 + size;
        if (body_end > length) return wav_problem("Truncated WAV chunk");
        if (id == "fmt ") {
            if (format) return wav_problem("Duplicate WAV format");
            format = ChunkSpan{offset + 8, size};
        } else if (id == "data") {
            if (data) return wav_problem("Duplicate WAV data");
            data = ChunkSpan{offset + 8, size};
        }
        std::uint64_t next = body_end;
        if (size % 2 == 1) {
            next = body_end + 1;
            // Some writers leave out the pad byte after an odd chunk in the middle of the file.
            auto padded_fits = whole_chunk_fits(file, next);
            if (!padded_fits) return io_failure(padded_fits.error());
            if (!*padded_fits) {
                auto unpadded_fits = whole_chunk_fits(file, body_end);
                if (!unpadded_fits) return io_failure(unpadded_fits.error());
                if (*unpadded_fits) next = body_end;
            }
        }
        if (next > length) return wav_problem(damaged);
        offset = next;
    }
    if (offset != length) return wav_problem(damaged);
    if (!format) return wav_problem("Missing WAV format");
    if (!data) return wav_problem("Missing WAV samples");
    if (format->size < 16) return wav_problem("Truncated WAV format");
    return WavLayout{*format, *data};
}

// Every 32-bit float sample of the data chunk is finite.
core::Status check_float_samples(FileWindow& file, const ChunkSpan& data, std::string_view item) {
    const std::uint64_t words = data.size / 4;
    const std::uint64_t per_block = core::media_block_size / 4;
    for (std::uint64_t word = 0; word < words; word += per_block) {
        TRY(core::check_cancelled());
        std::uint64_t count = std::min(per_block, words - word);
        auto bytes = file.bytes_at(data.body + word * 4, static_cast<std::size_t>(count * 4));
        if (!bytes) return std::unexpected(refuse_unreadable_audio(item, bytes.error().display()));
        for (std::uint64_t i = 0; i < count; ++i) {
            if ((u32_le(*bytes + i * 4) & 0x7f80'0000u) == 0x7f80'0000u)
                return wav_problem("Nonfinite floating audio sample");
        }
    }
    return core::ok();
}

}  // namespace

core::Problem refuse_unreadable_audio(std::string_view item, std::string_view detail) {
    core::Problem problem = refuse_reaper_project(
        item, "An audio file of this project could not be read. Restore it beside the project and retry");
    return core::with_detail(std::move(problem), detail);
}

std::uint32_t expected_wav_rate(int fd, std::uint64_t size, std::uint32_t project_rate) {
    FileWindow file(fd, size);
    if (size < 12) return project_rate;
    auto header = file.bytes_at(0, 12);
    if (!header || std::memcmp(*header, "RIFF", 4) != 0 || std::memcmp(*header + 8, "WAVE", 4) != 0)
        return project_rate;
    std::uint64_t offset = 12;
    while (size - offset >= 8) {
        auto chunk = file.bytes_at(offset, 8);
        if (!chunk) return project_rate;
        std::uint32_t chunk_size = u32_le(*chunk + 4);
        if (std::string_view(*chunk, 4) == "fmt ") {
            if (size - (offset + 8) < 8) return project_rate;
            auto rate = file.bytes_at(offset + 12, 4);
            return rate ? u32_le(*rate) : project_rate;
        }
        std::uint64_t next = offset + 8 + chunk_size + chunk_size % 2;
        if (next > size) return project_rate;
        offset = next;
    }
    return project_rate;
}

core::Result<CheckedWav> check_wav_file(int fd, std::string_view item, std::uint32_t project_rate) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::unexpected(refuse_unreadable_audio(item, core::IoError::from_errno(errno).display()));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint32_t expected_rate = expected_wav_rate(fd, size, project_rate);

    FileWindow file(fd, size);
    WavLayout layout = TRY(read_wav_layout(file, item));
    // The format rules themselves are core::read_wav_header's: it is given the format chunk's
    // fields with an empty data chunk, and the data length is checked here.
    auto format = file.bytes_at(layout.format.body, 16);
    if (!format) return std::unexpected(refuse_unreadable_audio(item, format.error().display()));
    std::string outline = "RIFF";
    put_u32_le(outline, 4 + 8 + 16 + 8);
    outline += "WAVEfmt ";
    put_u32_le(outline, 16);
    outline.append(*format, 16);
    outline += "data";
    put_u32_le(outline, 0);
    core::WavView view = TRY(core::read_wav_header(outline, expected_rate));
    const std::uint32_t block_align = std::uint32_t{view.bits} / 8 * view.channels;
    if (layout.data.size % block_align != 0) return wav_problem(unusable_format);
    if (view.format == 3) TRY(check_float_samples(file, layout.data, item));

    if (::lseek(fd, 0, SEEK_SET) != 0)
        return std::unexpected(refuse_unreadable_audio(item, core::IoError::from_errno(errno).display()));
    auto hashed = core::hash_asset(fd);
    if (!hashed) {
        if (hashed.error().code == core::ProblemCode::cancelled) return std::unexpected(std::move(hashed).error());
        const core::Problem& failure = hashed.error();
        return std::unexpected(
            refuse_unreadable_audio(item, failure.detail.empty() ? failure.message : failure.detail));
    }
    // The structure was read from the file as it was; a file that changed size meanwhile is not that file.
    if (hashed->bytes != size) return wav_problem(damaged);
    return CheckedWav{std::move(hashed->sha256), layout.data.size / block_align, view.sample_rate, view.channels};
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
    core::OpenFile open_file(fd);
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
