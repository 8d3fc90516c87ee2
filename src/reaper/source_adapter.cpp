/*
 * Connects the core's source adapter calls to the REAPER readers. Each method passes the project
 * path straight to one reader function and returns what that function returns, so the adapter
 * holds no state and its calls can come in any order. Only read_session_with_option passes its
 * read options on; the other methods that take options ignore them.
 */
#include "reaper/source_adapter.h"

#include "reaper/effect_chains.h"
#include "reaper/envelopes.h"
#include "reaper/project_file.h"
#include "reaper/project_reader.h"

namespace porterly::reaper {

std::string_view ReaperSourceAdapter::format_id() const { return core::reaper_format_id; }

core::Result<core::SessionModel> ReaperSourceAdapter::read_session(const std::filesystem::path& project) const {
    return read_reaper_project(project);
}

core::Result<core::SessionModel> ReaperSourceAdapter::read_session_with_option(const std::filesystem::path& project,
                                                                               const core::ReadOptions& options) const {
    return read_reaper_project(project, options);
}

core::Result<core::TimingSet> ReaperSourceAdapter::read_timing(const std::filesystem::path& project) const {
    return read_reaper_timing(project);
}

// The thirteen elements this adapter reports as carried; the list is a fixed value and is not read
// from any project.
core::CarriedFeatures ReaperSourceAdapter::carried_features() const {
    using core::Element;
    return {Element::tracks,       Element::midi_notes, Element::audio_regions, Element::tempo_map,
            Element::meter_map,    Element::markers,    Element::volume,        Element::pan,
            Element::track_states, Element::fades,      Element::automation,    Element::plugin_state,
            Element::stock_plugins};
}

core::Result<std::vector<core::AutomationLane>> ReaperSourceAdapter::read_automation(
    const std::filesystem::path& project) const {
    return read_reaper_lanes(project);
}

// The read options are unnamed and unused here, so the left-out automation depends on the project
// alone.
std::vector<core::AutomationLeftOut> ReaperSourceAdapter::automation_left_out(const std::filesystem::path& project,
                                                                              const core::ReadOptions&) const {
    return read_reaper_automation_left_out(project);
}

core::Result<core::PluginSet> ReaperSourceAdapter::read_plugins(const std::filesystem::path& project,
                                                                const core::ReadOptions&) const {
    return read_reaper_plugins(project);
}

}  // namespace porterly::reaper
