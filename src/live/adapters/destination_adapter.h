#pragma once
// The Live writer as the core sees it: registered under the format id "live". It writes
// "session.als" with the audio it plays under "Samples/Imported/", and checks the set on disk.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "core/adapters/adapters.h"

namespace porterly::live {

class LiveDestinationAdapter final : public core::DestinationAdapter {
public:
    std::string_view format_id() const override;
    bool carries_audio() const override { return true; }
    bool carries_split_stereo() const override { return false; }
    core::OutputAudio output_audio() const override { return core::OutputAudio::copied_files; }
    bool needs_track_names() const override { return false; }
    // A track with audio and notes becomes two tracks.
    bool splits_mixed_tracks() const override { return true; }
    bool needs_distinct_track_names() const override { return false; }
    std::optional<std::uint32_t> ticks_per_quarter() const override { return 960'000; }
    bool carries_timing() const override { return true; }
    bool carries_automation() const override { return true; }
    // Volume, pan and mute.
    bool accepts_lane_target(const core::AutomationTarget& target) const override;
    bool carries_plugins() const override { return true; }
    // VST3 effects with a class identifier; Live loads them with their default settings.
    bool accepts_plugin(const core::PluginEntry& entry) const override;
    bool keeps_plugin_settings() const override { return false; }

    core::Result<core::WrittenProject> write_full(const core::SessionModel& session, std::span<const core::AudioClip> clips,
                                                  const core::TimingSet& timing,
                                                  std::span<const core::AutomationLane> lanes,
                                                  const core::PluginSet& plugins,
                                                  const std::filesystem::path& output) const override;
};

}  // namespace porterly::live
