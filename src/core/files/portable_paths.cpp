/*
 * Checks that package-relative paths can travel between machines, and offers pull-style walks over
 * path lists, path segments, path components and folder listings. Each walk hands out one item per
 * call and returns nothing once it is done. The list walks take items from the front of the
 * caller's span with take_front, so the span shrinks as the walk goes. A walk that meets a bad
 * item passes the refusal to end_with with the slot. DirectoryEntryNames reports open and read
 * errors through an optional IoError instead.
 */
#include "core/files/portable_paths.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/errors/refusals.h"

namespace porterly::core {

namespace fs = std::filesystem;

Status validate_relative_path(std::string_view path) {
    // Every refusal uses the same message and advice, so one lambda builds it for each early
    // return.
    auto refused = [&] {
        return std::unexpected(refuse("validate output path", path, "Not a portable relative package path",
                                      "Keep originals. Use relative paths without colons, backslashes, parent "
                                      "traversal or trailing dots/spaces; preserve recovery caches separately before "
                                      "creating a new handoff"));
    };
    // Tests on the whole text come first: an empty path, an absolute path, or a backslash or colon
    // anywhere (such as "a\\b" or "C:x") is refused before any splitting.
    if (path.empty() || path.front() == '/' || path.find_first_of("\\:") != std::string_view::npos) return refused();
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('/', start);
        // When no "/" is left, substr with npos takes the rest of the path. For "a/b" this yields
        // "a" (start 0, end 1), then "b" (start 2, end npos).
        std::string_view segment = path.substr(start, end == std::string_view::npos ? end : end - start);
        // A doubled or trailing slash gives an empty segment, so "a//b" and "a/" are refused. "x."
        // and "x " are refused by their last byte, while ".x" passes.
        if (segment.empty() || segment == "." || segment == ".." || segment.back() == '.' || segment.back() == ' ')
            return refused();
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return {};
}

std::optional<PortableFile> next_portable_file_path(std::span<const ListedFile>& files, const fs::path& base,
                                                    ProblemSlot& slot) {
    // An empty span means the walk is finished.
    if (files.empty()) return std::nullopt;
    const ListedFile& file = take_front(files);
    // A bad relative path ends the walk with its refusal; a good one pairs the name with base
    // joined to that path.
    if (auto valid = validate_relative_path(file.relative_path); !valid)
        return end_with<PortableFile>(slot, std::move(valid).error());
    return PortableFile{file.name, base / file.relative_path};
}

std::optional<std::string> next_encoded_path_segment(std::string_view& path) {
    // A null data pointer marks a path already consumed. For "a/", the walk yields "a", then ""
    // (the remaining view is empty but not null), then nothing.
    if (path.data() == nullptr) return std::nullopt;
    std::size_t end = path.find('/');
    std::string_view segment = path.substr(0, end);
    // A consumed path is marked with a null view so that a trailing empty segment is still yielded.
    path = end == std::string_view::npos ? std::string_view{} : path.substr(end + 1);

    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string encoded;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        auto byte = static_cast<unsigned char>(segment[i]);
        // A full stop is kept only when it is not the segment's last byte, so "a.b" stays as it is
        // but "a." becomes "a%2E". Every other byte, non-ASCII bytes included, is escaped.
        bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                    byte == '-' || byte == '_' || (byte == '.' && i + 1 < segment.size());
        if (kept) {
            encoded.push_back(static_cast<char>(byte));
        } else {
            encoded.push_back('%');
            // The high nibble comes first, in upper-case hex: a space (0x20) becomes "%20".
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0x0f]);
        }
    }
    return encoded;
}

// position_ is set from the member path_, not from the argument, so it iterates the stored copy;
// this relies on path_ being declared before position_.
NativePathComponents::NativePathComponents(const fs::path& path, std::string item)
    : path_(path), position_(path_.begin()), item_(std::move(item)) {}

std::optional<std::string> NativePathComponents::next(ProblemSlot& slot) {
    while (position_ != path_.end()) {
        const fs::path& component = *position_++;
        const std::string& text = component.native();
        if (text.empty()) continue;  // the empty name after a trailing "/"
        // The raw bytes are tested with GLib's UTF-8 validator, and the first invalid component
        // returns the refusal naming item_.
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
            return end_with<std::string>(slot, refuse_native_media(item_, "Non-UTF8 native path"));
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> next_missing_listed_file(std::span<const ListedMediaFile>& files, const fs::path& base) {
    while (!files.empty()) {
        const ListedMediaFile& file = take_front(files);
        struct stat info {};
        // Any stat failure counts as missing, whatever the errno. The walk stops at the first
        // missing file and leaves the span just past it, so the next call resumes there.
        if (::stat((base / file.folder / file.name).c_str(), &info) != 0) return file.name;
    }
    return std::nullopt;
}

DirectoryEntryNames::DirectoryEntryNames(const fs::path& folder) : directory_(::opendir(folder.c_str())) {
    // The errno of a failed opendir is saved so that the first call to next can report it.
    if (directory_ == nullptr) open_error_ = errno;
}

DirectoryEntryNames::~DirectoryEntryNames() {
    if (directory_ != nullptr) ::closedir(directory_);
}

std::optional<std::string> DirectoryEntryNames::next(std::optional<IoError>& error) {
    if (directory_ == nullptr) {
        // After a failed open, the first call reports the saved errno and clears it, so later
        // calls return nothing without an error.
        if (open_error_ != 0) error = IoError::from_errno(open_error_);
        open_error_ = 0;
        return std::nullopt;
    }
    while (true) {
        // errno is reset because readdir returns null both at the end of the listing and on error;
        // only a nonzero errno afterwards tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(directory_);
        if (entry == nullptr) {
            if (errno != 0) error = IoError::from_errno(errno);
            ::closedir(directory_);
            // The directory is closed as soon as the listing ends, so the destructor finds null
            // and later calls return nothing.
            directory_ = nullptr;
            return std::nullopt;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        return std::string(name);
    }
}

}  // namespace porterly::core
