/*
 * Maps the four known format ids to display names and project file extensions. describe_program
 * gathers these with the id's edition names from edition_names into one descriptor.
 */
#include "core/adapters/programs.h"

namespace porterly::core {

// An unknown id is returned as it came, so a caller always has some name to show.
std::string program_display_name(std::string_view format_id) {
    if (format_id == "pro_tools") return "Pro Tools";
    if (format_id == "live") return "Live";
    if (format_id == "logic") return "Logic Pro";
    if (format_id == "reaper") return "REAPER";
    return std::string(format_id);
}

std::vector<std::string> program_extensions(std::string_view format_id) {
    if (format_id == "logic") return {"logicx"};
    if (format_id == "pro_tools") return {"ptx"};
    if (format_id == "live") return {"als"};
    if (format_id == "reaper") return {"rpp"};
    return {};
}

// Because edition_names always appends "unknown", a descriptor's editions list always has at least
// that entry, even for an id with no rows.
ProgramDescriptor describe_program(std::span<const Edition> editions, std::string_view format_id) {
    return ProgramDescriptor{edition_names(editions, format_id), std::string(format_id), program_display_name(format_id),
                             program_extensions(format_id)};
}

}  // namespace porterly::core
