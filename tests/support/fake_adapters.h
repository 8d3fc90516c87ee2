/*
 * Lets tests script what a source and a destination adapter answer, and then inspect what a
 * conversion passed on. Each fake inherits its script struct, so a test fills a script with
 * designated initialisers and the overriding methods return those fields unchanged.
 * FakeDestination's write_full also stores its arguments in mutable fields, then writes files
 * under the output folder as the chosen WriterFault directs. registry_with and fake_registry put
 * the fakes into a registry built from the embedded editions. registry_with also returns a raw
 * pointer to the destination, so a test can read the recorded write after the registry has taken
 * ownership.
 */
#pragma once
// A source and a destination adapter whose answers a test sets. The destination writes a text
// project listing the tracks it was given, copies the clips' audio files beside it, remembers what
// it was handed, and can fail in the ways a real writer does.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/adapters/adapter_registry.h"
#include "core/adapters/adapters.h"
#include "core/adapters/capabilities.h"
#include "support/temp_dir.h"

namespace porterly::testing {

// Every read returns its stored Result as it is, so a test makes a read fail by storing an error
// in the matching field.
struct FakeSourceScript {
    std::string id = "reaper";
    core::Result<core::SessionModel> session = core::SessionModel{};
    core::Result<core::TimingSet> timing = core::TimingSet{};
    core::Result<std::vector<core::AutomationLane>> automation = std::vector<core::AutomationLane>{};
    core::Result<core::PluginSet> plugins = core::PluginSet{};
    std::uint64_t sloped_segments = 0;
    core::CarriedFeatures features = {};
};

// The script is a public base, so its fields stay assignable on a fake that has already been
// constructed.
class FakeSource : public core::SourceAdapter, public FakeSourceScript {
public:
    FakeSource() = default;
    explicit FakeSource(FakeSourceScript script) : FakeSourceScript(std::move(script)) {}

    std::string_view format_id() const override { return id; }
    core::Result<core::SessionModel> read_session(const std::filesystem::path&) const override { return session; }
    core::Result<core::TimingSet> read_timing(const std::filesystem::path&) const override { return timing; }
    core::CarriedFeatures carried_features() const override { return features; }
    core::Result<std::vector<core::AutomationLane>> read_automation(const std::filesystem::path&) const override {
        return automation;
    }
    std::uint64_t sloped_segment_count(const std::filesystem::path&, const core::ReadOptions&) const override {
        return sloped_segments;
    }
    core::Result<core::PluginSet> read_plugins(const std::filesystem::path&, const core::ReadOptions&) const override {
        return plugins;
    }
};

// none writes normally. fail_mid_write writes the project and the copied clips, adds a partial
// half.wav and returns a refusal. leave_empty returns the project path without writing the file.
// leave_symlink finishes normally but adds a link pointing outside the output folder.
enum class WriterFault { none, fail_mid_write, leave_empty, leave_symlink };

// By default a destination that carries everything it is given.
struct FakeDestinationScript {
    std::string id = "reaper";
    bool audio = true;
    bool split_stereo = true;
    core::OutputAudio grows_by = core::OutputAudio::copied_files;
    bool track_names = false;
    bool splits = false;
    bool distinct_names = false;
    std::optional<std::uint32_t> grid = std::nullopt;
    bool timing = true;
    bool automation = true;
    bool plugins = true;
    bool keeps_settings = true;
    // The default predicates accept every plug-in and every lane target.
    std::function<bool(const core::PluginEntry&)> accepts = [](const core::PluginEntry&) { return true; };
    std::function<bool(const core::AutomationTarget&)> accepts_lane = [](const core::AutomationTarget&) { return true; };
    std::optional<core::DestinationNote> note = std::nullopt;
    std::optional<core::DestinationNote> fades = std::nullopt;
    std::optional<core::DestinationNote> volume = std::nullopt;
    std::vector<core::Entry> writer_notes = {};
    WriterFault fault = WriterFault::none;
    std::string project_file = "Set.als";
    std::string project_text = "";  // written as the project when set; otherwise one track name a line
};

// A Live-like destination that keeps no plug-in settings, refuses AAX plug-ins and one kind of lane.
inline FakeDestinationScript picky_destination() {
    // Designated initialisers must follow the member order of FakeDestinationScript, so these
    // fields appear in that order, and all the others keep their defaults.
    return FakeDestinationScript{
        .id = "live",
        .split_stereo = false,
        .keeps_settings = false,
        .accepts = [](const core::PluginEntry& entry) { return entry.format != core::PluginFormat::aax; },
        .accepts_lane = [](const core::AutomationTarget& target) { return target.index() != 3; },
    };
}

class FakeDestination : public core::DestinationAdapter, public FakeDestinationScript {
public:
    FakeDestination() = default;
    explicit FakeDestination(FakeDestinationScript script) : FakeDestinationScript(std::move(script)) {}

