/*
 * Writes the converted project into an output folder and can undo what it wrote. Folders are made
 * parent first, media is copied through a CopyPipeline while its bytes are hashed, and other files
 * are written new. Every folder and file this writer creates is appended to created_, so discard
 * removes them newest first, files before the folders that hold them.
 */
#include "reaper/media_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <optional>

#include "core/files/bounded_read.h"
#include "core/errors/cancellation.h"
#include "core/files/copy_pipeline.h"
#include "core/files/durable_file.h"
#include "core/files/output_files.h"
#include "core/bytes/sha256.h"
#include "platform/files.h"

namespace porterly::reaper {

namespace fs = std::filesystem;

namespace {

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

// Fills as much of `piece` as the file still holds; 0 at the end of the file.
std::expected<std::size_t, int> read_piece(int fd, std::span<std::uint8_t> piece) {
    // Repeats short reads and reads interrupted by a signal, so a count below the piece size only
    // happens at the end of the file.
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

core::Status ProjectFolderWriter::create_output() { return create_folder(output_); }

core::Status ProjectFolderWriter::create_folder(const fs::path& folder) {
    struct stat info {};
    // An existing folder is accepted as is and not recorded, so discard never removes a folder it
    // did not make; an existing non-folder fails as ENOTDIR.
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(core::describe_write_failure(output_, core::IoError::from_errno(ENOTDIR)));
    }
    fs::path parent = folder.parent_path();
    // Recursing on the parent first builds the path from the top down; the parent check stops at
    // the root, whose parent is itself.
    if (!parent.empty() && parent != folder) TRY(create_folder(parent));
    if (auto made = platform::make_folder(folder, 0777); !made) {
        int error = made.error();
        // EEXIST from a folder that appeared since the stat is accepted when it is a folder.
        if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
        return std::unexpected(core::describe_write_failure(output_, core::IoError::from_errno(error)));
    }
    created_.push_back(folder);
    return {};
}

core::Status ProjectFolderWriter::copy_media(std::span<const ReaperMediaCopy> media) {
    for (std::size_t index = 0; index < media.size(); ++index) {
        // Progress is reported before each copy, counting from 1.
        core::report_progress("media", index + 1, media.size());
        TRY(copy_one(media[index]));
    }
    return {};
}

// Each piece read feeds the digest and goes to the copy's writer thread while the next is read.
core::Status ProjectFolderWriter::copy_one(const ReaperMediaCopy& media) {
    platform::FileDescriptor source = TRY(core::open_regular_file(media.source, place_operation, open_advice));
    fs::path target = output_ / media.name;
    TRY(create_folder(target.parent_path()));
    auto created = platform::create_new_file(target);
    if (!created) return std::unexpected(core::describe_write_failure(output_, core::IoError::from_errno(created.error())));
    platform::FileDescriptor copy(*created);
    // Recorded at once so that a failure later in this copy leaves the partial file for discard to
    // remove.
    created_.push_back(target);

    auto write_failure = [&](int error) {
        return std::unexpected(core::describe_write_failure(output_, core::IoError::from_errno(error)));
    };
    core::Sha256 hasher;
    {
        core::CopyPipeline pipeline(copy.get());
        bool at_end = false;
        while (!at_end) {
            TRY(core::check_cancelled());
            auto piece = pipeline.acquire();
            if (!piece) return write_failure(piece.error());
            auto got = read_piece(source.get(), *piece);
            if (!got) {
                return std::unexpected(refuse_convert_session_place(media.source, "An audio file could not be read",
                                                                    "Restore the file beside the project and convert again",
                                                                    core::IoError::from_errno(got.error())));
            }
            // A short piece marks the end; a file whose size is a multiple of the piece size ends
            // with an empty piece submitted as the last.
            at_end = *got < piece->size();
            hasher.update(piece->data(), *got);
            pipeline.submit(*got, at_end);
        }
        // The pipeline's writes are finished and checked before the copy is synced.
        if (auto written = pipeline.finish(); !written) return write_failure(written.error());
    }
    if (auto synced = platform::full_sync(copy.get()); !synced) return write_failure(synced.error());
    // release hands the descriptor to close_file so that a close error is reported here.
    if (auto closed = platform::close_file(copy.release()); !closed) return write_failure(closed.error());

    // The digest is checked only after the copy is complete; on a mismatch the copy stays in
    // created_ for discard.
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
    // Reverse order removes files before their folders; removal errors are ignored, and fs::remove
    // leaves a folder that still has entries.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored);
    }
    created_.clear();
}

}  // namespace porterly::reaper
