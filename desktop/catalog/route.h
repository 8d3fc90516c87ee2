#pragma once
// One conversion the program offers: a source program, a destination program, the request kind
// that runs it and the texts the interface shows while the user prepares it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/text/json_fwd.h"
#include "desktop/records/request.h"

namespace porterly::desktop {

// A program as the interface shows it. Every text is static for the life of the process.
struct Format {
    std::string_view id;    // equal to the adapter registry's format id
    std::string_view name;  // display name
    std::span<const std::string_view> extensions;  // project file extensions, without the dot
};

enum class RouteWorkflow { reviewed_copy, return_edits };

// The request kind that runs a route (this order differs from the order of request kinds).
enum class RouteOperation { to_reaper, to_logic, pro_tools_to_reaper, to_pro_tools, convert_comp, return_comp, convert };

std::string_view workflow_text(RouteWorkflow workflow);
std::string_view operation_text(RouteOperation operation);

struct Route {
    std::optional<CompDestination> comp_destination;
    bool comp_return = false;
    std::string_view id;  // static: hand-written, or interned by the catalog
    Format source;
    Format destination;
    RouteWorkflow workflow = RouteWorkflow::reviewed_copy;
    RouteOperation operation = RouteOperation::convert;
    std::string source_label;
    std::string source_placeholder;
    std::string action_label;
    std::string ready_advice;
    std::string sound_instruction;
    std::string audio_instruction;
    std::string processing_limits;
    std::string intake_limits;
    std::string return_advice;
    std::string stale_advice;
    bool basic_note_edits = true;
    bool sound_capture = true;
    bool stale_audio_return = true;
};

// {"id", "name", "extensions"}.
core::Json write_format_json(const Format& format);
// All twenty members in declaration order; comp_destination is null when the route has none.
core::Json write_route_json(const Route& route);

// The next route, from `position` on, that runs the given request (its JSON value and its "kind"
// text); `position` moves past the answer, so repeated calls walk every match. Null at the end.
const Route* next_route_for_request(std::span<const Route> routes, std::size_t& position,
                                    const core::Json& request, std::string_view kind);

}  // namespace porterly::desktop
