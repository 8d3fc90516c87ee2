#include "formats/registry.h"

#include <memory>

#include "logic/writer/destination_adapter.h"
#include "reaper/destination_adapter.h"
#include "reaper/source_adapter.h"

namespace porterly::formats {

core::AdapterRegistry build_adapter_registry() {
    core::AdapterRegistry registry = core::new_adapter_registry(core::embedded_editions_document());
    // Formats in the order Logic Pro, Pro Tools, Live, REAPER, each reader before its writer; a
    // format joins here once its adapters exist, so the registry never offers one that pretends
    // to convert.
    core::register_destination_adapter(registry, std::make_unique<logic::LogicDestinationAdapter>());
    core::register_source_adapter(registry, std::make_unique<reaper::ReaperSourceAdapter>());
    core::register_destination_adapter(registry, std::make_unique<reaper::ReaperDestinationAdapter>());
    return registry;
}

}  // namespace porterly::formats
