#pragma once
// The JSON value type by name only, for headers that pass values around without reading them.

#include <nlohmann/json_fwd.hpp>

namespace porterly::core {
using Json = nlohmann::ordered_json;
}  // namespace porterly::core
