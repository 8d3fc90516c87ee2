/*
 * Checks that build_adapter_registry yields one registry holding two things: the edition table
 * parsed from the embedded editions document, and the reader and writer adapters of the known
 * formats. Each test builds its own registry. It then either looks adapters up by format id
 * through find_source_adapter and find_destination_adapter, or walks the source and destination
 * maps directly. Pro Tools is checked only as a reader and Logic only as a writer.
 */
#include "formats/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace porterly::formats {
namespace {

TEST(BuildAdapterRegistry, CarriesTheEditionsTable) {
    const core::AdapterRegistry registry = build_adapter_registry();
    // The count is asserted first, so a size mismatch stops the test before the whole table is
    // compared with a fresh parse of the embedded document.
    ASSERT_EQ(registry.editions.size(), 8u);
    EXPECT_EQ(registry.editions, core::parse_edition_file(core::embedded_editions_document()).value().editions);
    EXPECT_EQ(core::edition_names(registry.editions, "pro_tools"),
              (std::vector<std::string>{"full", "intro", "unknown"}));
}

TEST(BuildAdapterRegistry, RegistersReaderAndWriterOfKnownFormatsUnderTheirOwnIds) {
    const core::AdapterRegistry registry = build_adapter_registry();
    const std::set<std::string> known = {"live", "logic", "pro_tools", "reaper"};
    // Each key must be one of the four known ids and equal to the id its adapter reports. An
    // adapter filed under the wrong key fails here even though a lookup by that key would still
    // return it.
    for (const auto& [id, adapter] : registry.sources) {
        EXPECT_TRUE(known.contains(id)) << id;
        EXPECT_EQ(adapter->format_id(), id);
    }
    for (const auto& [id, adapter] : registry.destinations) {
        EXPECT_TRUE(known.contains(id)) << id;
        EXPECT_EQ(adapter->format_id(), id);
    }
    // Readers and writers join independently, each as soon as it is built.
}

TEST(BuildAdapterRegistry, RegistersLive) {
    const core::AdapterRegistry registry = build_adapter_registry();
    const core::SourceAdapter* reader = core::find_source_adapter(registry, "live");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->format_id(), "live");
    const core::DestinationAdapter* writer = core::find_destination_adapter(registry, "live");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->format_id(), "live");
}

TEST(BuildAdapterRegistry, RegistersReaper) {
    const core::AdapterRegistry registry = build_adapter_registry();
    const core::SourceAdapter* reader = core::find_source_adapter(registry, "reaper");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->format_id(), "reaper");
    const core::DestinationAdapter* writer = core::find_destination_adapter(registry, "reaper");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->format_id(), "reaper");
}

TEST(BuildAdapterRegistry, RegistersTheProToolsReader) {
    const core::AdapterRegistry registry = build_adapter_registry();
    const core::SourceAdapter* reader = core::find_source_adapter(registry, "pro_tools");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->format_id(), "pro_tools");
}

TEST(BuildAdapterRegistry, RegistersTheLogicWriter) {
    const core::AdapterRegistry registry = build_adapter_registry();
    const core::DestinationAdapter* writer = core::find_destination_adapter(registry, "logic");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->format_id(), "logic");
    // The Logic writer works at 960 ticks per quarter, while the Live writer reports 960,000.
    EXPECT_EQ(writer->ticks_per_quarter(), 960u);
}

}  // namespace
}  // namespace porterly::formats
