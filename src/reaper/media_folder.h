#pragma once
// The files of a new REAPER project on disk: its output folder, the media copies and the project
// text. Everything created is remembered, so a write that is refused part-way takes it all away
// again instead of leaving a half-filled folder behind.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "core/errors/result.h"
#include "reaper/project_writer.h"

namespace porterly::reaper {

class ProjectFolderWriter {
public:
    explicit ProjectFolderWriter(std::filesystem::path output) : output_(std::move(output)) {}
    // Removes what was created unless the write was kept.
    ~ProjectFolderWriter() { discard(); }
    ProjectFolderWriter(const ProjectFolderWriter&) = delete;
    ProjectFolderWriter& operator=(const ProjectFolderWriter&) = delete;

    // The output folder with its missing parents.
    core::Status create_output();
    // Copies each file through the core's copy pipeline, hashing the same pieces it writes, and
    // refuses a copy whose digest differs from the one recorded when the session was read.
    core::Status copy_media(std::span<const ReaperMediaCopy> media);
    // A new file `name` (relative to the output folder) holding `bytes`.
    core::Status write_file(std::string_view name, std::string_view bytes);

    // Everything is written: nothing is removed any more.
    void keep() { created_.clear(); }
    // Removes every file and folder created so far, newest first.
    void discard() noexcept;

private:
    core::Status create_folder(const std::filesystem::path& folder);
    core::Status copy_one(const ReaperMediaCopy& media);

    std::filesystem::path output_;
    std::vector<std::filesystem::path> created_;  // in creation order
};

}  // namespace porterly::reaper
