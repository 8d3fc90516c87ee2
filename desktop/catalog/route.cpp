/*
 * Writes routes and their formats as JSON, using fixed texts for the workflow and operation enums,
 * and walks a span of routes to find the next route that runs a given request. A route runs a
 * request only when all of these hold: its operation text equals the request kind; if the route
 * has a comp destination, the request's "destination" string equals that destination's text; and,
 * for the "convert" kind, the request's "from" and "to" texts equal the source and destination
 * format ids. The caller keeps the position between calls, so repeated calls visit every match in
 * order.
 */
#include "desktop/catalog/route.h"

#include "core/text/json.h"

namespace porterly::desktop {

// Each enumerator has its own text; a value outside the enumerators, such as one cast from an
// integer, falls through the switch and reads as "reviewed_copy".
std::string_view workflow_text(RouteWorkflow workflow) {
    switch (workflow) {
        case RouteWorkflow::reviewed_copy: return "reviewed_copy";
        case RouteWorkflow::return_edits: return "return_edits";
    }
    return "reviewed_copy";
}

// These texts are what runs_request compares with a request's "kind", so renaming one changes
// which requests a route answers.
std::string_view operation_text(RouteOperation operation) {
    switch (operation) {
        case RouteOperation::to_reaper: return "to_reaper";
        case RouteOperation::to_logic: return "to_logic";
        case RouteOperation::pro_tools_to_reaper: return "pro_tools_to_reaper";
        case RouteOperation::to_pro_tools: return "to_pro_tools";
        case RouteOperation::convert_comp: return "convert_comp";
        case RouteOperation::return_comp: return "return_comp";
        case RouteOperation::convert: return "convert";
    }
    return "convert";
}

core::Json write_format_json(const Format& format) {
    core::Json extensions = core::Json::array();
    // The extensions span holds string_views, so each is pushed into the JSON array as a separate
    // text element.
    for (auto extension : format.extensions) extensions.push_back(extension);
    core::Json json = core::Json::object();
    json["id"] = format.id;
    json["name"] = format.name;
    json["extensions"] = std::move(extensions);
    return json;
}

core::Json write_route_json(const Route& route) {
    core::Json json = core::Json::object();
    // A route without a comp destination writes an explicit JSON null rather than leaving the key
    // out.
    json["comp_destination"] =
        route.comp_destination ? core::Json(comp_destination_text(*route.comp_destination)) : core::Json(nullptr);
    json["comp_return"] = route.comp_return;
    json["id"] = route.id;
    json["source"] = write_format_json(route.source);
    json["destination"] = write_format_json(route.destination);
    json["workflow"] = workflow_text(route.workflow);
    json["operation"] = operation_text(route.operation);
    json["source_label"] = route.source_label;
    json["source_placeholder"] = route.source_placeholder;
    json["action_label"] = route.action_label;
    json["ready_advice"] = route.ready_advice;
    json["sound_instruction"] = route.sound_instruction;
    json["audio_instruction"] = route.audio_instruction;
    json["processing_limits"] = route.processing_limits;
    json["intake_limits"] = route.intake_limits;
    json["return_advice"] = route.return_advice;
    json["stale_advice"] = route.stale_advice;
    json["basic_note_edits"] = route.basic_note_edits;
    json["sound_capture"] = route.sound_capture;
    json["stale_audio_return"] = route.stale_audio_return;
    return json;
}

namespace {

// A missing member, or one that is not a text, reads as the empty text.
std::string_view member_text(const core::Json& object, std::string_view name) {
    // A request that is not an object, or lacks the member, yields empty text; runs_request then
    // compares that with the format ids.
    if (!object.is_object()) return {};
    auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return {};
    return found->get_ref<const std::string&>();
}

bool runs_request(const Route& route, const core::Json& request, std::string_view kind) {
    if (operation_text(route.operation) != kind) return false;
    // A route without a comp destination ignores the request's "destination" completely.
    if (route.comp_destination) {
        // The request's destination must be this very value; a missing one counts as null.
        const core::Json* destination = nullptr;
        if (request.is_object()) {
            auto found = request.find("destination");
            if (found != request.end()) destination = &*found;
        }
        // A destination that is absent, null, a number or any other non-text rejects the route.
        if (destination == nullptr || !destination->is_string() ||
            destination->get_ref<const std::string&>() != comp_destination_text(*route.comp_destination))
            return false;
    }
    // Only "convert" requests are matched on formats; every other kind is decided by operation and
    // destination alone.
    if (kind != "convert") return true;
    return route.source.id == member_text(request, "from") && route.destination.id == member_text(request, "to");
}

}  // namespace

const Route* next_route_for_request(std::span<const Route> routes, std::size_t& position,
                                    const core::Json& request, std::string_view kind) {
    while (position < routes.size()) {
        // The position advances before the test, so it ends one past the returned route: with
        // routes A, B, C where only B matches, position 0 returns B and leaves position at 2.
        const Route& route = routes[position++];
        if (runs_request(route, request, kind)) return &route;
    }
    // Once the span is exhausted, later calls return null at once without changing the position.
    return nullptr;
}

}  // namespace porterly::desktop
