/*
 * Durable writes are built from one loop. write_in_pieces feeds bytes to an open descriptor in
 * durable_piece_size chunks. write_new_file_checked wraps that loop with exclusive creation, a
 * full sync, a close, and removal of the partial file on failure. Both write_new_file overloads
 * and replace_record go through this helper. replace_record also renames the written temporary
 * over the target and syncs the target's folder, and it turns the stop check off.
 */
#include "core/files/durable_file.h"

#include <cerrno>
#include <cstdio>

#include "core/errors/cancellation.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

// Piece is anything that converts to std::string_view, so a single view and a span of strings
// share one body.
template <class Piece>
Status write_new_file_checked(const fs::path& path, std::span<const Piece> pieces, const DescribeIoError& describe,
                              StopCheck stop_check) {
    auto created = platform::create_new_file(path);
    if (!created) return std::unexpected(describe(IoError::from_errno(created.error())));
    int fd = *created;

    // Every failure after creation closes the descriptor and deletes the half-written file, so no
    // partial file is left at path.
    auto fail = [&](Problem problem) -> Status {
        platform::close_file(fd);
        std::error_code ignored;
        fs::remove(path, ignored);
        return std::unexpected(std::move(problem));
    };

    for (std::string_view bytes : pieces)
        if (auto written = write_in_pieces(fd, bytes, describe, stop_check); !written)
            return fail(std::move(written).error());

    if (auto synced = platform::full_sync(fd); !synced) return fail(describe(IoError::from_errno(synced.error())));
    // A failed close takes its own path because the descriptor has already been handed back; only
    // the file still has to be removed.
    if (auto closed = platform::close_file(fd); !closed) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return std::unexpected(describe(IoError::from_errno(closed.error())));
    }
    return {};
}

}  // namespace

Status write_in_pieces(int fd, std::string_view bytes, const DescribeIoError& describe, StopCheck stop_check) {
    for (std::size_t offset = 0; offset < bytes.size();) {
        if (stop_check == StopCheck::before_each_piece) TRY(check_cancelled());
        // Example: 2.5 MiB of bytes go out as 1 MiB, 1 MiB, then 0.5 MiB. An empty view writes
        // nothing and returns success without looking at the stop flag.
        std::size_t piece = std::min(durable_piece_size, bytes.size() - offset);
        if (auto written = platform::write_all(fd, bytes.data() + offset, piece); !written)
            return std::unexpected(describe(IoError::from_errno(written.error())));
        offset += piece;
    }
    return {};
}

Status write_new_file(const fs::path& path, std::string_view bytes, const DescribeIoError& describe) {
    // The one view is wrapped as a one-element span so the piece loop treats it like the pieces
    // overload.
    return write_new_file_checked(path, std::span<const std::string_view>(&bytes, 1), describe,
                                  StopCheck::before_each_piece);
}

Status write_new_file(const fs::path& path, std::span<const std::string> pieces, const DescribeIoError& describe) {
    return write_new_file_checked(path, pieces, describe, StopCheck::before_each_piece);
}

Status replace_record(const fs::path& temporary, const fs::path& target, std::string_view bytes,
                      const DescribeIoError& describe) {
    std::error_code removed;
    // A temporary left by an earlier run is removed first, because creation refuses an existing
    // file; a missing temporary only sets the ignored error code.
    fs::remove(temporary, removed);
    // A record says what happened, a stop included, so the stop flag never holds it back.
    TRY(write_new_file_checked(temporary, std::span<const std::string_view>(&bytes, 1), describe, StopCheck::never));
    // std::rename replaces target in one step, so a reader sees either the old record or the whole
    // new one.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        auto error = IoError::from_errno(errno);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return std::unexpected(describe(error));
    }
    // A bare file name has no parent, so the current folder is the one whose entry changed. The
    // folder sync makes the renamed entry itself last; if the sync fails, the rename has already
    // taken effect.
    auto folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (auto synced = platform::sync_folder(folder); !synced)
        return std::unexpected(describe(IoError::from_errno(synced.error())));
    return {};
}

}  // namespace porterly::core
