/*
 * Answers the pipeline's questions about what a REAPER project can hold, and passes the full write
 * to write_reaper_project unchanged.
 */
#include "reaper/destination_adapter.h"

#include <variant>

#include "reaper/project_writer.h"

namespace porterly::reaper {

std::string_view ReaperDestinationAdapter::format_id() const { return core::reaper_format_id; }

// Every other automation target is refused.
bool ReaperDestinationAdapter::accepts_lane_target(const core::AutomationTarget& target) const {
    return std::holds_alternative<core::VolumeTarget>(target) || std::holds_alternative<core::PanTarget>(target) ||
           std::holds_alternative<core::MuteTarget>(target);
}

// Only plug-ins that is_writable_au_effect accepts are written; all others are refused.
bool ReaperDestinationAdapter::accepts_plugin(const core::PluginEntry& entry) const {
    return is_writable_au_effect(entry);
}

core::Result<core::WrittenProject> ReaperDestinationAdapter::write_full(const core::SessionModel& session,
                                                                        std::span<const core::AudioClip> clips,
                                                                        const core::TimingSet& timing,
                                                                        std::span<const core::AutomationLane> lanes,
                                                                        const core::PluginSet& plugins,
                                                                        const std::filesystem::path& output) const {
    // All arguments pass through as given, and the result, error included, is returned as it
    // comes.
    return write_reaper_project(session, clips, timing, lanes, plugins, output);
}

}  // namespace porterly::reaper
