// Links: porterly_logic
// A Logic ProjectData document: the chunk walk, a rewrite that must give the same bytes back, and
// the intake over a bundle of that one document with a sound MetaData.plist of two tracks.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "logic/documents/native_lookups.h"
#include "logic/documents/project_data.h"
#include "logic/intake/logic_intake.h"
#include "logic/writer/bplist_writer.h"

namespace {

void write_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::filesystem::path bundle_folder() {
    auto bundle = std::filesystem::temp_directory_path() / ("porterly-fuzz-" + std::to_string(::getpid())) / "song.logicx";
    std::filesystem::create_directories(bundle / "Alternatives/000");
    auto metadata = porterly::logic::write_metadata_plist(2, 48'000, 120.0);
    if (!metadata) std::abort();
    write_file(bundle / "Alternatives/000/MetaData.plist", metadata->data(), metadata->size());
    return bundle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace porterly::logic;
    static const std::filesystem::path bundle = bundle_folder();
    Bytes document(data, size);
    if (auto chunks = parse_project_data(document)) {
        // With nothing replaced the document is written back byte for byte.
        auto again = rewrite_project_data(document, {});
        if (!again || !std::equal(again->begin(), again->end(), document.begin(), document.end())) std::abort();
        ChunkSpan rest = *chunks;
        while (next_song_chunk(rest) != nullptr) {
        }
        (void)find_audio_region_chunk(*chunks);
    }
    write_file(bundle / "Alternatives/000/ProjectData", data, size);
    (void)read_logic_intake(bundle, true);
    return 0;
}
