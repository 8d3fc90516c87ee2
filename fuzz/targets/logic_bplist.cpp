// Links: porterly_logic
// A binary property list as MetaData.plist and ProjectInformation.plist are read.
#include <cstdint>

#include "logic/documents/bplist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace porterly::logic;
    Bytes plist(data, size);
    (void)read_bplist_value(plist, "BeatsPerMinute");
    (void)read_metadata_integer(plist, "NumberOfTracks");
    (void)read_has_project_folder(plist);
    return 0;
}
