/*
 * Connects the Live writer to the core's destination interface: each query answers from a fixed
 * rule or a Live writing helper, and write_full hands the whole conversion to write_live_set.
 */
#include "live/adapters/destination_adapter.h"

#include <variant>

#include "live/writing/plugin_devices.h"
#include "live/writing/set_folder_writer.h"

namespace porterly::live {

std::string_view LiveDestinationAdapter::format_id() const { return core::live_format_id; }

bool LiveDestinationAdapter::accepts_lane_target(const core::AutomationTarget& target) const {
    // Any other alternative of the target variant is declined, so lanes of other kinds are not
    // offered to this writer.
    return std::holds_alternative<core::VolumeTarget>(target) || std::holds_alternative<core::PanTarget>(target) ||
           std::holds_alternative<core::MuteTarget>(target);
}

bool LiveDestinationAdapter::accepts_plugin(const core::PluginEntry& entry) const { return is_live_vst3_effect(entry); }

core::Result<core::WrittenProject> LiveDestinationAdapter::write_full(const core::SessionModel& session,
                                                                      std::span<const core::AudioClip> clips,
                                                                      const core::TimingSet& timing,
                                                                      std::span<const core::AutomationLane> lanes,
                                                                      const core::PluginSet& plugins,
                                                                      const std::filesystem::path& output) const {
    // Only the plug-in chains reach the writer; the rest of the plug-in set is not passed on.
    return write_live_set(session, clips, timing, lanes, plugins.chains, output);
}

}  // namespace porterly::live
