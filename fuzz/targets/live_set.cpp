// Links: porterly_live
// A Live set file (gzip or plain XML) read as a conversion reads it: the container and element
// tree, the arrangement into the session model, and the timing.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "live/container/live_document.h"
#include "live/reading/set_reader.h"
#include "live/timing/timing_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        auto made = std::filesystem::temp_directory_path() / ("porterly-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    using namespace porterly::live;
    if (!unpack_live_set(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    const auto set = folder / "set.als";
    {
        std::ofstream out(set, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)read_live_set(set);
    (void)read_live_timing(set);
    return 0;
}
