/*
 * Walks a .logicx bundle depth first and snapshots each regular file under a name relative to the
 * bundle. walk_logic_bundle_files recurses into directories and uses lstat to refuse links and
 * special entries. It splits each relative path into checked components and names the snapshot
 * through bundle_relative_name. walk_logic_bundle runs the same walk but keeps only the snapshots.
 */
#include "logic/bundle/bundle_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/errors/refusals.h"
#include "core/files/output_path.h"
#include "core/files/portable_paths.h"

namespace porterly::logic {

namespace {
bool three_digits(std::string_view text) {
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string joined(const std::vector<std::string>& components) {
    std::string path;
    for (const std::string& component : components) {
        if (!path.empty()) path += '/';
        path += component;
    }
    return path;
}
}  // namespace

// Only a four-part path Alternatives/<three digits>/Autosave/<name> takes the portable form, with
// the name passed through next_encoded_path_segment and an empty segment if that gives nothing.
// Every other path is joined with '/' under source.logicx/. For example,
// Alternatives/000/Autosave/x is rewritten, while Alternatives/0/Autosave/x is not.
std::string bundle_relative_name(const std::vector<std::string>& components) {
    if (components.size() == 4 && components[0] == "Alternatives" && three_digits(components[1]) &&
        components[2] == "Autosave") {
        std::string_view name = components[3];
        return "source.logicx/Alternatives/" + components[1] + "/Autosave/Porterly-portable-v1/" +
               core::next_encoded_path_segment(name).value_or("");
    }
    return "source.logicx/" + joined(components);
}

core::Status walk_logic_bundle(const std::filesystem::path& root, const std::filesystem::path& folder, unsigned depth,
                               std::vector<core::FileSnapshot>& snapshots) {
    LocatedSnapshots files;
    // Snapshots are moved out even when the walk fails, so the caller receives everything gathered
    // before the refusal.
    core::Status walked = walk_logic_bundle_files(root, folder, depth, files);
    for (auto& [path, snapshot] : files) snapshots.push_back(std::move(snapshot));
    return walked;
}

core::Status walk_logic_bundle_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                                     unsigned depth, LocatedSnapshots& files) {
    // Depth counts directories below the root; past the budget the walk refuses instead of going
    // deeper.
    if (depth > bundle_nesting_budget)
        return std::unexpected(core::refuse_native_media(folder.string(), "Project nesting exceeds budget"));
    core::DirectoryEntryNames entries(folder);
    std::optional<core::IoError> listing_error;
    while (std::optional<std::string> name = entries.next(listing_error)) {
        const std::filesystem::path entry = folder / *name;
        struct stat info {};
        // lstat, not stat, so a symbolic link is seen as a link and refused rather than followed.
        if (::lstat(entry.c_str(), &info) != 0)
            return std::unexpected(core::file_operation_problem(core::IoError::from_errno(errno)));
        if (S_ISDIR(info.st_mode)) {
            TRY(walk_logic_bundle_files(root, entry, depth + 1, files));
            continue;
        }
        if (!S_ISREG(info.st_mode))
            return std::unexpected(
                core::refuse_native_media(entry.string(), "Symlink or special project entry is unsupported"));
        const std::filesystem::path relative = entry.lexically_relative(root);
        // Components are drawn one at a time; a problem left in the slot refuses the file before
        // any snapshot is taken.
        core::NativePathComponents walk(relative, relative.string());
        core::ProblemSlot slot;
        std::vector<std::string> components;
        while (std::optional<std::string> component = walk.next(slot)) components.push_back(std::move(*component));
        if (slot) return std::unexpected(std::move(*slot));
        core::FileSnapshot snapshot = TRY(core::snapshot_file(entry, bundle_relative_name(components)));
        files.emplace_back(entry, std::move(snapshot));
    }
    // A listing error recorded by next is reported only after the loop, once the entries already
    // returned have been handled.
    if (listing_error) return std::unexpected(core::file_operation_problem(*listing_error));
    return core::ok();
}

}  // namespace porterly::logic
