#pragma once
// The files of a new REAPER project on disk, written by the core's project folder writer with
// REAPER's own words for a media file that cannot be read or that changed.

#include <filesystem>

#include "core/files/project_folder.h"

namespace porterly::reaper {

inline constexpr core::MediaCopyTexts reaper_media_texts{
    "convert session",
    "An audio file could not be read, perhaps because the drive it is on was disconnected. Reconnect the drive or "
    "restore the file, then convert again",
    "An audio file could not be read",
    "Restore the file beside the project and convert again",
    "An audio file changed after the session was read. Nothing was written",
    "Convert again from the saved session",
};

class ProjectFolderWriter : public core::ProjectFolderWriter {
public:
    explicit ProjectFolderWriter(std::filesystem::path output)
        : core::ProjectFolderWriter(std::move(output), reaper_media_texts) {}
};

}  // namespace porterly::reaper
