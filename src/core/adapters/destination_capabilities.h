#pragma once
// What a destination writer carries: the answers of its adapter that take no argument, asked once
// and kept as data, so a report states each element from one place. Questions about one thing
// (this plug-in, this lane target, the audio note for a number of clips) stay with the adapter.

#include <optional>

#include "core/adapters/adapters.h"

namespace porterly::core {

struct DestinationCapabilities {
    bool audio = false;
    bool split_stereo = false;  // a clip's separate right side file
    bool timing = false;        // tempo changes, time signatures, markers and mixer states
    bool automation = false;
    bool plugins = false;
    bool plugin_settings = false;  // of the plug-ins it places
    std::optional<DestinationNote> fades_note;
    std::optional<DestinationNote> volume_note;
    bool operator==(const DestinationCapabilities&) const = default;
};

DestinationCapabilities capabilities_of(const DestinationAdapter& destination);

}  // namespace porterly::core
