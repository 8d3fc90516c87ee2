#pragma once
// Opening a set file for reading: the bounded file read, unpacking, and the two elements every
// reader starts from.

#include <filesystem>

#include "core/errors/result.h"
#include "live/container/live_document.h"

namespace porterly::live {

struct OpenedSet {
    LiveDocument document;
    Element live_set;
    Element main_track;  // `MainTrack`, or `MasterTrack` in sets before Live 12
};

core::Result<OpenedSet> open_live_set(const std::filesystem::path& path);

}  // namespace porterly::live
