#pragma once
// The files of a new project on disk: its output folder, the checked copies of its audio files
// and its own files. Everything created is remembered, so a write that is refused part-way takes
// it all away again instead of leaving a half-filled folder behind.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"

namespace porterly::core {

// One audio file to copy into the new project.
struct MediaCopy {
    std::filesystem::path source;
    std::string name;    // relative to the output folder, such as "media/0000-take.wav"
    std::string sha256;  // what the clips recorded when the session was read
    bool operator==(const MediaCopy&) const = default;
};

// The writer's own words for a source that cannot be opened or read, or that changed.
struct MediaCopyTexts {
    std::string_view operation;
    std::string_view open_advice;
    std::string_view unreadable_message;
    std::string_view unreadable_advice;
    std::string_view changed_message;
    std::string_view changed_advice;
};

class ProjectFolderWriter {
public:
    ProjectFolderWriter(std::filesystem::path output, const MediaCopyTexts& texts)
        : output_(std::move(output)), texts_(texts) {}
    // Removes what was created unless the write was kept.
    ~ProjectFolderWriter() { discard(); }
    ProjectFolderWriter(const ProjectFolderWriter&) = delete;
    ProjectFolderWriter& operator=(const ProjectFolderWriter&) = delete;

    // The output folder with its missing parents.
    Status create_output();
    // Copies each file through the copy pipeline, hashing the same pieces it writes, and refuses
    // a copy whose digest differs from the one recorded when the session was read.
    Status copy_media(std::span<const MediaCopy> media);
    // A new file `name` (relative to the output folder) holding `bytes`.
    Status write_file(std::string_view name, std::string_view bytes);
    // The same for a file whose bytes are these pieces one after another.
    Status write_file(std::string_view name, std::span<const std::string> pieces);

    // Everything is written: nothing is removed any more.
    void keep() { created_.clear(); }
    // Removes every file and folder created so far, newest first.
    void discard() noexcept;

private:
    Status create_folder(const std::filesystem::path& folder);
    Status copy_one(const MediaCopy& media);
    Status write_new(std::string_view name, auto bytes);

    std::filesystem::path output_;
    MediaCopyTexts texts_;
    std::vector<std::filesystem::path> created_;  // in creation order
};

}  // namespace porterly::core
