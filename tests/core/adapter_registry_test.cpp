/*
 * Tests the adapter registry: building it from an editions document, registering fake readers and
 * writers under format ids, listing and finding them, and taking the smallest limit over edition
 * rows. The helpers give each of four ids one reader and one writer. The tests then check that
 * lookups match ids exactly, that a second registration under one id replaces the first, and that
 * an unreadable editions document leaves the edition table empty while registration still works.
 */
#include "core/adapters/adapter_registry.h"

#include <gtest/gtest.h>

#include "support/fake_adapters.h"

namespace porterly::core {
namespace {

// A reader whose sessions carry its generation as their tempo, to tell two registrations apart.
std::unique_ptr<testing::FakeSource> id_reader(std::string id, int generation) {
    SessionModel session;
    session.tempo = generation;
    return std::make_unique<testing::FakeSource>(testing::FakeSourceScript{.id = std::move(id), .session = session});
}

std::unique_ptr<testing::FakeDestination> id_writer(std::string id) {
    return std::make_unique<testing::FakeDestination>(testing::FakeDestinationScript{.id = std::move(id)});
}

AdapterRegistry registry_with_four_formats(std::string_view editions_document) {
    AdapterRegistry registry = new_adapter_registry(editions_document);
    for (const char* id : {"logic", "pro_tools", "live", "reaper"}) {
        register_source_adapter(registry, id_reader(id, 1));
        register_destination_adapter(registry, id_writer(id));
    }
    return registry;
}

TEST(AdapterRegistry, ListsIdsInByteOrderAndFindsThemExactly) {
    const AdapterRegistry registry = registry_with_four_formats(embedded_editions_document());
    const std::vector<std::string> ids = {"live", "logic", "pro_tools", "reaper"};
    EXPECT_EQ(source_format_ids(registry), ids);
    EXPECT_EQ(destination_format_ids(registry), ids);
    EXPECT_EQ(registry.editions.size(), 8u);

    for (const auto& id : ids) {
        ASSERT_NE(find_source_adapter(registry, id), nullptr) << id;
        EXPECT_EQ(find_source_adapter(registry, id)->format_id(), id);
        ASSERT_NE(find_destination_adapter(registry, id), nullptr) << id;
        EXPECT_EQ(find_destination_adapter(registry, id)->format_id(), id);
        // Looking an id up directly in the sources or destinations must reach the very object that
        // find_*_adapter returns, not a copy.
        EXPECT_EQ(&adapter_for_id(registry.sources, id), find_source_adapter(registry, id));
        EXPECT_EQ(&adapter_for_id(registry.destinations, id), find_destination_adapter(registry, id));
    }
    // Lookups are exact: a change of case, a hyphen for the underscore, an empty id, a trailing
    // space or an unregistered name all miss.
    for (const char* absent : {"Live", "pro-tools", "", "reaper ", "ableton"}) {
        EXPECT_EQ(find_source_adapter(registry, absent), nullptr) << absent;
        EXPECT_EQ(find_destination_adapter(registry, absent), nullptr) << absent;
    }
}

TEST(AdapterRegistry, ALaterAdapterWithTheSameIdReplacesTheEarlier) {
    AdapterRegistry registry = new_adapter_registry(embedded_editions_document());
    register_source_adapter(registry, id_reader("live", 1));
    register_source_adapter(registry, id_reader("live", 2));
    // Replacing an adapter keeps a single entry for the id instead of listing it twice.
    EXPECT_EQ(source_format_ids(registry), std::vector<std::string>{"live"});
    EXPECT_EQ(find_source_adapter(registry, "live")->read_session("set.als").value().tempo, 2.0);
    EXPECT_TRUE(destination_format_ids(registry).empty());
}

TEST(AdapterRegistry, UnreadableEditionsLeaveAnEmptyTableAndWorkingAdapters) {
    // Malformed JSON, an object with no editions key, a row holding only a format, and empty text
    // each leave the edition table empty.
    for (const char* document : {"{", R"({"note": "x"})", R"({"editions": [{"format": "live"}]})", ""}) {
        const AdapterRegistry registry = registry_with_four_formats(document);
        EXPECT_TRUE(registry.editions.empty()) << document;
        EXPECT_EQ(source_format_ids(registry).size(), 4u);
        EXPECT_EQ(destination_format_ids(registry).size(), 4u);
    }
}

TEST(SmallestEditionLimit, TakesTheSmallestStatedValue) {
    const auto rows = new_adapter_registry(embedded_editions_document()).editions;
    auto of_format = [&](std::string_view id) {
        std::vector<Edition> chosen;
        for (const auto& row : rows) {
            if (row.format == id) chosen.push_back(row);
        }
        return chosen;
    };
    EXPECT_EQ(smallest_edition_limit(of_format("live"), &Edition::total_tracks), 8u);
    EXPECT_EQ(smallest_edition_limit(of_format("live"), &Edition::audio_tracks), std::nullopt);
    EXPECT_EQ(smallest_edition_limit(of_format("pro_tools"), &Edition::audio_tracks), 8u);
    EXPECT_EQ(smallest_edition_limit(of_format("reaper"), &Edition::midi_tracks), std::nullopt);
    EXPECT_EQ(smallest_edition_limit({}, &Edition::total_tracks), std::nullopt);

    // A stated 0 is a limit, and the smallest value can come before or after others.
    std::vector<Edition> stated(3);
    stated[0].total_tracks = 5;
    stated[2].total_tracks = 0;
    EXPECT_EQ(smallest_edition_limit(stated, &Edition::total_tracks), 0u);
    stated[2].total_tracks = 9;
    EXPECT_EQ(smallest_edition_limit(stated, &Edition::total_tracks), 5u);
}

}  // namespace
}  // namespace porterly::core
