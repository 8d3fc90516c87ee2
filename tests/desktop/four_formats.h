#pragma once
// The catalog as it stands once all four formats can be read and written.

#include <array>
#include <string>
#include <vector>

#include "desktop/catalog/catalog.h"

namespace porterly::desktop {

inline std::vector<Route> four_format_catalog() {
    const std::array<std::string, 4> ids{"live", "logic", "pro_tools", "reaper"};
    return build_route_catalog_for(ids, ids);
}

}  // namespace porterly::desktop
