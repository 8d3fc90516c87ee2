// Links: porterly_pro_tools
// A Pro Tools session file: the header, the XOR layer, the top-level block walk and the blocks
// within each block, a few levels down, with the names the readers decode at their starts.
#include <cstdint>
#include <cstdlib>

#include "pro_tools/document/child_blocks.h"
#include "pro_tools/document/session_file.h"

namespace {

using namespace porterly::pro_tools;

void walk(ByteView image, const SessionSection& section, int depth) {
    (void)decode_track_name(image, section);
    if (depth == 0) return;
    auto children = all_child_blocks(image, section.payload_start, section.end);
    if (!children) return;
    for (const SessionSection& child : *children) {
        if (child.start < section.payload_start || child.end > section.end) std::abort();
        walk(image, child, depth - 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteView file(data, size);
    auto document = open_session_document(file);
    if (!document) return 0;
    // The layer is its own inverse: applied to the plain image it gives the file back.
    auto stored = check_session_header(document->image);
    if (!stored || *stored != Bytes(file.begin(), file.end())) std::abort();
    for (const SessionSection& section : document->sections) {
        if (section.end > document->image.size()) std::abort();
        walk(document->image, section, 3);
    }
    return 0;
}
