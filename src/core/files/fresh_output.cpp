/*
 * Decides whether a chosen output folder may be created. refuse_output_inside_source compares the
 * normalised output with the canonical source, first by path components and then by device and
 * inode up the output's ancestors. check_fresh_output_folder requires that nothing exists at the
 * name and that the parent passes the publication probe. select_fresh_output runs the two in that
 * order, so an output inside the source is reported before the name being taken.
 */
#include "core/files/fresh_output.h"

#include <sys/stat.h>

#include "core/files/output_path.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

Problem output_inside_source(const fs::path& normalized_output) {
    return refuse("select output", normalized_output.native(),
                  "The new copy would be saved inside the project it is made from",
                  "Choose a folder outside the project, such as your Desktop or a folder beside it. Your original "
                  "project was not changed");
}

// True when `path` is `prefix` or lies under it, comparing whole components.
bool starts_with_components(const fs::path& path, const fs::path& prefix) {
    // Example: "/a/bc" against "/a/b" fails at the third component, where a plain string prefix
    // test would accept it.
    auto p = path.begin();
    // p moves in step with q, and it is compared with path.end() before each dereference.
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        // A trailing separator shows up as an empty last component; it names no extra folder.
        if (q->empty() && std::next(q) == prefix.end()) break;
        if (p == path.end() || *p != *q) return false;
    }
    return true;
}

}  // namespace

Status refuse_output_inside_source(const fs::path& source, const fs::path& output) {
    std::error_code error;
    fs::path canonical_source = fs::canonical(source, error);
    if (error) return {};
    fs::path normalized = TRY(normalize_output_path(output));
    if (starts_with_components(normalized, canonical_source)) return std::unexpected(output_inside_source(normalized));

    struct stat source_status {};
    if (::stat(canonical_source.c_str(), &source_status) != 0) return {};
    // Walking upward catches the source reached through a link or a second mount. Each existing
    // ancestor is compared by device and inode with the source. Ancestors that do not exist yet
    // are skipped because stat fails on them.
    for (fs::path step = normalized;; step = step.parent_path()) {
        struct stat status {};
        if (::stat(step.c_str(), &status) == 0 && status.st_dev == source_status.st_dev &&
            status.st_ino == source_status.st_ino)
            return std::unexpected(output_inside_source(normalized));
        // Stops at the root, whose parent is itself, or when no parent is left, as for a relative
        // path.
        if (step == step.parent_path() || step.parent_path().empty()) break;
    }
    return {};
}

Status check_fresh_output_folder(const fs::path& output) {
    fs::path normalized = TRY(normalize_output_path(output));
    TRY(check_name_length(normalized));
    struct stat status {};
    // Anything at the name counts, a link whose target is gone included.
    if (::lstat(normalized.c_str(), &status) == 0)
        return std::unexpected(refuse("select output", normalized.native(), "This destination already exists",
                                      "Choose a fresh folder; existing work was preserved"));
    // The parent is probed because the output itself does not exist yet.
    return probe_destination(normalized.parent_path());
}

Status select_fresh_output(const fs::path& source, const fs::path& output) {
    TRY(refuse_output_inside_source(source, output));
    return check_fresh_output_folder(output);
}

}  // namespace porterly::core
