#pragma once
// The small project every route is tried with, written by each source format: notes on Keys and
// a muted Bass, one clip on Drums at beat 4, 120 bpm with a change to 90 at beat 8 (a Pro Tools session
// holds one steady tempo of 100).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace porterly::formats::testing {

struct SourceProject {
    std::string_view format;
    // Writes the project and its audio into the folder; answers the path to open.
    std::function<std::filesystem::path(const std::filesystem::path&)> write;
    std::size_t tempo_points = 2;
};

// In registry order: Logic Pro, Pro Tools, Live, REAPER.
const std::vector<SourceProject>& source_projects();

}  // namespace porterly::formats::testing
