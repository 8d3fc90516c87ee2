#include "formats/registry.h"

namespace porterly::formats {

core::AdapterRegistry build_adapter_registry() {
    core::AdapterRegistry registry = core::new_adapter_registry(core::embedded_editions_document());
    // Each format adds its reader and writer here as it arrives, e.g.
    // core::register_source_adapter(registry, std::make_unique<logic::LogicSourceAdapter>());
    // Until then the registry offers no format rather than one that pretends to convert.
    return registry;
}

}  // namespace porterly::formats
