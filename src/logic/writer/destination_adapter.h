/*
 * Declares the Logic destination adapter, whose capability answers tell the pipeline what to send
 * it. It reports no audio, split stereo, timing, automation or plug-ins and a fixed resolution of
 * 960 ticks per quarter note. It requires track names but not distinct ones. All four write
 * overloads are implemented in the matching source file.
 */
#pragma once
// The Logic Pro writer as the conversion pipeline sees it (format id "logic"): instrument tracks
// with their names and notes and the project tempo; no audio, timing, automation or plug-ins.
// Every write produces the same project.

#include "core/adapters/adapters.h"

namespace porterly::logic {

class LogicDestinationAdapter final : public core::DestinationAdapter {
public:
    std::string_view format_id() const override;
    bool carries_audio() const override { return false; }
    // No item ever gets a destination note, whatever its number.
    std::optional<core::DestinationNote> destination_note(std::uint64_t) const override { return std::nullopt; }
    bool carries_split_stereo() const override { return false; }
    // Names are required because the region writer stores each track's name into its records.
    bool needs_track_names() const override { return true; }
    bool splits_mixed_tracks() const override { return false; }
    // Duplicate names are allowed; the region identity also mixes in the sequence number, so equal
    // names still get different identities.
    bool needs_distinct_track_names() const override { return false; }
    // A fixed resolution that the pipeline reads from this adapter.
    std::optional<std::uint32_t> ticks_per_quarter() const override { return 960; }
    bool carries_timing() const override { return false; }
    core::Result<core::WrittenProject> write_without_timing(const core::SessionModel& session,
                                                            std::span<const core::AudioClip> clips,
                                                            const std::filesystem::path& output) const override;
    bool carries_automation() const override { return false; }
    // Accepts every automation target even though automation is not carried, and the write
    // overloads ignore any lanes they receive.
    bool accepts_lane_target(const core::AutomationTarget&) const override { return true; }
    bool carries_plugins() const override { return false; }
    // Rejects every plug-in, matching carries_plugins.
    bool accepts_plugin(const core::PluginEntry&) const override { return false; }
    bool keeps_plugin_settings() const override { return false; }
    core::Result<core::WrittenProject> write_with_automation(const core::SessionModel& session,
                                                             std::span<const core::AudioClip> clips,
                                                             const core::TimingSet& timing,
                                                             std::span<const core::AutomationLane> lanes,
                                                             const std::filesystem::path& output) const override;
    core::Result<core::WrittenProject> write_full(const core::SessionModel& session,
                                                  std::span<const core::AudioClip> clips,
                                                  const core::TimingSet& timing,
                                                  std::span<const core::AutomationLane> lanes,
                                                  const core::PluginSet& plugins,
                                                  const std::filesystem::path& output) const override;
    core::Result<core::WrittenProject> write_with_timing(const core::SessionModel& session,
                                                         std::span<const core::AudioClip> clips,
                                                         const core::TimingSet& timing,
                                                         const std::filesystem::path& output) const override;
};

}  // namespace porterly::logic
