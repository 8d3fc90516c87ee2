#include "formats/registry.h"

#include <memory>

#include "live/adapters/destination_adapter.h"
#include "live/adapters/source_adapter.h"
#include "logic/adapter/source_adapter.h"
#include "logic/writer/destination_adapter.h"
#include "pro_tools/source/source_adapter.h"
#include "pro_tools/midi/midi_reader.h"
#include "pro_tools/stems/destination_adapter.h"
#include "pro_tools/templates/embedded_templates.h"
#include "reaper/destination_adapter.h"
#include "reaper/source_adapter.h"

namespace porterly::formats {

core::AdapterRegistry build_adapter_registry() {
    core::AdapterRegistry registry = core::new_adapter_registry(core::embedded_editions_document());
    // Formats in the order Logic Pro, Pro Tools, Live, REAPER, each reader before its writer; a
    // format joins here once its adapters exist, so the registry never offers one that pretends
    // to convert.
    core::register_source_adapter(registry, std::make_unique<logic::LogicSourceAdapter>());
    core::register_destination_adapter(registry, std::make_unique<logic::LogicDestinationAdapter>());
    // A session without MIDI is read on the grid of the writer's own track template.
    core::register_source_adapter(registry, std::make_unique<pro_tools::ProToolsSourceAdapter>(
                                                pro_tools::read_pro_tools_template_grid(pro_tools::track_template_file())));
    core::register_destination_adapter(registry, std::make_unique<pro_tools::ProToolsDestinationAdapter>());
    core::register_source_adapter(registry, std::make_unique<live::LiveSourceAdapter>());
    core::register_destination_adapter(registry, std::make_unique<live::LiveDestinationAdapter>());
    core::register_source_adapter(registry, std::make_unique<reaper::ReaperSourceAdapter>());
    core::register_destination_adapter(registry, std::make_unique<reaper::ReaperDestinationAdapter>());
    return registry;
}

}  // namespace porterly::formats
