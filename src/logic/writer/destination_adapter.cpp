/*
 * Adapts the Logic writer to the conversion pipeline. Each of the four write entry points ignores
 * its clips, timing, automation lanes and plug-ins and passes only the session and output path to
 * create_logic_project. Whichever path the pipeline picks, the written project therefore depends
 * on the session alone.
 */
#include "logic/writer/destination_adapter.h"

#include "logic/writer/project_creation.h"

namespace porterly::logic {

std::string_view LogicDestinationAdapter::format_id() const { return core::logic_format_id; }

// The unnamed parameters are deliberately unused; create_logic_project takes only the session and
// the destination path.
core::Result<core::WrittenProject> LogicDestinationAdapter::write_without_timing(
    const core::SessionModel& session, std::span<const core::AudioClip>, const std::filesystem::path& output) const {
    return create_logic_project(session, output);
}

core::Result<core::WrittenProject> LogicDestinationAdapter::write_with_automation(
    const core::SessionModel& session, std::span<const core::AudioClip>, const core::TimingSet&,
    std::span<const core::AutomationLane>, const std::filesystem::path& output) const {
    return create_logic_project(session, output);
}

core::Result<core::WrittenProject> LogicDestinationAdapter::write_full(const core::SessionModel& session,
                                                                       std::span<const core::AudioClip>,
                                                                       const core::TimingSet&,
                                                                       std::span<const core::AutomationLane>,
                                                                       const core::PluginSet&,
                                                                       const std::filesystem::path& output) const {
    return create_logic_project(session, output);
}

core::Result<core::WrittenProject> LogicDestinationAdapter::write_with_timing(
    const core::SessionModel& session, std::span<const core::AudioClip>, const core::TimingSet&,
    const std::filesystem::path& output) const {
    return create_logic_project(session, output);
}

}  // namespace porterly::logic