    // What the last write was given.
    mutable std::optional<core::SessionModel> written_session;
    mutable std::vector<core::AudioClip> written_clips;
    mutable core::TimingSet written_timing;
    mutable std::vector<core::AutomationLane> written_lanes;
    mutable core::PluginSet written_plugins;

    std::string_view format_id() const override { return id; }
    bool carries_audio() const override { return audio; }
    // The same note is returned whatever count is passed.
    std::optional<core::DestinationNote> destination_note(std::uint64_t) const override { return note; }
    std::optional<core::DestinationNote> fades_note() const override { return fades; }
    std::optional<core::DestinationNote> volume_note() const override { return volume; }
    bool carries_split_stereo() const override { return split_stereo; }
    core::OutputAudio output_audio() const override { return grows_by; }
    bool needs_track_names() const override { return track_names; }
    bool splits_mixed_tracks() const override { return splits; }
    bool needs_distinct_track_names() const override { return distinct_names; }
    std::optional<std::uint32_t> ticks_per_quarter() const override { return grid; }
    bool carries_timing() const override { return timing; }
    bool carries_automation() const override { return automation; }
    bool accepts_lane_target(const core::AutomationTarget& target) const override { return accepts_lane(target); }
    bool carries_plugins() const override { return plugins; }
    bool accepts_plugin(const core::PluginEntry& entry) const override { return accepts(entry); }
    bool keeps_plugin_settings() const override { return keeps_settings; }

    core::Result<core::WrittenProject> write_full(const core::SessionModel& session, std::span<const core::AudioClip> clips,
                                                  const core::TimingSet& timing_set,
                                                  std::span<const core::AutomationLane> lanes,
                                                  const core::PluginSet& plugin_set,
                                                  const std::filesystem::path& output) const override {
        namespace fs = std::filesystem;
        // The arguments are recorded before anything can fail, so even a faulting write leaves
        // them for the test to inspect.
        written_session = session;
        written_clips.assign(clips.begin(), clips.end());
        written_timing = timing_set;
        written_lanes.assign(lanes.begin(), lanes.end());
        written_plugins = plugin_set;

        // create_directory makes only the last level and does nothing when the folder already
        // exists; the output's parent must already exist.
        fs::create_directory(output);
        const fs::path project = output / project_file;
        // leave_empty reports success with a project path whose file was never created.
        if (fault == WriterFault::leave_empty) return core::WrittenProject{project, writer_notes};
        std::string text = project_text;
        // Example: with tracks Drums and Bass and no project_text, the file holds "Drums\nBass\n".
        if (text.empty())
            for (const auto& track : session.tracks) text += track.name + "\n";
        write_file(project, text);
        // Each clip's file is copied under Samples by its own file name. A copy error, including a
        // name that is already there, is ignored, so two clips from one file leave a single copy.
        for (const auto& clip : clips) {
            fs::create_directories(output / "Samples");
            std::error_code ignored;
            fs::copy_file(clip.file->path, output / "Samples" / clip.file->path.filename(), ignored);
        }
        // The failure comes after the project and samples are written, so the refusal arrives with
        // a partly filled output folder in place.
        if (fault == WriterFault::fail_mid_write) {
            write_file(output / "Samples" / "half.wav", "RIFF");
            return std::unexpected(core::refuse("convert session", output.native(), "The disk is full", "Free some space"));
        }
        // The link is made after the project is written, and the write still returns success.
        if (fault == WriterFault::leave_symlink) fs::create_symlink("/etc/hostname", output / "link");
        return core::WrittenProject{project, writer_notes};
    }
};

// The built-in editions and one destination; answers the registry and the destination in it.
inline std::pair<core::AdapterRegistry, FakeDestination*> registry_with(std::unique_ptr<FakeDestination> destination) {
    // The registry takes ownership of the destination. The raw pointer taken just before stays
    // valid only while the returned registry keeps that adapter.
    core::AdapterRegistry registry = core::new_adapter_registry(core::embedded_editions_document());
    FakeDestination* kept = destination.get();
    core::register_destination_adapter(registry, std::move(destination));
    return {std::move(registry), kept};
}

// The built-in editions with the given fakes.
inline core::AdapterRegistry fake_registry(std::optional<FakeSourceScript> source,
                                           std::optional<FakeDestinationScript> destination) {
    core::AdapterRegistry registry = core::new_adapter_registry(core::embedded_editions_document());
    // Either fake may be left out; a missing one adds nothing beyond what new_adapter_registry
    // sets up.
    if (source) core::register_source_adapter(registry, std::make_unique<FakeSource>(std::move(*source)));
    if (destination)
        core::register_destination_adapter(registry, std::make_unique<FakeDestination>(std::move(*destination)));
    return registry;
}

}  // namespace porterly::testing
