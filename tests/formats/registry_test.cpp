#include "formats/registry.h"

#include <gtest/gtest.h>

#include <set>

namespace porterly::formats {
namespace {

TEST(BuildAdapterRegistry, CarriesTheEditionsTable) {
    const core::AdapterRegistry registry = build_adapter_registry();
    ASSERT_EQ(registry.editions.size(), 8u);
    EXPECT_EQ(registry.editions, core::parse_edition_file(core::embedded_editions_document()).value().editions);
    EXPECT_EQ(core::edition_names(registry.editions, "pro_tools"),
              (std::vector<std::string>{"full", "intro", "unknown"}));
}

TEST(BuildAdapterRegistry, RegistersReaderAndWriterOfKnownFormatsUnderTheirOwnIds) {
    const core::AdapterRegistry registry = build_adapter_registry();
    const std::set<std::string> known = {"live", "logic", "pro_tools", "reaper"};
    for (const auto& [id, adapter] : registry.sources) {
        EXPECT_TRUE(known.contains(id)) << id;
        EXPECT_EQ(adapter->format_id(), id);
    }
    for (const auto& [id, adapter] : registry.destinations) {
        EXPECT_TRUE(known.contains(id)) << id;
        EXPECT_EQ(adapter->format_id(), id);
    }
    // Every format comes with both its reader and its writer.
    EXPECT_EQ(core::source_format_ids(registry), core::destination_format_ids(registry));
}

}  // namespace
}  // namespace porterly::formats
