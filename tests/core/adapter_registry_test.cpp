#include "core/adapters/adapter_registry.h"

#include <gtest/gtest.h>

namespace porterly::core {
namespace {

namespace fs = std::filesystem;

class IdReader : public SourceAdapter {
public:
    IdReader(std::string id, int generation) : id_(std::move(id)), generation_(generation) {}
    std::string_view format_id() const override { return id_; }
    Result<SessionModel> read_session(const fs::path&) const override {
        SessionModel session;
        session.tempo = generation_;
        return session;
    }
    Result<TimingSet> read_timing(const fs::path&) const override { return TimingSet{}; }
    CarriedFeatures carried_features() const override { return {}; }

private:
    std::string id_;
    int generation_;
};

class IdWriter : public DestinationAdapter {
public:
    explicit IdWriter(std::string id) : id_(std::move(id)) {}
    std::string_view format_id() const override { return id_; }
    bool carries_audio() const override { return false; }
    bool carries_split_stereo() const override { return false; }
    bool needs_track_names() const override { return false; }
    bool splits_mixed_tracks() const override { return false; }
    bool needs_distinct_track_names() const override { return false; }
    std::optional<std::uint32_t> ticks_per_quarter() const override { return std::nullopt; }
    bool carries_timing() const override { return false; }
    bool carries_automation() const override { return false; }
    bool accepts_lane_target(const AutomationTarget&) const override { return false; }
    bool carries_plugins() const override { return false; }
    bool accepts_plugin(const PluginEntry&) const override { return false; }
    bool keeps_plugin_settings() const override { return false; }
    Result<WrittenProject> write_full(const SessionModel&, std::span<const AudioClip>, const TimingSet&,
                                      std::span<const AutomationLane>, const PluginSet&,
                                      const fs::path& output) const override {
        return WrittenProject{output, {}};
    }

private:
    std::string id_;
};

AdapterRegistry registry_with_four_formats(std::string_view editions_document) {
    AdapterRegistry registry = new_adapter_registry(editions_document);
    for (const char* id : {"logic", "pro_tools", "live", "reaper"}) {
        register_source_adapter(registry, std::make_unique<IdReader>(id, 1));
        register_destination_adapter(registry, std::make_unique<IdWriter>(id));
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
        EXPECT_EQ(&adapter_for_id(registry.sources, id), find_source_adapter(registry, id));
        EXPECT_EQ(&adapter_for_id(registry.destinations, id), find_destination_adapter(registry, id));
    }
    for (const char* absent : {"Live", "pro-tools", "", "reaper ", "ableton"}) {
        EXPECT_EQ(find_source_adapter(registry, absent), nullptr) << absent;
        EXPECT_EQ(find_destination_adapter(registry, absent), nullptr) << absent;
    }
}

TEST(AdapterRegistry, ALaterAdapterWithTheSameIdReplacesTheEarlier) {
    AdapterRegistry registry = new_adapter_registry(embedded_editions_document());
    register_source_adapter(registry, std::make_unique<IdReader>("live", 1));
    register_source_adapter(registry, std::make_unique<IdReader>("live", 2));
    EXPECT_EQ(source_format_ids(registry), std::vector<std::string>{"live"});
    EXPECT_EQ(find_source_adapter(registry, "live")->read_session("set.als").value().tempo, 2.0);
    EXPECT_TRUE(destination_format_ids(registry).empty());
}

TEST(AdapterRegistry, UnreadableEditionsLeaveAnEmptyTableAndWorkingAdapters) {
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
