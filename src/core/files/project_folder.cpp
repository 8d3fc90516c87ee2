#include "core/files/project_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <span>

#include "core/bytes/sha256.h"
#include "core/errors/cancellation.h"
#include "core/files/bounded_read.h"
#include "core/files/copy_pipeline.h"
#include "core/files/durable_file.h"
#include "core/files/output_files.h"
#include "core/publication/publication_files.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

Problem refuse_media(std::string_view operation, const fs::path& item, std::string_view message,
                     std::string_view advice, const std::optional<IoError>& error) {
    Problem problem = refuse(operation, item.string(), message, advice);
    if (error) problem = with_detail(std::move(problem), error->display());
    return problem;
}

// Fills as much of `piece` as the file still holds; 0 at the end of the file.
std::expected<std::size_t, int> read_piece(int fd, std::span<std::uint8_t> piece) {
    std::size_t filled = 0;
    while (filled < piece.size()) {
        ssize_t got = ::read(fd, piece.data() + filled, piece.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

}  // namespace

Status ProjectFolderWriter::create_output() { return create_folder(output_); }

Status ProjectFolderWriter::create_folder(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(describe_write_failure(output_, IoError::from_errno(ENOTDIR)));
    }
    fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) TRY(create_folder(parent));
    if (auto made = platform::make_folder(folder, 0777); !made) {
        int error = made.error();
        if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
        return std::unexpected(describe_write_failure(output_, IoError::from_errno(error)));
    }
    created_.push_back(folder);
    return {};
}

Status ProjectFolderWriter::copy_media(std::span<const MediaCopy> media) {
    for (std::size_t index = 0; index < media.size(); ++index) {
        report_progress("media", index + 1, media.size());
        TRY(copy_one(media[index]));
    }
    return {};
}

// Each piece read feeds the digest and goes to the copy's writer thread while the next is read.
Status ProjectFolderWriter::copy_one(const MediaCopy& media) {
    platform::FileDescriptor source = TRY(open_regular_file(media.source, texts_.operation, texts_.open_advice));
    fs::path target = output_ / media.name;
    TRY(create_folder(target.parent_path()));
    auto created = platform::create_new_file(target);
    if (!created) return std::unexpected(describe_write_failure(output_, IoError::from_errno(created.error())));
    platform::FileDescriptor copy(*created);
    created_.push_back(target);

    auto write_failure = [&](int error) {
        return std::unexpected(describe_write_failure(output_, IoError::from_errno(error)));
    };
    Sha256 hasher;
    std::uint64_t copied_bytes = 0;
    {
        CopyPipeline pipeline(copy.get());
        bool at_end = false;
        while (!at_end) {
            TRY(check_cancelled());
            auto piece = pipeline.acquire();
            if (!piece) return write_failure(piece.error());
            auto got = read_piece(source.get(), *piece);
            if (!got) {
                return std::unexpected(refuse_media(texts_.operation, media.source, texts_.unreadable_message,
                                                    texts_.unreadable_advice, IoError::from_errno(got.error())));
            }
            at_end = *got < piece->size();
            hasher.update(piece->data(), *got);
            copied_bytes += *got;
            pipeline.submit(*got, at_end);
        }
        if (auto written = pipeline.finish(); !written) return write_failure(written.error());
    }
    // The device writes this file while the next is copied; sealing the payload flushes it.
    platform::start_writeback(copy.get());
    std::string digest = digest_hex(hasher.finish());
    if (digest != media.sha256) {
        return std::unexpected(
            refuse_media(texts_.operation, media.source, texts_.changed_message, texts_.changed_advice, std::nullopt));
    }
    // The digest of the bytes written is the one the sealed payload records.
    remember_copied_file(copy.get(), JournalEntry{copied_bytes, std::move(digest)}, false);
    if (auto closed = platform::close_file(copy.release()); !closed) return write_failure(closed.error());
    return {};
}

Status ProjectFolderWriter::write_file(std::string_view name, std::string_view bytes) { return write_new(name, bytes); }

Status ProjectFolderWriter::write_file(std::string_view name, std::span<const std::string> pieces) {
    return write_new(name, pieces);
}

Status ProjectFolderWriter::write_new(std::string_view name, auto bytes) {
    fs::path target = output_ / name;
    TRY(create_folder(target.parent_path()));
    TRY(write_new_file(target, bytes,
                             [&](const IoError& error) { return describe_write_failure(output_, error); }));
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

}  // namespace porterly::core
