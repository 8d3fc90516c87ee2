/*
 * Builds a new project folder on disk and records each folder and file it creates in created_, so
 * that discard can remove them newest first. create_folder makes missing parents recursively
 * before the folder itself. copy_one and write_new both create the target's parent folders, create
 * the file with platform::create_new_file, and record its size and SHA-256 with
 * remember_copied_file after starting writeback. One CopyPipeline serves all media copies, and
 * copy_media calls finish at the end to learn of any pending write fault. keep empties the list,
 * so the destructor's discard then removes nothing.
 */
#include "core/files/project_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>

#include "core/bytes/sha256.h"
#include "core/errors/cancellation.h"
#include "core/files/bounded_read.h"
#include "core/files/copy_pipeline.h"
#include "core/files/durable_file.h"
#include "core/media/media_check.h"
#include "core/files/output_files.h"
#include "core/publication/publication_files.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

Problem refuse_media(std::string_view operation, const fs::path& item, std::string_view message,
                     std::string_view advice, const std::optional<IoError>& error) {
    // The refusal names the source path, and the I/O error's display text is added as detail only
    // when an error is given.
    Problem problem = refuse(operation, item.string(), message, advice);
    if (error) problem = with_detail(std::move(problem), error->display());
    return problem;
}

}  // namespace

Status ProjectFolderWriter::create_output() { return create_folder(output_); }

Status ProjectFolderWriter::create_folder(const fs::path& folder) {
    struct stat info {};
    // An existing folder is accepted, and an existing non-folder is refused as ENOTDIR. In both
    // cases the path is not added to created_, so discard never removes something that was already
    // there.
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(describe_write_failure(output_, IoError::from_errno(ENOTDIR)));
    }
    fs::path parent = folder.parent_path();
    // Parents are made first, recursing upward until the path has no parent or is its own parent,
    // as the root is.
    if (!parent.empty() && parent != folder) TRY(create_folder(parent));
    if (auto made = platform::make_folder(folder, 0777); !made) {
        int error = made.error();
        // EEXIST is accepted when the path is now a folder, for example one made by another
        // process in the meantime. Such a folder is not recorded, because this call did not make
        // it.
        if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
        return std::unexpected(describe_write_failure(output_, IoError::from_errno(error)));
    }
    // Folders are recorded only after their parents, so the reverse walk in discard removes
    // children before parents.
    created_.push_back(folder);
    return {};
}

// One writer and one set of pieces serve every copy: a file is read and hashed while the last
// pieces of the one before are still being written.
Status ProjectFolderWriter::copy_media(std::span<const MediaCopy> media) {
    CopyPipeline pipeline(true);
    for (std::size_t index = 0; index < media.size(); ++index) {
        // Progress counts from one: the third of five files reports 3 of 5.
        report_progress("media", index + 1, media.size());
        // The first refused copy stops the loop; files already created stay in created_ for
        // discard.
        TRY(copy_one(media[index], pipeline));
    }
    // Faults of writes still in flight are only collected here, so a device fault on the last file
    // is reported after the loop, with its errno.
    if (auto written = pipeline.finish(); !written)
        return std::unexpected(describe_write_failure(output_, IoError::from_errno(written.error().error)));
    return {};
}

Status ProjectFolderWriter::copy_one(const MediaCopy& media, CopyPipeline& pipeline) {
    // The source is opened before anything is created, so a source that cannot be opened leaves no
    // empty target behind.
    platform::FileDescriptor source = TRY(open_regular_file(media.source, texts_.operation, texts_.open_advice));
    fs::path target = output_ / media.name;
    TRY(create_folder(target.parent_path()));
    auto created = platform::create_new_file(target);
    if (!created) return std::unexpected(describe_write_failure(output_, IoError::from_errno(created.error())));
    // The target is recorded as soon as it exists, before any bytes are written, so discard also
    // removes a partial file.
    created_.push_back(target);
    pipeline.begin_file(platform::FileDescriptor(*created));

    // Read errors name the source with the unreadable texts, while pipeline faults are described
    // as write failures of the output folder.
    CopyFailureWords words{
        [&](const IoError& error) {
            return refuse_media(texts_.operation, media.source, texts_.unreadable_message, texts_.unreadable_advice,
                                error);
        },
        [&](const CopyPipeline::Fault& fault) {
            return describe_write_failure(output_, IoError::from_errno(fault.error));
        }};
    HashedAsset copied = TRY(hash_and_copy(source.get(), pipeline, words));
    // The digest is of the bytes actually read and written for this copy, not of a second read of
    // the source.
    if (copied.sha256 != media.sha256) {
        return std::unexpected(
            refuse_media(texts_.operation, media.source, texts_.changed_message, texts_.changed_advice, std::nullopt));
    }
    // The device writes this file while the next is copied; sealing the payload flushes it, and
    // takes the digest of the bytes written from here instead of reading them back.
    pipeline.end_file([entry = JournalEntry{copied.bytes, std::move(copied.sha256)}](int fd) {
        // The entry is moved into the lambda, so it outlives this call for whenever the pipeline
        // invokes it with the file's descriptor.
        platform::start_writeback(fd);
        remember_copied_file(fd, entry, false);
        return 0;
    });
    return {};
}

Status ProjectFolderWriter::write_file(std::string_view name, std::string_view bytes) {
    // A single buffer is viewed as a span of one string_view, so both overloads share write_new.
    return write_new(name, std::span<const std::string_view>(&bytes, 1));
}

Status ProjectFolderWriter::write_file(std::string_view name, std::span<const std::string> pieces) {
    return write_new(name, pieces);
}

// Like the copies, a written file is flushed once, when the payload is sealed, which takes its
// digest from here instead of reading it back.
Status ProjectFolderWriter::write_new(std::string_view name, auto pieces) {
    fs::path target = output_ / name;
    TRY(create_folder(target.parent_path()));
    auto created = platform::create_new_file(target);
    if (!created) return std::unexpected(describe_write_failure(output_, IoError::from_errno(created.error())));
    platform::FileDescriptor file(*created);
    created_.push_back(target);
    Sha256 hasher;
    std::uint64_t size = 0;
    // Each piece is written in full before it is hashed and counted, so the size and digest cover
    // exactly the bytes written. A failed write returns at once and leaves the recorded file for
    // discard.
    for (std::string_view bytes : pieces) {
        TRY(write_in_pieces(file.get(), bytes,
                            [&](const IoError& error) { return describe_write_failure(output_, error); }));
        hasher.update(bytes);
        size += bytes.size();
    }
    platform::start_writeback(file.get());
    remember_copied_file(file.get(), JournalEntry{size, digest_hex(hasher.finish())}, false);
    // release hands the descriptor to close_file so the result of the close can be checked; a
    // failed close is refused like a failed write.
    if (auto closed = platform::close_file(file.release()); !closed)
        return std::unexpected(describe_write_failure(output_, IoError::from_errno(closed.error())));
    return {};
}

void ProjectFolderWriter::discard() noexcept {
    // Removal runs newest first so that files go before the folders holding them. Errors are
    // ignored so this can run from the destructor; fs::remove deletes only empty folders, so a
    // folder that still holds something is left in place.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored);
    }
    // Clearing makes a second discard, such as the destructor's after an explicit call, do
    // nothing.
    created_.clear();
}

}  // namespace porterly::core
