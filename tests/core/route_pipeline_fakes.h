/*
 * Gives the pipeline tests a source adapter whose reads hand back whatever the test stored in its
 * public fields, and a destination adapter whose capability answers are plain fields the test can
 * flip between calls. The destination's write_full records every input in mutable fields, so a
 * test can inspect them after calling through a const adapter. It then builds a real output
 * folder, and WriterFault picks whether and how that build goes wrong. registry_with places one
 * such destination in a registry built from the embedded editions and returns a raw pointer to it,
 * so the test can still change the destination once the registry owns it.
 */
#pragma once
// A small source and destination adapter for the pipeline tests. The destination writes a text
// project listing what it was given and copies the clips' audio files beside it, and can fail in
// the ways a real writer does.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/adapters/adapter_registry.h"
#include "core/adapters/adapters.h"
#include "support/temp_dir.h"

namespace porterly::testing {

namespace fs = std::filesystem;

// Each read ignores the path and returns a copy of the matching public field, so a test sets the
// fields before running the pipeline.
class FakeSource : public core::SourceAdapter {
public:
    core::SessionModel session;
    core::TimingSet timing;
    std::vector<core::AutomationLane> lanes;
    core::PluginSet plugins;

    // The id is fixed, and carried_features reports tracks alone, whatever the fields hold.
    std::string_view format_id() const override { return "logic"; }
    core::Result<core::SessionModel> read_session(const fs::path&) const override { return session; }
    core::Result<core::TimingSet> read_timing(const fs::path&) const override { return timing; }
    core::CarriedFeatures carried_features() const override { return {core::Element::tracks}; }
    core::Result<std::vector<core::AutomationLane>> read_automation(const fs::path&) const override { return lanes; }
    core::Result<core::PluginSet> read_plugins(const fs::path&, const core::ReadOptions&) const override { return plugins; }
};

// none writes normally; each other value makes write_full end in one particular broken state,
// described at the point where it branches.
enum class WriterFault { none, fail_mid_write, leave_empty, leave_symlink };

class FakeDestination : public core::DestinationAdapter {
public:
    std::string id = "live";
    bool audio = true;
    bool split_stereo = false;
    core::OutputAudio grows_by = core::OutputAudio::copied_files;
    bool track_names = false;
    bool splits = false;
    bool distinct_names = false;
    // Left empty, ticks_per_quarter reports no grid at all rather than some default number.
    std::optional<std::uint32_t> grid;
    bool timing = true;
    bool automation = true;
    bool plugins = true;
    bool keeps_settings = false;
    std::optional<core::DestinationNote> note;
    std::optional<core::DestinationNote> fades;
    std::optional<core::DestinationNote> volume;
    std::vector<core::Entry> writer_notes;
    // Read only inside write_full, so it can be changed between writes on the same object.
    WriterFault fault = WriterFault::none;
    // What the last write was given.
    mutable std::optional<core::SessionModel> written_session;
    mutable std::vector<core::AudioClip> written_clips;
    mutable core::TimingSet written_timing;
    mutable std::vector<core::AutomationLane> written_lanes;
    mutable core::PluginSet written_plugins;

    std::string_view format_id() const override { return id; }
    bool carries_audio() const override { return audio; }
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
    // Refuses whichever alternative sits at index 3 of the target variant and accepts every other
    // alternative.
    bool accepts_lane_target(const core::AutomationTarget& target) const override { return target.index() != 3; }
    bool carries_plugins() const override { return plugins; }
    // Only AAX plugins are refused; every other format is accepted.
    bool accepts_plugin(const core::PluginEntry& entry) const override { return entry.format != core::PluginFormat::aax; }
    bool keeps_plugin_settings() const override { return keeps_settings; }

    core::Result<core::WrittenProject> write_full(const core::SessionModel& session, std::span<const core::AudioClip> clips,
                                                  const core::TimingSet& timing_set,
                                                  std::span<const core::AutomationLane> lanes,
                                                  const core::PluginSet& plugin_set, const fs::path& output) const override {
        // The inputs are recorded before anything touches the disk, so a write that later fails or
        // throws still leaves them for the test to check.
        written_session = session;
        written_clips.assign(clips.begin(), clips.end());
        written_timing = timing_set;
        written_lanes.assign(lanes.begin(), lanes.end());
        written_plugins = plugin_set;

        // create_directory does not create parents, so the parent of output must already exist; an
        // output folder that already exists is not an error.
        fs::create_directory(output);
        // leave_empty reports success and names Set.als, but no project file or samples are
        // written, leaving only the empty folder.
        if (fault == WriterFault::leave_empty) return core::WrittenProject{output / "Set.als", writer_notes};
        std::string text;
        // The project text is one track name per line, in session order, so a test can compare it
        // with the tracks it passed in.
        for (const auto& track : session.tracks) text += track.name + "\n";
        write_file(output / "Set.als", text);
        for (const auto& clip : clips) {
            // Samples is only created when there is at least one clip; calling it again for later
            // clips does nothing.
            fs::create_directories(output / "Samples");
            // Copy errors are swallowed, so a missing source file does not stop the write. Because
            // copy_file's default options fail when the target exists, two clips whose files share
            // a filename leave only the first copy.
            std::error_code ignored;
            fs::copy_file(clip.file.path, output / "Samples" / clip.file.path.filename(), ignored);
        }
        // fail_mid_write runs after the real copies, then adds a partial file and returns a
        // refusal, leaving a half-filled folder behind a failed result.
        if (fault == WriterFault::fail_mid_write) {
            write_file(output / "Samples" / "half.wav", "RIFF");
            return std::unexpected(core::refuse("convert session", output.native(), "The disk is full", "Free some space"));
        }
        // leave_symlink ends in success with a link inside the output that points outside it.
        if (fault == WriterFault::leave_symlink) fs::create_symlink("/etc/hostname", output / "link");
        return core::WrittenProject{output / "Set.als", writer_notes};
    }
};

// The built-in editions and one destination; answers the registry and the destination in it.
inline std::pair<core::AdapterRegistry, FakeDestination*> registry_with(std::unique_ptr<FakeDestination> destination) {
    // The registry is built from the embedded editions before the fake is added to it.
    core::AdapterRegistry registry = core::new_adapter_registry(core::embedded_editions_document());
    // The raw pointer is taken before the move, since the unique_ptr is empty once it has been
    // handed to the registry.
    FakeDestination* kept = destination.get();
    core::register_destination_adapter(registry, std::move(destination));
    return {std::move(registry), kept};
}

}  // namespace porterly::testing
