/*
 * Turns a chosen output path into a canonical form and checks that its drive can publish safely.
 * normalize_output_path makes the path absolute lexically, resolves only the parent through
 * realpath, and appends the final name unresolved; check_name_length and refuse_existing_output
 * read that name back. probe_destination first clears old probe folders, then makes a randomly
 * named probe in the parent. Through the given exclusive rename, it tests that a rename onto a
 * free name works and a rename onto an existing folder is refused. file_operation_problem gives
 * the shared wording for plain file-system failures.
 */
#include "core/files/output_path.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/text/small_ops.h"
#include "core/text/utf8.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t longest_name_bytes = 255;

// Cuts text to count UTF-8 characters rather than bytes, so a shortened name never ends inside a
// multibyte character. Example: "héllo" with count 2 gives "hé", which is three bytes.
std::string first_characters(const std::string& text, long count) {
    glong length = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
    if (length <= count) return text;
    const char* end = g_utf8_offset_to_pointer(text.c_str(), count);
    return std::string(text.c_str(), end);
}


struct SplitPath {
    // POSIX lets a path that begins with exactly two slashes mean something different, so those
    // two are kept; one slash, or three or more, become one.
    std::string prefix;  // "/" or "//"
    std::vector<std::string> parts;
};

// Lexical absolute form: "." parts dropped, ".." kept, exactly two leading slashes kept.
Result<SplitPath> split_absolute(const std::string& text) {
    std::string absolute;
    // The text must not be empty; normalize_output_path checks this before calling.
    if (text.front() == '/') {
        absolute = text;
    } else {
        // A relative path is joined to the working directory, which getcwd allocates and std::free
        // releases.
        std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
        if (!current) return std::unexpected(file_operation_problem(IoError::from_errno(errno)));
        absolute = std::string(current.get()) + "/" + text;
    }
    SplitPath split;
    // Example: "//srv/x" has its first non-slash at index 2, giving prefix "//" and parts "srv",
    // "x". "/a/./b//c" gives prefix "/" with parts "a", "b", "c".
    std::size_t slashes = absolute.find_first_not_of('/');
    // An all-slash path yields no parts, and normalize_output_path then reports that it has no
    // parent.
    if (slashes == std::string::npos) slashes = absolute.size();
    split.prefix = slashes == 2 ? "//" : "/";
    std::size_t at = slashes;
    while (at < absolute.size()) {
        std::size_t end = absolute.find('/', at);
        if (end == std::string::npos) end = absolute.size();
        std::string part = absolute.substr(at, end - at);
        if (!part.empty() && part != ".") split.parts.push_back(std::move(part));
        at = end + 1;
    }
    return split;
}

// The last name of a path ("." parts and trailing slashes ignored); empty for the root and for
// a path that ends in "..".
std::string final_name(const std::string& text) {
    std::string last;
    std::size_t at = 0;
    // The <= lets the loop read the part after the last slash, which is empty when the text ends
    // in a slash and is then ignored.
    while (at <= text.size()) {
        std::size_t end = text.find('/', at);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(at, end - at);
        if (!part.empty() && part != ".") last = std::move(part);
        at = end + 1;
    }
    // A final ".." does not name an entry, so it counts as no name. Example: "/x/y/." gives "y",
    // and "/x/.." gives "".
    return last == ".." ? std::string() : last;
}

constexpr const char* probe_operation = "check destination finalization";

}  // namespace

Problem file_operation_problem(const IoError& error) {
    return with_detail(refuse("local file operation", "filesystem", io_error_text(error),
                              "Your project is not changed. Porterly could not save the copy there. Choose a new "
                              "empty folder with free space"),
                       error.display());
}

Result<fs::path> normalize_output_path(const fs::path& path) {
    const std::string& text = path.native();
    if (text.empty())
        return std::unexpected(file_operation_problem(
            IoError::without_code(IoErrorKind::invalid_input, "cannot make an empty path absolute")));
    SplitPath split = TRY(split_absolute(text));
    // A root alone, such as "/", leaves no parts, so there is no name to create.
    if (split.parts.empty())
        return std::unexpected(refuse("select output", text, "No parent directory",
                                      "Choose a new output inside an existing directory"));

    // Example: "/home/u/./out" splits into "home", "u", "out". The parent "/home/u" goes to
    // realpath, so links in it are resolved, while "out" is appended unresolved because it need
    // not exist yet.
    std::string parent = split.prefix;
    for (std::size_t i = 0; i + 1 < split.parts.size(); ++i) {
        if (i > 0) parent += '/';
        parent += split.parts[i];
    }
    std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(parent.c_str(), nullptr), &std::free);
    // realpath fails when the parent is missing or cannot be reached, so an output under a folder
    // that does not exist is refused here.
    if (!canonical) return std::unexpected(file_operation_problem(IoError::from_errno(errno)));

    const std::string& name = split.parts.back();
    // A final ".." would name the parent's parent rather than a new entry, so it is refused.
    // Earlier ".." parts are left in the parent text for realpath to resolve.
    if (name == "..")
        return std::unexpected(
            refuse("select output", text, "No file/directory name", "Choose a fresh named output"));
    return fs::path(canonical.get()) / name;
}

Status check_name_length(const fs::path& normalized_output) {
    const std::string name = final_name(normalized_output.native());
    // The limit is counted in bytes, and only the final component is measured.
    if (name.size() <= longest_name_bytes) return {};
    std::string message = "The name starting \"" + first_characters(repair_utf8(name), 24) +
                          "\" is too long for a disk to save (" + std::to_string(name.size()) +
                          " characters; the most a disk keeps is 255)";
    return std::unexpected(refuse("select output", normalized_output.native(), message,
                                  "Your project is not changed. Nothing was created. Choose a shorter name for "
                                  "the new session"));
}

