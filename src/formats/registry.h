#pragma once
// Fills the core's adapter registry with the formats that are built into the program.

#include "core/adapters/adapter_registry.h"

namespace porterly::formats {

// The built-in editions table and every format's reader and writer, registered in the order
// Logic Pro, Pro Tools, Live, REAPER (reader before writer). Never fails.
core::AdapterRegistry build_adapter_registry();

}  // namespace porterly::formats
