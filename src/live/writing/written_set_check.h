#pragma once
// The check of a set as written on disk: controls, tempo events, locators, tracks and every audio
// clip against the file it plays. Findings are plain texts; none means the set passed.

#include <filesystem>
#include <string>
#include <vector>

namespace porterly::live {

// `folder` holds "session.als" and the audio files it names.
std::vector<std::string> check_written_live_set(const std::filesystem::path& folder);

}  // namespace porterly::live
