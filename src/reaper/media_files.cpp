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
#include "reaper/project_file.h"

namespace porterly::reaper {

namespace {

constexpr std::string_view damaged = "This audio file is damaged or incomplete";
constexpr std::string_view unusable_format = "This audio file uses a rate or format Porterly cannot use";
constexpr std::string_view not_ordinary =
    "This is not an ordinary file (it may be a folder, a shortcut to a folder or a special item)";

std::uint32_t u32_le(core::ByteView bytes, std::uint64_t at) { return core::load_le<std::uint32_t>(bytes, at).value_or(0); }

// Reads through one media block at a time.
core::FileWindow file_window(int fd, std::uint64_t size) { return core::FileWindow(fd, size, core::media_block_size); }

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

// The chunk walk of core::read_wav_header, over chunk headers read from the file.
core::Result<WavLayout> read_wav_layout(core::FileWindow& file, std::string_view item) {
    auto io_failure = [&](const core::IoError& error) {
        return std::unexpected(refuse_unreadable_audio(item, error.display()));
    };
    const std::uint64_t length = file.size();
    if (length < 12) return wav_problem("Not RIFF/WAVE");
    auto header = file.read(0, 12);
    if (!header) return io_failure(header.error());
    if (core::as_text(header->first(4)) != "RIFF" || core::as_text(header->subspan(8, 4)) != "WAVE")
        return wav_problem("Not RIFF/WAVE");
    if (std::uint64_t{u32_le(*header, 4)} + 8 != length) return wav_problem(damaged);

    std::optional<ChunkSpan> format;
    std::optional<ChunkSpan> data;
    core::RiffWalker walker(file, core::Endian::little, core::PadRule::unless_next_fits_unpadded);
    while (true) {
        TRY(core::check_cancelled());
        auto chunk = walker.next();
        if (!chunk) {
            switch (chunk.error().fault) {
                case core::RiffFault::read_failed: return io_failure(chunk.error().io);
                case core::RiffFault::body_past_end: return wav_problem("Truncated WAV chunk");
                case core::RiffFault::missing_pad: return wav_problem(damaged);
            }
        }
        if (!*chunk) break;
        if ((*chunk)->id_text() == "fmt ") {
            if (format) return wav_problem("Duplicate WAV format");
            format = ChunkSpan{(*chunk)->body(), (*chunk)->size};
        } else if ((*chunk)->id_text() == "data") {
            if (data) return wav_problem("Duplicate WAV data");
            data = ChunkSpan{(*chunk)->body(), (*chunk)->size};
        }
    }
    if (walker.offset() != length) return wav_problem(damaged);
    if (!format) return wav_problem("Missing WAV format");
    if (!data) return wav_problem("Missing WAV samples");
    if (format->size < 16) return wav_problem("Truncated WAV format");
    return WavLayout{*format, *data};
}

// Every 32-bit float sample of the data chunk is finite.
core::Status check_float_samples(core::FileWindow& file, const ChunkSpan& data, std::string_view item) {
    const std::uint64_t words = data.size / 4;
    const std::uint64_t per_block = core::media_block_size / 4;
    for (std::uint64_t word = 0; word < words; word += per_block) {
        TRY(core::check_cancelled());
        std::uint64_t count = std::min(per_block, words - word);
        auto bytes = file.read(data.body + word * 4, static_cast<std::size_t>(count * 4));
        if (!bytes) return std::unexpected(refuse_unreadable_audio(item, bytes.error().display()));
        for (std::uint64_t i = 0; i < count; ++i) {
            if ((u32_le(*bytes, i * 4) & 0x7f80'0000u) == 0x7f80'0000u)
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
    core::FileWindow file = file_window(fd, size);
    auto header = file.read(0, 12);
    if (!header || core::as_text(header->first(4)) != "RIFF" || core::as_text(header->subspan(8, 4)) != "WAVE")
        return project_rate;
    core::RiffWalker walker(file, core::Endian::little, core::PadRule::always);
    while (true) {
        auto chunk = walker.next();
        // A format chunk cut short still tells the rate the file was meant to have.
        std::optional<core::RiffChunk> format;
        if (chunk && *chunk && (*chunk)->id_text() == "fmt ") format = **chunk;
        if (!chunk && chunk.error().fault == core::RiffFault::body_past_end && chunk.error().chunk.id_text() == "fmt ")
            format = chunk.error().chunk;
        if (format) {
            auto rate = file.read(format->body() + 4, 4);
            return rate ? u32_le(*rate, 0) : project_rate;
        }
        if (!chunk || !*chunk) return project_rate;
    }
}

core::Result<CheckedWav> check_wav_file(int fd, std::string_view item, std::uint32_t project_rate) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::unexpected(refuse_unreadable_audio(item, core::IoError::from_errno(errno).display()));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint32_t expected_rate = expected_wav_rate(fd, size, project_rate);

    core::FileWindow file = file_window(fd, size);
    WavLayout layout = TRY(read_wav_layout(file, item));
    // The format rules themselves are core::read_wav_header's: it is given the format chunk's
    // fields with an empty data chunk, and the data length is checked here.
    auto format = file.read(layout.format.body, 16);
    if (!format) return std::unexpected(refuse_unreadable_audio(item, format.error().display()));
    std::string outline = "RIFF";
    core::append_le<std::uint32_t>(outline, 4 + 8 + 16 + 8);
    outline += "WAVEfmt ";
    core::append_le<std::uint32_t>(outline, 16);
    outline += core::as_text(*format);
    outline += "data";
    core::append_le<std::uint32_t>(outline, 0);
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
