/*
 * Checks the output location of a new conversion before anything is written. output_paths_of takes
 * the output and project paths from the request kinds that have them. check_output_location then
 * refuses, in order, a missing name or parent, a parent that is unreadable or a link, an existing
 * output, and an output inside the saved-jobs folder or any project. These containment checks
 * compare canonical paths.
 */
#include "desktop/jobs/output_checks.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "desktop/jobs/job_failures.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view check_operation = "check conversion paths";

std::string text_of(const fs::path& path) { return path.native(); }

std::unexpected<HostFailure> refusal(const std::string& what, std::string_view next,
                                     std::optional<std::string> detail = std::nullopt) {
    return std::unexpected(output_location_failure(what, next, std::move(detail)));
}

// Answers true only for a folder holding nothing but "." and "..". readable turns false when the
// folder cannot be opened, or when the listing fails before any entry is seen.
bool is_empty_folder(const fs::path& folder, bool& readable) {
    DIR* listing = ::opendir(folder.c_str());
    readable = listing != nullptr;
    if (!listing) return false;
    bool empty = true;
    // Cleared once so that an error ending the listing can be told apart from its normal end.
    errno = 0;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        empty = false;
        break;
    }
    // A listing error matters only while no entry has been seen; a found entry already answers
    // non-empty.
    if (empty && errno != 0) readable = false;
    ::closedir(listing);
    return empty;
}

// The canonical form of a path, or the error of the first failing step.
std::expected<fs::path, core::IoError> canonical_of(const fs::path& path) {
    std::error_code error;
    // Resolves links and "." and ".." parts, and fails when the path does not exist.
    fs::path resolved = fs::canonical(path, error);
    if (error) return std::unexpected(core::IoError::from_error_code(error));
    return resolved;
}

// "/music/Song copy/" names the folder "Song copy" like the path without the final separator.
fs::path without_trailing_separators(const fs::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

}  // namespace

std::optional<OutputPaths> output_paths_of(const Request& request) {
    return std::visit(
        [](const auto& kind) -> std::optional<OutputPaths> {
            using Kind = std::decay_t<decltype(kind)>;
            // Single-source kinds give their source as the only project; the other listed kinds
            // check both the handoff and the edited project. Any remaining kind has nothing to
            // check.
            if constexpr (std::is_same_v<Kind, Request::ConvertComp> || std::is_same_v<Kind, Request::ToReaper> ||
                          std::is_same_v<Kind, Request::ProToolsToReaper> || std::is_same_v<Kind, Request::Convert>) {
                return OutputPaths{kind.output, {kind.source}};
            } else if constexpr (std::is_same_v<Kind, Request::ReturnComp> || std::is_same_v<Kind, Request::ToLogic> ||
                                 std::is_same_v<Kind, Request::ToProTools>) {
                return OutputPaths{kind.output, {kind.handoff, kind.edited}};
            } else {
                return std::nullopt;
            }
        },
        request.value);
}

bool path_within(const fs::path& path, const fs::path& base) {
    // Every component of base must match the leading components of path. "/a/bc" is not within
    // "/a/b", because "bc" differs from "b".
    auto inside = path.begin();
    for (auto part = base.begin(); part != base.end(); ++part, ++inside) {
        // A trailing separator gives an empty last part; it names nothing.
        if (part->empty() && std::next(part) == base.end()) return true;
        if (inside == path.end() || *inside != *part) return false;
    }
    return true;
}

std::expected<void, HostFailure> check_output_location(const fs::path& jobs_folder, const OutputPaths& paths) {
    // Trailing separators are dropped first, so "out/" gives the name "out" instead of an empty
    // one.
    const fs::path output = without_trailing_separators(paths.output);
    fs::path name = output.filename();
    if (name.empty() || name == "." || name == "..")
        return refusal("The output location " + text_of(output) + " has no folder name.",
                       "Choose an output folder name, then convert again.");
    fs::path parent = output.parent_path();
    // A bare name such as "Copy" has an empty parent and is refused.
    if (parent.empty())
        return refusal("The output location " + text_of(output) + " has no parent folder.",
                       "Choose an output location inside an existing folder, then convert again.");

    struct stat status {};
    // lstat is used so that a link in the parent's place is seen as a link rather than followed.
    if (::lstat(parent.c_str(), &status) != 0) {
        auto error = core::IoError::from_errno(errno);
        if (error.kind == core::IoErrorKind::permission_denied)
            return std::unexpected(folder_permission_failure(check_operation, parent, error));
        return refusal("The output folder " + text_of(parent) + " does not exist or cannot be read.",
                       "Choose an existing folder for the output, then convert again.", error.display());
    }
    if (S_ISLNK(status.st_mode))
        return refusal("The output folder " + text_of(parent) +
                           " is a link, so Porterly cannot tell where the copy would be written.",
                       "Choose the real folder instead of a link, then convert again.");

    auto real_parent = canonical_of(parent);
    if (!real_parent) {
        if (real_parent.error().kind == core::IoErrorKind::permission_denied)
            return std::unexpected(folder_permission_failure(check_operation, parent, real_parent.error()));
        return refusal("Porterly could not resolve the output folder " + text_of(parent) + ".",
                       "Check that the folder is on a connected disk, then convert again.",
                       real_parent.error().display());
    }
    // Only the parent is resolved, because the output must not exist yet; the name is joined onto
    // the real parent.
    fs::path resolved = *real_parent / name;

    // Any existing entry is refused. An empty, readable folder gets its own text, and everything
    // else gets the non-empty text.
    if (::lstat(resolved.c_str(), &status) == 0) {
        bool readable = true;
        if (S_ISDIR(status.st_mode) && is_empty_folder(resolved, readable) && readable)
            // The worker refuses any existing output; an empty folder would only fail there.
            return refusal("This destination already exists: " + text_of(resolved) + ".",
                           "Choose a fresh folder; existing work was preserved.");
        return refusal("The output location " + text_of(resolved) + " already exists and is not empty.",
                       "Choose a new output folder name so nothing is overwritten, then convert again.");
    }

    auto real_jobs = canonical_of(jobs_folder);
    if (!real_jobs)
        return refusal("Porterly could not resolve its own saved-jobs folder.",
                       "Quit and reopen Porterly. If it happens again, make sure your computer's disk is not full.",
                       real_jobs.error().display());
    // Both sides are canonical, so links or ".." parts cannot hide an output inside the jobs
    // folder.
    if (path_within(resolved, *real_jobs))
        return refusal("The output location " + text_of(resolved) + " is inside Porterly's own saved-jobs folder.",
                       "Choose an output folder somewhere you keep your projects, then convert again.");

    for (const fs::path& project : paths.projects) {
        auto real_project = canonical_of(project);
        if (!real_project) {
            if (real_project.error().kind == core::IoErrorKind::permission_denied)
                return std::unexpected(folder_permission_failure(check_operation, project, real_project.error()));
            return refusal("The project " + text_of(project) + " does not exist or cannot be read.",
                           "Choose the project again, or reconnect its disk, then convert again.",
                           real_project.error().display());
        }
        // An output "/music/Song/copy" is inside the project "/music/Song", but "/music/Song copy"
        // is not.
        if (path_within(resolved, *real_project))
            return refusal("The output location " + text_of(resolved) + " is inside the project being converted (" +
                               text_of(*real_project) + ").",
                           "Choose an output folder outside the project, then convert again.");
    }
    return {};
}

}  // namespace porterly::desktop
