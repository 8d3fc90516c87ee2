/*
 * Supplies scripted source and destination adapters for desktop tests. A test fills a
 * FakeReaderScript or FakeWriterScript with the results it wants. fake_registry then builds a
 * registry from the embedded editions document and registers whichever fakes were given, under the
 * script's id. FakeReader returns its scripted results whatever path or options it is asked about.
 * FakeWriter reports fixed capabilities except for the plugin ones, which come from its script.
 * Its write_full either refuses or writes one placeholder project file.
 */
#pragma once
// Adapters whose answers a test sets, registered under ids of the test's choosing.

#include <functional>
#include <memory>
#include <string>

#include "core/adapters/adapter_registry.h"
#include "core/adapters/capabilities.h"
#include "support/temp_dir.h"

namespace porterly::testing {

struct FakeReaderScript {
    // The fake is registered under this id, so tests change it to stand in for another format.
    std::string id = "reaper";
    // Defaults are successful empty results. A test stores an unexpected value to make that read
    // fail.
    core::Result<core::SessionModel> session = core::SessionModel{};
    core::Result<core::TimingSet> timing = core::TimingSet{};
    core::Result<std::vector<core::AutomationLane>> automation = std::vector<core::AutomationLane>{};
    core::Result<core::PluginSet> plugins = core::PluginSet{};
    // Returned as is by sloped_segment_count for any path.
    std::uint64_t sloped_segments = 0;
};

class FakeReader : public core::SourceAdapter {
public:
    explicit FakeReader(FakeReaderScript script) : script_(std::move(script)) {}
    // The returned view points into script_, so it stays valid as long as the reader.
    std::string_view format_id() const override { return script_.id; }
    core::Result<core::SessionModel> read_session(const std::filesystem::path&) const override {
        return script_.session;
    }
    core::Result<core::TimingSet> read_timing(const std::filesystem::path&) const override { return script_.timing; }
    core::CarriedFeatures carried_features() const override { return {}; }
    core::Result<std::vector<core::AutomationLane>> read_automation(const std::filesystem::path&) const override {
        return script_.automation;
    }
    std::uint64_t sloped_segment_count(const std::filesystem::path&, const core::ReadOptions&) const override {
        return script_.sloped_segments;
    }
    core::Result<core::PluginSet> read_plugins(const std::filesystem::path&, const core::ReadOptions&) const override {
        return script_.plugins;
    }

private:
    FakeReaderScript script_;
};

struct FakeWriterScript {
    std::string id = "reaper";
    bool carries_plugins = true;
    bool keeps_settings = true;
    // By default every plugin is accepted.
    std::function<bool(const core::PluginEntry&)> accepts = [](const core::PluginEntry&) { return true; };
    // With writes false, write_full returns a refusal naming the script id as its item.
    bool writes = false;  // writes "session.fake" into the output folder; refuses otherwise
};

class FakeWriter : public core::DestinationAdapter {
public:
    explicit FakeWriter(FakeWriterScript script) : script_(std::move(script)) {}
    std::string_view format_id() const override { return script_.id; }
    bool carries_audio() const override { return true; }
    bool carries_split_stereo() const override { return true; }
    core::OutputAudio output_audio() const override { return core::OutputAudio::copied_files; }
    bool needs_track_names() const override { return false; }
    bool splits_mixed_tracks() const override { return false; }
    bool needs_distinct_track_names() const override { return false; }
    std::optional<std::uint32_t> ticks_per_quarter() const override { return std::nullopt; }
    bool carries_timing() const override { return true; }
    bool carries_automation() const override { return true; }
    bool accepts_lane_target(const core::AutomationTarget&) const override { return true; }
    bool carries_plugins() const override { return script_.carries_plugins; }
    bool accepts_plugin(const core::PluginEntry& entry) const override { return script_.accepts(entry); }
    bool keeps_plugin_settings() const override { return script_.keeps_settings; }
    core::Result<core::WrittenProject> write_full(const core::SessionModel&, std::span<const core::AudioClip>,
                                                  const core::TimingSet&, std::span<const core::AutomationLane>,
                                                  const core::PluginSet&,
                                                  const std::filesystem::path& output) const override {
        if (!script_.writes)
            return std::unexpected(core::refuse("write session", script_.id, "This test writer writes nothing", "None"));
        // Creates the output folder and its parents before writing into it.
        std::filesystem::create_directories(output);
        write_file(output / "session.fake", "fake project");
        // The written project carries no notes.
        return core::WrittenProject{.project_path = output / "session.fake", .notes = {}};
    }

private:
    FakeWriterScript script_;
};

// A registry with the real editions table and the given fakes.
inline core::AdapterRegistry fake_registry(std::optional<FakeReaderScript> reader,
                                           std::optional<FakeWriterScript> writer) {
    // The registry starts from the real editions table, so only the adapters differ from the
    // app's.
    core::AdapterRegistry registry = core::new_adapter_registry(core::embedded_editions_document());
    // The registry takes ownership of each fake through its unique_ptr.
    if (reader) core::register_source_adapter(registry, std::make_unique<FakeReader>(std::move(*reader)));
    if (writer) core::register_destination_adapter(registry, std::make_unique<FakeWriter>(std::move(*writer)));
    return registry;
}

}  // namespace porterly::testing
