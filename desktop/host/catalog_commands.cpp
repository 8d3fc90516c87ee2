// The conversions on offer, for the conversion form.

#include "desktop/catalog/catalog.h"
#include "desktop/catalog/catalog_view.h"
#include "desktop/diagnostics/advised_recording.h"
#include "desktop/host/command_groups.h"
#include "desktop/catalog/route.h"

namespace porterly::desktop {

// Replies with one written record per route, in catalog order; an empty catalog gives an empty
// array.
void available_routes_command(HostContext&, const CommandCall& call) {
    core::Json routes = core::Json::array();
    for (const Route& route : build_route_catalog()) routes.push_back(write_route_json(route));
    call.reply(std::move(routes));
}

void catalog_view_command(HostContext& host, const CommandCall& call) {
    auto view = build_catalog_view();
    // A failed build is recorded in the host diagnostics first, and the recorded error,
    // serialized, is the rejection.
    if (!view) return call.reject(serialize_advised_error(record_advised_error(host.diagnostics, view.error())));
    call.reply(write_catalog_view_json(*view));
}

}  // namespace porterly::desktop
