// Links: porterly_core
// The core's JSON records: the strict parser, the publication journal, the lineage, the
// editions table and the Live profile.
#include <cstdint>
#include <string_view>

#include "core/adapters/capabilities.h"
#include "core/publication/publication_journal.h"
#include "core/report/lineage.h"
#include "core/text/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace porterly::core;
    if (auto parsed = parse_json(text)) (void)dump_json(*parsed);
    (void)parse_journal(text);
    if (auto lineage = parse_lineage(text)) (void)parse_lineage(write_lineage(*lineage));
    (void)parse_edition_file(text);
    (void)parse_live_profile(text);
    return 0;
}
