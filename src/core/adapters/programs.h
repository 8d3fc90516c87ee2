#pragma once
// The four programs by format id: display names and project file extensions.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/capabilities.h"

namespace porterly::core {

// "Pro Tools", "Live", "Logic Pro", "REAPER"; any other id is returned as it is.
std::string program_display_name(std::string_view format_id);

// "logicx", "ptx", "als", "rpp"; no extension for another id.
std::vector<std::string> program_extensions(std::string_view format_id);

struct ProgramDescriptor {
    std::vector<std::string> editions;  // edition_names: the table's editions, then "unknown"
    std::string id;
    std::string name;
    std::vector<std::string> extensions;
    bool operator==(const ProgramDescriptor&) const = default;
};

ProgramDescriptor describe_program(std::span<const Edition> editions, std::string_view format_id);

}  // namespace porterly::core
