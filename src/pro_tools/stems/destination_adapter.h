#pragma once
// The Pro Tools destination as the conversion pipeline sees it (format id "pro_tools"): a notes
// session written from our own template, and the audio rendered to one file per track.

#include "core/adapters/adapters.h"

namespace porterly::pro_tools {

class ProToolsDestinationAdapter final : public core::DestinationAdapter {
public:
    std::string_view format_id() const override;
    bool carries_audio() const override { return true; }
    std::optional<core::DestinationNote> destination_note(std::uint64_t audio_clip_count) const override;
    std::optional<core::DestinationNote> fades_note() const override;
    std::optional<core::DestinationNote> volume_note() const override;
    bool carries_split_stereo() const override { return true; }
    core::OutputAudio output_audio() const override { return core::OutputAudio::rendered_tracks; }
    bool needs_track_names() const override { return true; }
    bool splits_mixed_tracks() const override { return false; }
    bool needs_distinct_track_names() const override { return true; }
    // The grid of the embedded track template.
    std::optional<std::uint32_t> ticks_per_quarter() const override;
    bool carries_timing() const override { return true; }
    bool carries_automation() const override { return true; }
    // Volume and mute lanes are rendered into the audio; nothing else is.
    bool accepts_lane_target(const core::AutomationTarget& target) const override;
    bool carries_plugins() const override { return false; }
    bool accepts_plugin(const core::PluginEntry&) const override { return false; }
    bool keeps_plugin_settings() const override { return false; }

    core::Result<core::WrittenProject> write_with_automation(const core::SessionModel& session,
                                                             std::span<const core::AudioClip> clips,
                                                             const core::TimingSet& timing,
                                                             std::span<const core::AutomationLane> lanes,
                                                             const std::filesystem::path& output) const override;
    // The plug-in chains are dropped unread.
    core::Result<core::WrittenProject> write_full(const core::SessionModel& session,
                                                  std::span<const core::AudioClip> clips,
                                                  const core::TimingSet& timing,
                                                  std::span<const core::AutomationLane> lanes,
                                                  const core::PluginSet& plugins,
                                                  const std::filesystem::path& output) const override;
};

}  // namespace porterly::pro_tools
