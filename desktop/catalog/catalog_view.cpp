/*
 * Turns the route catalog into what the interface shows and uses to recognise project files.
 * summarize_catalog groups routes by source program name, labels each destination and counts the
 * distinct programs, and write_catalog_view_json serialises that view. The extension helpers
 * collect source-format extensions from routes and match file names against them ignoring ASCII
 * case. find_project_in_folder and find_route_for_extension advance caller-owned positions so a
 * search can resume. Functions without a route span build a fresh catalog on each call.
 */
#include "desktop/catalog/catalog_view.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "core/text/json.h"
#include "desktop/catalog/catalog.h"

namespace porterly::desktop {

namespace {

constexpr std::string_view unknown_route_text =
    "Project route unavailable. Quit and reopen Porterly and choose an available destination.";

HostFailure empty_catalog_failure() {
    return HostFailure{
        "conversion catalog",
        advised_error(ErrorCategory::catalog_unavailable,
                      "Porterly found no conversions it can run, so nothing can be converted yet.",
                      "Your projects and any output folders are untouched.",
                      "Quit and reopen Porterly; if it happens again, reinstall the app."),
        std::nullopt,
        "load catalog",
    };
}

// A sibling is another route with the same source and destination format ids, as logic-reaper-edit
// and logic-reaper-keep-plugins are to each other.
bool has_sibling(std::span<const Route> routes, const Route& route) {
    return std::ranges::any_of(routes, [&](const Route& other) {
        return other.id != route.id && other.source.id == route.source.id &&
               other.destination.id == route.destination.id;
    });
}

// The edit route names its return ability only when it has a sibling, and the keep-plugins route
// is always marked one-way. A return route gets "(return edits)" only when it has a sibling, and
// every other case is the bare destination name.
std::string display_name(const Route& route, bool sibling, bool returns) {
    std::string name(route.destination.name);
    if (route.id == "logic-reaper-edit") return sibling ? name + ", for editing (edits can return)" : name;
    if (route.id == "logic-reaper-keep-plugins") return name + ", keep plugins (one-way)";
    return sibling && returns ? name + " (return edits)" : name;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only A–Z are folded; every other byte, including non-ASCII ones, must match exactly.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The text after the last '.' of the last component; none without a dot or with only a leading one.
std::optional<std::string_view> path_extension(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // ".." and names such as ".hidden" have no extension, while "song.RPP/" gives "RPP" after the
    // trailing slash is dropped.
    if (name.empty() || name == "..") return std::nullopt;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace

std::expected<CatalogView, HostFailure> build_catalog_view() {
    std::vector<Route> routes = build_route_catalog();
    return summarize_catalog(routes);
}

std::expected<CatalogView, HostFailure> summarize_catalog(std::span<const Route> routes) {
    // An empty catalog is reported as a failure rather than as an empty view.
    if (routes.empty()) return std::unexpected(empty_catalog_failure());

    CatalogView view;
    // Each program name is counted once across sources and destinations, so routes a to b and b to
    // a give "2 DAWs".
    std::set<std::string_view> program_names;
    for (const Route& route : routes) {
        program_names.insert(route.source.name);
        program_names.insert(route.destination.name);
        bool returns = route.workflow == RouteWorkflow::return_edits;
        view.has_returns = view.has_returns || returns;
        // The third field, serialised as original_folder_required, is true exactly for return
        // routes.
        CatalogDestination destination{display_name(route, has_sibling(routes, route), returns),
                                       std::string(route.destination.name), returns};
        // Groups appear in the order their source first occurs, and destinations keep route order
        // within each group.
        auto group = std::ranges::find(view.groups, route.source.name, &CatalogGroup::source);
        if (group == view.groups.end()) {
            view.groups.push_back(CatalogGroup{std::string(route.source.name), {std::move(destination)}});
        } else {
            group->destinations.push_back(std::move(destination));
        }
    }
    view.summary = program_names.size() == 1 ? "1 DAW" : std::to_string(program_names.size()) + " DAWs";
    return view;
}

core::Json write_catalog_view_json(const CatalogView& view) {
    core::Json groups = core::Json::array();
    for (const CatalogGroup& group : view.groups) {
        core::Json destinations = core::Json::array();
        for (const CatalogDestination& destination : group.destinations) {
            core::Json entry = core::Json::object();
            entry["name"] = destination.name;
            entry["program"] = destination.program;
            entry["original_folder_required"] = destination.original_folder_required;
            destinations.push_back(std::move(entry));
        }
        core::Json entry = core::Json::object();
        entry["source"] = group.source;
        entry["destinations"] = std::move(destinations);
        groups.push_back(std::move(entry));
    }
    core::Json json = core::Json::object();
    json["kind"] = view.kind;
    json["summary"] = view.summary;
    json["has_returns"] = view.has_returns;
    json["groups"] = std::move(groups);
    return json;
}

std::expected<std::vector<std::string>, std::string> route_project_extensions(std::optional<std::string_view> route_id) {
    std::vector<Route> routes = build_route_catalog();
    return route_project_extensions(routes, route_id);
}

std::expected<std::vector<std::string>, std::string> route_project_extensions(std::span<const Route> routes,
                                                                              std::optional<std::string_view> route_id) {
    std::vector<std::string> extensions;
    // With an id, the result is exactly that route's source extensions in listed order, or the
    // unknown-route text if no route has that id.
    if (route_id) {
        auto route = std::ranges::find(routes, *route_id, &Route::id);
        if (route == routes.end()) return std::unexpected(std::string(unknown_route_text));
        for (auto extension : route->source.extensions) extensions.emplace_back(extension);
        return extensions;
    }
    // Without an id, the result is the union over all routes in first-seen order, de-duplicated by
    // exact text, so "rpp" and "RPP" are both kept.
    for (const Route& route : routes) {
        for (auto extension : route.source.extensions) {
            if (std::ranges::find(extensions, extension) == extensions.end()) extensions.emplace_back(extension);
        }
    }
    return extensions;
}

// The error text is dropped, so an unknown route id looks the same as a route with no extensions.
std::vector<std::string> list_or_empty(std::expected<std::vector<std::string>, std::string> extensions) {
    return extensions ? std::move(*extensions) : std::vector<std::string>{};
}

bool has_project_extension(const std::filesystem::path& path) {
    auto extension = path_extension(path.native());
    // Known extensions are ASCII, so an extension that is not valid text never equals one.
    if (!extension) return false;
    auto known = list_or_empty(route_project_extensions(std::nullopt));
    return std::ranges::any_of(known, [&](const std::string& text) { return equal_ignoring_ascii_case(text, *extension); });
}

std::optional<std::filesystem::path> find_project_in_folder(std::filesystem::directory_iterator& listing) {
    const std::filesystem::directory_iterator end;
    while (listing != end) {
        std::filesystem::path candidate = listing->path();
        std::error_code error;
        // The iterator advances before the entry is examined, so once a project is returned the
        // caller's listing already points past it and the next call continues from there.
        listing.increment(error);
        // A listing that cannot go on ends the search; the entry in hand is still looked at.
        if (error) listing = end;
        std::string name = candidate.filename().native();
        // Entries whose names start with a dot are skipped.
        if (name.empty() || name.front() == '.') continue;
        if (has_project_extension(candidate)) return candidate;
    }
    return std::nullopt;
}

// position is both read and written: the scan starts there and ends one past the returned route,
// or at routes.size() when nothing matches. Repeated calls therefore yield each matching route in
// turn.
const Route* find_route_for_extension(std::span<const Route> routes, std::size_t& position,
                                      std::string_view extension) {
    while (position < routes.size()) {
        const Route& route = routes[position++];
        if (std::ranges::any_of(route.source.extensions,
                                [&](std::string_view known) { return equal_ignoring_ascii_case(known, extension); }))
            return &route;
    }
    return nullptr;
}

}  // namespace porterly::desktop
