#pragma once
// The REAPER writer as the conversion pipeline sees it (format id "reaper"): what it carries and
// the one write every shorter write forwards to.

#include "core/adapters/adapters.h"

namespace porterly::reaper {

class ReaperDestinationAdapter final : public core::DestinationAdapter {
public:
    std::string_view format_id() const override;
    bool carries_audio() const override { return true; }
    std::optional<core::DestinationNote> destination_note(std::uint64_t) const override { return std::nullopt; }
    bool carries_split_stereo() const override { return false; }
    core::OutputAudio output_audio() const override { return core::OutputAudio::copied_files; }
    bool needs_track_names() const override { return false; }
    bool splits_mixed_tracks() const override { return false; }
    bool needs_distinct_track_names() const override { return false; }
    // Any note grid is written as it comes.
    std::optional<std::uint32_t> ticks_per_quarter() const override { return std::nullopt; }
    bool carries_timing() const override { return true; }
    bool carries_automation() const override { return true; }
    // Volume, pan and mute: the targets that carry no data of their own.
    bool accepts_lane_target(const core::AutomationTarget& target) const override;
    bool carries_plugins() const override { return true; }
    bool accepts_plugin(const core::PluginEntry& entry) const override;
    bool keeps_plugin_settings() const override { return true; }

    core::Result<core::WrittenProject> write_full(const core::SessionModel& session,
                                                  std::span<const core::AudioClip> clips,
                                                  const core::TimingSet& timing,
                                                  std::span<const core::AutomationLane> lanes,
                                                  const core::PluginSet& plugins,
                                                  const std::filesystem::path& output) const override;
};

}  // namespace porterly::reaper
