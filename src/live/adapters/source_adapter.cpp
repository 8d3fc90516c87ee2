/*
 * Connects the Live reader to the core's source interface: the session read goes to read_live_set
 * and the timing read to read_live_timing, each given the same project path.
 */
#include "live/adapters/source_adapter.h"

#include "live/reading/set_reader.h"
#include "live/timing/timing_reader.h"

namespace porterly::live {

std::string_view LiveSourceAdapter::format_id() const { return core::live_format_id; }

core::Result<core::SessionModel> LiveSourceAdapter::read_session(const std::filesystem::path& project) const {
    return read_live_set(project);
}

core::Result<core::TimingSet> LiveSourceAdapter::read_timing(const std::filesystem::path& project) const {
    return read_live_timing(project);
}

core::CarriedFeatures LiveSourceAdapter::carried_features() const {
    using core::Element;
    // Automation and plug-ins are absent from this list, so the core does not expect them from a
    // Live set.
    return {Element::tracks,    Element::midi_notes, Element::audio_regions, Element::tempo_map,   Element::meter_map,
            Element::markers,   Element::volume,     Element::pan,           Element::track_states};
}

}  // namespace porterly::live
