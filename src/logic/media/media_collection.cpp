/*
 * Collects a Logic project's media into a list of file snapshots and checks it before conversion.
 * The bundle's own files are walked first, then each audio file the project declares is resolved
 * inside the project folder, named portably, measured and hashed. Each snapshot is paired with a
 * stamp of device, inode, size and modification time. media_unchanged later compares those stamps
 * with the disk to decide whether a collection may be reused. A file modified in the last few
 * seconds gets an empty stamp, which blocks reuse. Finally, every clip's source range is checked
 * against the frame count measured for its media.
 */
#include "logic/media/media_collection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>

#include "core/errors/cancellation.h"
#include "core/errors/refusals.h"
#include "core/files/bounded_read.h"
#include "core/files/file_window.h"
#include "core/files/output_path.h"
#include "core/files/portable_paths.h"
#include "core/media/media_check.h"
#include "core/media/wav_file.h"
#include "core/text/small_ops.h"
#include "logic/bundle/bundle_walk.h"
#include "logic/documents/bplist.h"
#include "logic/media/trailing_chunks.h"

namespace porterly::logic {

namespace fs = std::filesystem;

namespace {

// Compares path components, not characters, so /a/b contains /a/b/x but not /a/bc/x. Both paths
// are canonical when this is called.
bool inside(const fs::path& folder, const fs::path& path) {
    auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

bool same_state(const struct stat& a, const struct stat& b) {
    // Nanosecond times are compared as well as seconds, so a rewrite within the same second still
    // counts as a change when the file system records it.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

FileStamp stamp_of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
            static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

// File times are coarse: a file written in the last seconds could be written again without its
// time moving, so its stamp proves nothing and it is never reused (an empty stamp).
FileStamp settled_stamp(const FileStamp& stamp) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // The file must be at least 3 whole seconds old. With now at 1000, a file modified at 997
    // keeps its stamp (999 < 1000), while one modified at 998 gets the empty stamp.
    return stamp.modified_seconds + 2 < seconds ? stamp : FileStamp{};
}

struct MeasuredAudio {
    core::FileSnapshot snapshot;
    FileStamp stamp;
    std::uint64_t frames = 0;
    std::uint64_t rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
};

core::Problem changed_during_inspection(bool aiff, const fs::path& path, const NativeFile& file) {
    if (aiff) return core::refuse_native_media(file.name, "AIFF changed during inspection");
    return core::refuse_native_media(path.string(), "Declared WAV changed during inspection; close its writer before retrying");
}

// The structure, the digest and the size of one audio file from one open descriptor, in
// blocks; the file must look the same (identity, size, time) before and after.
core::Result<MeasuredAudio> measure_audio(const fs::path& path, const std::string& portable, const NativeFile& file,
                                          const BeforeMediaHash& before_hash) {
    auto opened = core::open_regular_file(path, "resolve native Logic media", "");
    if (!opened) return std::unexpected(core::refuse_native_media(path.string(), opened.error().message));
    const int fd = opened->get();
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return std::unexpected(core::file_operation_problem(core::IoError::from_errno(errno)));
    const auto size = static_cast<std::uint64_t>(before.st_size);
    const auto rate = static_cast<std::uint32_t>(file.rate);

    char magic[4] = {};
    // A file is treated as AIFF when its first 4 bytes read FORM. Anything else, including a short
    // read, goes down the WAV path.
    const bool aiff = ::pread(fd, magic, 4, 0) == 4 && std::string_view(magic, 4) == "FORM";
    MeasuredAudio measured;
    std::optional<std::string> digest;
    if (aiff) {
        core::SourceAudioLayout layout = TRY(core::read_source_audio_layout(fd, path, size, rate, true));
        // Only float AIFF is fully inspected here. The digest that inspection produces must later
        // equal the hash taken from this descriptor.
        if (layout.is_float) {
            // Float samples are checked for finiteness by the full inspection, which hashes too.
            core::InspectedSourceAudio inspected = TRY(core::check_source_audio(path, rate, true));
            digest = inspected.sha256;
        }
        measured.frames = layout.frames;
        measured.channels = layout.channels;
        measured.bits = layout.bits;
        measured.rate = file.rate;
    } else {
        core::WavFileFormat format = TRY(core::inspect_wav_file(fd, size, rate, [&](const core::IoError& error) {
            return core::refuse_native_media(path.string(), error.display());
        }, path.native()));
        measured.frames = format.frames;
        measured.channels = format.channels;
        measured.bits = format.bits;
        measured.rate = format.sample_rate;
    }
    // The callback runs after the format is known and before any hashing begins.
    if (before_hash) before_hash(path);
    // Inspection may have moved the file offset, so the descriptor is rewound to make the hash
    // cover the whole file. The hashed byte count must then equal the size taken before.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return std::unexpected(core::file_operation_problem(core::IoError::from_errno(errno)));
    core::HashedAsset hashed = TRY(core::hash_asset(fd));
    struct stat after {};
    if (::fstat(fd, &after) != 0)
        return std::unexpected(core::file_operation_problem(core::IoError::from_errno(errno)));
    // Identity, size and modification time must be the same after hashing as before, so the digest
    // matches the file that was measured.
    if (!same_state(before, after) || hashed.bytes != size || (digest && *digest != hashed.sha256))
        return std::unexpected(changed_during_inspection(aiff, path, file));
    measured.snapshot = core::FileSnapshot{portable, hashed.bytes, std::move(hashed.sha256)};
    // The stamp comes from the status taken before measuring, not after.
    measured.stamp = settled_stamp(stamp_of(before));

    // A size different from the project's record is allowed only when the extra or missing bytes
    // are trailing chunks. For example, a file of 1,000,100 bytes recorded as 1,000,000 passes
    // only if those last 100 bytes are trailing chunks.
    if (size != file.bytes) {
        core::FileWindow window(fd, size, core::media_block_size);
        if (!media::differs_only_by_trailing_chunks(window, aiff, file.bytes))
            return std::unexpected(core::with_detail(
                core::refuse_native_media(path.string(), "The saved audio information does not match this file. "
                                                         "Restore the complete audio files and try again"),
                "saved descriptor records " + std::to_string(file.bytes) + " bytes; the file has " +
                    std::to_string(size)));
    }
    if (measured.frames != file.frames || measured.rate != file.rate || measured.channels != file.channels ||
        measured.bits != file.bits)
        return std::unexpected(core::refuse_native_media(
            path.string(), "Native file descriptor and actual WAV format/frame count disagree"));
    return measured;
}

core::Result<fs::path> project_folder(const fs::path& bundle) {
    auto project_information = core::read_bounded_file(bundle / "Resources/ProjectInformation.plist",
                                                       "read Logic project layout",
                                                       "Restore the complete saved native project information and retry");
    if (!project_information) return std::unexpected(std::move(project_information).error());
    // Only bundles whose project information reports a project folder are admitted, and that
    // folder is the bundle's parent directory.
    if (!TRY(read_has_project_folder(as_bytes(*project_information))))
        return std::unexpected(core::refuse_native_media(bundle.string(), "This native intake profile admits collected "
                                                                          "project folders; package-root media "
                                                                          "resolution is not qualified"));
    const fs::path parent = bundle.parent_path();
    if (parent.empty()) return std::unexpected(core::refuse_native_media(bundle.string(), "Project folder absent"));
    std::error_code error;
    // The folder is made canonical so that the inside check below compares resolved paths.
    fs::path canonical = fs::canonical(parent, error);
    if (error) return std::unexpected(core::file_operation_problem(core::IoError::from_error_code(error)));
    return canonical;
}
}  // namespace

std::optional<FileStamp> stamp_file(const fs::path& path) {
    struct stat status {};
    // lstat does not follow links, so a path that has become a symbolic link or a non-regular file
    // gets no stamp and compares unequal.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return stamp_of(status);
}

bool media_unchanged(const CollectedMedia& media) {
    // Any empty stamp, or any file whose current stamp differs, means the collection cannot be
    // reused.
    if (media.stamps.size() != media.snapshots.size()) return false;
    for (std::size_t i = 0; i < media.snapshots.size(); ++i)
        if (media.stamps[i] == FileStamp{} || stamp_file(media.snapshots[i].first) != media.stamps[i]) return false;
    return true;
}

core::Result<CollectedMedia> collect_logic_media(const fs::path& bundle, const NativeAudio& audio,
                                                 const BeforeMediaHash& before_hash) {
    const fs::path folder = TRY(project_folder(bundle));
    if (!audio.clips.empty() && audio.files.empty())
        return std::unexpected(core::refuse_native_media("audio references", "Native file reference inventory absent"));
    CollectedMedia media;
    // The bundle's own files are snapshotted first, and the declared audio files are appended
    // after them. Stamps are pushed in the same order, so stamps[i] belongs to snapshots[i].
    TRY(walk_logic_bundle_files(bundle, bundle, 0, media.snapshots));
    for (const auto& [path, snapshot] : media.snapshots) {
        // Taken after hashing: a file whose size no longer matches has changed already, and its
        // empty stamp makes sure the collection is never reused.
        std::optional<FileStamp> stamp = stamp_file(path);
        media.stamps.push_back(stamp && stamp->size == snapshot.size ? settled_stamp(*stamp) : FileStamp{});
    }
    std::set<std::string> taken_names;  // lower-cased relative names already listed
    // Names are compared in lower case, so two names that differ only in case count as one
    // collected path.
    for (const auto& [path, snapshot] : media.snapshots) taken_names.insert(core::lower_ascii(snapshot.relative));

    std::map<std::string, std::uint64_t> frames_by_name;
    for (std::size_t i = 0; i < audio.files.size(); ++i) {
        const NativeFile& file = audio.files[i];
        core::report_progress("media", i, audio.files.size());
        // Every declared file must match the project's sample rate. No rate conversion is
        // attempted.
        if (file.rate != audio.sample_rate)
            return std::unexpected(core::refuse_native_media(
                file.name, "This media uses a different sample clock from the project. A rate-conversion plan is "
                           "required before its source ranges can be translated"));
        if (!core::validate_relative_path(file.directory))
            return std::unexpected(core::refuse(
                "collect Logic source media", file.name,
                "The saved source directory '" + file.directory +
                    "' is outside the collected media layout supported by this transfer",
                "Keep the original. This route cannot yet collect that external source directory. Save a separate "
                "project copy with audio collected into its folder, then retry; changing the output folder does not "
                "relocate source media"));
        const std::string relative = file.directory + "/" + file.name;
        std::string portable = TRY(portable_media_name(relative));
        // Inserting into taken_names guards against clashes both with bundle files and with
        // earlier audio files in this loop.
        if (!taken_names.insert(core::lower_ascii(portable)).second)
            return std::unexpected(core::refuse_native_media(
                file.name, "Two source assets map to the same collected path; keep their source identities separate "
                           "before retrying"));
        // The source.logicx/ prefix is kept for the preserved project, so no media name may start
        // with it.
        if (portable.starts_with("source.logicx/"))
            return std::unexpected(
                core::refuse_native_media(portable, "Media reference collides with preserved project namespace"));
        if (!media.media_by_name.emplace(file.name, portable).second)
            return std::unexpected(core::refuse_native_media(file.name, "Ambiguous duplicate native media name"));
        std::error_code error;
        const fs::path declared = folder / relative;
        // canonical resolves links and fails on missing files. A declared file that does not exist
        // is reported at its declared path.
        const fs::path path = fs::canonical(declared, error);
        if (error)
            return std::unexpected(core::refuse_native_media(
                declared.string(), "An audio file the project uses could not be found. Restore it to its original place"));
        if (!inside(folder, path))
            return std::unexpected(
                core::refuse_native_media(path.string(), "Declared media escapes the collected project folder"));
        MeasuredAudio measured = TRY(measure_audio(path, portable, file, before_hash));
        // The measured frame count, not the recorded one, is what clips are checked against below.
        // The two are required to agree anyway.
        frames_by_name[file.name] = measured.frames;
        media.snapshots.emplace_back(path, std::move(measured.snapshot));
        media.stamps.push_back(measured.stamp);
    }

    for (const Placement& placement : audio.clips) {
        auto frames = frames_by_name.find(placement.media);
        // The subtraction guards the sum against overflow. With 1,400 frames, an offset of 1,000
        // and a duration of 500, the range ends at 1,500 and is refused. A clip whose media was
        // never declared is refused too.
        bool fits = frames != frames_by_name.end() && placement.source_offset <= UINT64_MAX - placement.duration &&
                    placement.source_offset + placement.duration <= frames->second;
        if (!fits)
            return std::unexpected(
                core::refuse_native_media(placement.name, "Native source range exceeds declared complete media"));
    }
    return media;
}

}  // namespace porterly::logic
