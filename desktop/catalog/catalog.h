#pragma once
// The catalog of conversions on offer: eight hand-written routes with their own texts, then one
// generated route for every other pair of programs that can be read and written. It is built
// afresh on every call; the only shared state is the interned ids of the generated routes.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/catalog/route.h"

namespace porterly::desktop {

// The program with this id ("logic", "reaper", "pro_tools", "live"), or none. Extensions and
// display names are not ids.
std::optional<Format> find_daw_descriptor(std::string_view id);

// A route with the texts every route starts from; `returns` makes it a return-edits route.
// `id` must live as long as the process: a literal, or a text from route_id_registry.
Route make_route(std::string_view id, const Format& source, const Format& destination, bool returns,
                 RouteOperation operation);

// The whole catalog: the hand-written routes, then one generated route for each pair of
// programs the adapter registry reads and writes that no hand-written forward route covers.
std::vector<Route> build_route_catalog();

// The same, with the generated part taken from the given source and destination format ids
// (each in the registry's key order).
std::vector<Route> build_route_catalog_for(std::span<const std::string> source_ids,
                                           std::span<const std::string> destination_ids);

// The process-wide copy of a generated route id: the same text always gives the same storage.
std::string_view route_id_registry(std::string_view id);

}  // namespace porterly::desktop
