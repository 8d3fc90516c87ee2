#include "core/adapters/destination_capabilities.h"

namespace porterly::core {

// Asks the adapter each question that takes no argument, one time, and copies the answers into a
// plain value. The report can then read them without calling back into the adapter.
DestinationCapabilities capabilities_of(const DestinationAdapter& destination) {
    return DestinationCapabilities{
        .audio = destination.carries_audio(),
        .split_stereo = destination.carries_split_stereo(),
        .timing = destination.carries_timing(),
        .automation = destination.carries_automation(),
        .plugins = destination.carries_plugins(),
        .plugin_settings = destination.keeps_plugin_settings(),
        .fades_note = destination.fades_note(),
        .volume_note = destination.volume_note(),
    };
}

}  // namespace porterly::core
