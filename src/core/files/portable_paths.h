#pragma once
// Relative paths that travel between machines, and the path walks the format modules share.

#include <dirent.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors/result.h"
#include "core/errors/sequence_step.h"

namespace porterly::core {

// Not empty, no backslash or colon, no leading "/", and no segment that is empty, ".", ".." or
// ends with a full stop or a blank.
Status validate_relative_path(std::string_view path);

struct ListedFile {
    std::string relative_path;  // checked with validate_relative_path
    std::string name;
};

struct PortableFile {
    std::string name;
    std::filesystem::path path;  // base / relative path
};

std::optional<PortableFile> next_portable_file_path(std::span<const ListedFile>& files,
                                                    const std::filesystem::path& base, ProblemSlot& slot);

// Walks the "/"-separated segments of `path` (consumed from the front), percent-encoding every
// byte but ASCII letters, digits, "-", "_" and a "." that is not the segment's last byte.
std::optional<std::string> next_encoded_path_segment(std::string_view& path);

// Walks a path's components as texts ("/" for the root, "." and ".." as they are). A component
// that is not UTF-8 ends the sequence with the native-media refusal naming `item`.
class NativePathComponents {
public:
    NativePathComponents(const std::filesystem::path& path, std::string item);
    std::optional<std::string> next(ProblemSlot& slot);

private:
    std::filesystem::path path_;
    std::filesystem::path::const_iterator position_;
    std::string item_;
};

struct ListedMediaFile {
    std::string name;
    std::string folder;
};

// The name of the next listed file missing at base / folder / name (a failed status query counts
// as missing).
std::optional<std::string> next_missing_listed_file(std::span<const ListedMediaFile>& files,
                                                    const std::filesystem::path& base);

// Walks a folder listing, yielding raw entry names ("." and ".." left out). A listing error is
// stored in `error` and ends the walk.
class DirectoryEntryNames {
public:
    explicit DirectoryEntryNames(const std::filesystem::path& folder);
    ~DirectoryEntryNames();
    DirectoryEntryNames(const DirectoryEntryNames&) = delete;
    DirectoryEntryNames& operator=(const DirectoryEntryNames&) = delete;

    std::optional<std::string> next(std::optional<IoError>& error);

private:
    DIR* directory_ = nullptr;
    int open_error_ = 0;
};

}  // namespace porterly::core
