// Links: porterly_reaper
// A REAPER project file, read whole as a conversion reads it (its media are looked for beside it).
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "reaper/project_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        auto made = std::filesystem::temp_directory_path() / ("porterly-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    const auto project = folder / "project.rpp";
    {
        std::ofstream out(project, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)porterly::reaper::read_reaper_project(project);
    return 0;
}
