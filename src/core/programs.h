#pragma once
// The four programs by format id: display names and project file extensions.

#include <string>
#include <string_view>
#include <vector>

namespace porterly::core {

// "Pro Tools", "Live", "Logic Pro", "REAPER"; any other id is returned as it is.
std::string program_display_name(std::string_view format_id);

// "logicx", "ptx", "als", "rpp"; no extension for another id.
std::vector<std::string> program_extensions(std::string_view format_id);

}  // namespace porterly::core
