// Links: porterly_core
// XML documents as the readers take them.
#include <cstdint>
#include <string_view>

#include "core/text/xml_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using namespace porterly::core;
    // Only a document that parses has its root walked, through the child count, the largest id and
    // the path "a/b", so each reader runs on trees the fuzzer builds.
    if (auto document = read_xml_document(bytes)) {
        XmlElement root = document->root();
        (void)count_child_elements(root);
        (void)largest_id(root);
        (void)require_xml_path(root, "a/b");
    }
    return 0;
}