Problem refuse_existing_output(const fs::path& output) {
    const std::string name = final_name(output.native());
    // For a root-like path final_name is empty, so the whole path is shown instead.
    std::string shown = repair_utf8(name.empty() ? output.native() : name);
    return refuse("publish conversion", output.native(), "Something is already saved as \"" + shown + "\" in that place",
                  "Your project is not changed. What is already there was not touched. Choose a name that is not "
                  "used yet, or move the existing one away first");
}

std::expected<void, IoError> rename_without_replace(const fs::path& from, const fs::path& to) {
    // Adapts the platform rename to the ExclusiveRename shape the probe takes, turning its errno
    // into an IoError.
    if (auto renamed = platform::rename_exclusive(from, to); !renamed)
        return std::unexpected(IoError::from_errno(renamed.error()));
    return {};
}

// Uses the real exclusive rename; the overload that takes a rename lets a different one be passed
// in.
Status probe_destination(const fs::path& parent) { return probe_destination(parent, rename_without_replace); }

void remove_abandoned_probes(const fs::path& parent, std::chrono::seconds older_than) {
    // Only a folder of exactly the probe's shape is ours: at most "source" and "target", both
    // empty folders. One that is recent may be another conversion's probe in progress.
    std::error_code error;
    // Age is measured on the file-time clock so that it compares directly with last_write_time.
    const auto now = fs::file_time_type::clock::now();
    // An error on one entry is overwritten by the next increment, which clears it on success. Only
    // a failure to iterate the parent itself ends the scan.
    for (fs::directory_iterator entry(parent, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path probe = entry->path();
        if (!probe.filename().native().starts_with(".porterly-publication-probe-")) continue;
        // is_directory follows links but is_symlink does not, so a link to a folder is skipped.
        if (!entry->is_directory(error) || entry->is_symlink(error)) continue;
        auto changed = fs::last_write_time(probe, error);
        // Example with ten minutes: a probe last changed five minutes ago is left in place.
        if (error || now - changed < older_than) continue;
        bool ours = true;
        // An empty probe folder counts as ours. Any entry other than an empty, non-link "source"
        // or "target" folder leaves the probe untouched.
        for (fs::directory_iterator inside(probe, error), last; ours && !error && inside != last; inside.increment(error)) {
            const auto name = inside->path().filename().native();
            ours = (name == "source" || name == "target") && !inside->is_symlink(error) &&
                   inside->is_directory(error) && fs::is_empty(inside->path(), error);
        }
        if (ours && !error) fs::remove_all(probe, error);
        error.clear();
    }
}

Status probe_destination(const fs::path& parent, const ExclusiveRename& rename) {
    // A probe a crashed conversion left behind goes before a new one is made.
    remove_abandoned_probes(parent, std::chrono::minutes(10));
    // Six picks from 62 characters give 62^6 possible names. Only an EEXIST collision tries again;
    // any other error ends the loop at once.
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);

    fs::path probe;
    int last_error = EEXIST;
    for (int attempt = 0; attempt < 65'536; ++attempt) {
        std::string name = ".porterly-publication-probe-";
        for (int i = 0; i < 6; ++i) name += alphabet[pick(random)];
        fs::path candidate = parent / name;
        auto made = platform::make_folder(candidate, 0700);
        if (made) {
            probe = candidate;
            break;
        }
        last_error = made.error();
        if (last_error != EEXIST) break;
    }
    if (probe.empty()) return std::unexpected(file_operation_problem(IoError::from_errno(last_error)));

    // The probe folder goes whatever the outcome; failing to remove it changes nothing.
    auto cleanup = std::unique_ptr<const fs::path, void (*)(const fs::path*)>(&probe, [](const fs::path* folder) {
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
    });

    const std::string item = parent.native();
    fs::path source = probe / "source";
    fs::path target = probe / "target";

    // First test: a fresh source renamed onto the free name target must succeed.
    if (auto made = platform::make_folder(source, 0700); !made)
        return std::unexpected(file_operation_problem(IoError::from_errno(made.error())));
    if (auto renamed = rename(source, target); !renamed)
        return std::unexpected(refuse(probe_operation, item,
                                      "This drive cannot save the new copy safely (" +
                                          lower_ascii(io_error_text(renamed.error())) + ")",
                                      "Choose another drive, such as the computer's own drive. Nothing was started, "
                                      "and your project is not changed"));

    // Second test: a new source is made and renamed onto the target folder, which now exists. This
    // rename must be refused.
    if (auto made = platform::make_folder(source, 0700); !made)
        return std::unexpected(file_operation_problem(IoError::from_errno(made.error())));
    auto replaced = rename(source, target);
    if (replaced)
        return std::unexpected(refuse(probe_operation, item,
                                      "This drive does not protect existing folders when saving. Nothing of yours "
                                      "was touched",
                                      "Choose another drive. None of your files were involved in this check"));
    // The refusal must be exactly already_exists. Any other error leaves it unknown whether
    // existing folders are kept, so the drive is refused with that error's text.
    if (replaced.error().kind != IoErrorKind::already_exists)
        return std::unexpected(refuse(probe_operation, item, io_error_text(replaced.error()),
                                      "Choose another drive. Porterly could not be sure this one keeps existing "
                                      "folders safe. Nothing of yours was touched"));
    return {};
}

}  // namespace porterly::core
