#pragma once
// The catalog as the start page and `--catalog` show it (one group per source program), and
// the matching of chosen projects to the routes that can read them.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/json_fwd.h"
#include "desktop/jobs/advised_error.h"
#include "desktop/catalog/route.h"

namespace porterly::desktop {

struct CatalogDestination {
    std::string name;     // display name, e.g. "REAPER, keep plugins (one-way)"
    std::string program;  // the destination program's name
    bool original_folder_required = false;

    bool operator==(const CatalogDestination&) const = default;
};

struct CatalogGroup {
    std::string source;  // the source program's name
    std::vector<CatalogDestination> destinations;

    bool operator==(const CatalogGroup&) const = default;
};

struct CatalogView {
    std::string kind = "catalog";
    std::string summary;  // "1 DAW", "4 DAWs"
    bool has_returns = false;
    std::vector<CatalogGroup> groups;
};

// Builds the route catalog and summarises it; an empty catalog is a catalog-unavailable failure.
std::expected<CatalogView, HostFailure> build_catalog_view();
// The same over a given catalog.
std::expected<CatalogView, HostFailure> summarize_catalog(std::span<const Route> routes);

// Members in the order kind, summary, has_returns, groups; groups as source, destinations;
// destinations as name, program, original_folder_required.
core::Json write_catalog_view_json(const CatalogView& view);

// The source extensions of the route with this id, or of every route (each text once) without
// one; an unknown id gives the text the interface shows.
std::expected<std::vector<std::string>, std::string> route_project_extensions(std::optional<std::string_view> route_id);
// The same over a given catalog.
std::expected<std::vector<std::string>, std::string> route_project_extensions(std::span<const Route> routes,
                                                                              std::optional<std::string_view> route_id);
std::vector<std::string> list_or_empty(std::expected<std::vector<std::string>, std::string> extensions);

// True when the path's extension, ignoring ASCII case, is one some route reads.
bool has_project_extension(const std::filesystem::path& path);

// The next entry of the listing that is a project (hidden entries skipped), or none at the end.
// Call again on the same listing to find a second one.
std::optional<std::filesystem::path> find_project_in_folder(std::filesystem::directory_iterator& listing);

// The next route, from `position` on, whose source program reads the extension (ASCII case
// ignored); `position` moves past it. Null at the end.
const Route* find_route_for_extension(std::span<const Route> routes, std::size_t& position,
                                      std::string_view extension);

}  // namespace porterly::desktop
