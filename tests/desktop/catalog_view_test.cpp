/*
 * Checks the catalog view and the project extension helpers. summarize_catalog groups a route list
 * by source program into destinations, each with a display name, a program and a flag for needing
 * the original folder. It counts distinct programs for the summary and fails with
 * catalog_unavailable advice on an empty list, and write_catalog_view_json turns the view into
 * JSON. The other helpers list extensions per route, test a path's last extension, step through a
 * folder listing for projects, and step through the routes that read a given extension.
 */
#include "desktop/catalog/catalog_view.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "four_formats.h"

#include "core/text/json.h"
#include "desktop/catalog/catalog.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

// Dereferences the lookup without checking it, so only known program ids may be passed.
Format format(std::string_view id) { return *find_daw_descriptor(id); }

// Builds a one-way convert route, while back builds a return route with the to_logic operation.
Route forward(std::string_view id, std::string_view from, std::string_view to) {
    return make_route(id, format(from), format(to), false, RouteOperation::convert);
}
Route back(std::string_view id, std::string_view from, std::string_view to) {
    return make_route(id, format(from), format(to), true, RouteOperation::to_logic);
}

TEST(CatalogView, SummarisesTheCatalogBySourceProgram) {
    auto view = summarize_catalog(four_format_catalog());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->kind, "catalog");
    // The summary counts distinct programs across all sources and destinations, four here.
    EXPECT_EQ(view->summary, "4 DAWs");
    EXPECT_TRUE(view->has_returns);
    using D = CatalogDestination;
    // Groups follow the order in which sources first appear in the catalog, and destinations
    // follow route order within each group. A return route is labelled "(return edits)" when a
    // one-way route to the same program also exists, and return routes are the entries that need
    // the original folder.
    std::vector<CatalogGroup> expected{
        {"Logic Pro",
         {D{"REAPER, for editing (edits can return)", "REAPER", false}, D{"REAPER, keep plugins (one-way)", "REAPER", false},
          D{"Pro Tools (return edits)", "Pro Tools", true}, D{"Ableton Live", "Ableton Live", false},
          D{"Pro Tools", "Pro Tools", false}}},
        {"REAPER",
         {D{"Logic Pro (return edits)", "Logic Pro", true}, D{"Pro Tools (return edits)", "Pro Tools", true},
          D{"Ableton Live", "Ableton Live", false}, D{"Logic Pro", "Logic Pro", false},
          D{"Pro Tools", "Pro Tools", false}}},
        {"Pro Tools",
         {D{"REAPER", "REAPER", false}, D{"Logic Pro", "Logic Pro", false}, D{"Ableton Live", "Ableton Live", false}}},
        {"Ableton Live",
         {D{"Logic Pro", "Logic Pro", false}, D{"Pro Tools", "Pro Tools", false}, D{"REAPER", "REAPER", false}}},
    };
    EXPECT_EQ(view->groups, expected);
}

TEST(CatalogView, NamesTheTwoLogicToReaperRoutesApart) {
    std::vector<Route> both{forward("logic-reaper-edit", "logic", "reaper"),
                            forward("logic-reaper-keep-plugins", "logic", "reaper")};
    // With both Logic to REAPER routes present, each gets its own name.
    auto view = summarize_catalog(both);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->summary, "2 DAWs");
    EXPECT_FALSE(view->has_returns);
    ASSERT_EQ(view->groups.size(), 1u);
    EXPECT_EQ(view->groups[0].destinations,
              (std::vector<CatalogDestination>{{"REAPER, for editing (edits can return)", "REAPER", false},
                                               {"REAPER, keep plugins (one-way)", "REAPER", false}}));

    // Alone, the editing route is the plain destination.
    std::vector<Route> edit_only{forward("logic-reaper-edit", "logic", "reaper"), forward("x", "live", "logic")};
    // The route from live only adds a second group, and groups[0] stays the Logic Pro group
    // because its route comes first.
    EXPECT_EQ(summarize_catalog(edit_only)->groups[0].destinations[0].name, "REAPER");
}

TEST(CatalogView, ReturnRouteWithoutSiblingKeepsThePlainNameButNeedsTheOriginalFolder) {
    std::vector<Route> routes{back("reaper-logic-return", "reaper", "logic")};
    auto view = summarize_catalog(routes);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->has_returns);
    // Even with its plain name, the entry still needs the original folder and sets has_returns.
    EXPECT_EQ(view->groups[0].destinations[0], (CatalogDestination{"Logic Pro", "Logic Pro", true}));

    std::vector<Route> one_program{forward("same", "live", "live")};
    // A route from a program to itself counts that program once, and the summary uses the singular
    // "DAW".
    EXPECT_EQ(summarize_catalog(one_program)->summary, "1 DAW");
}

TEST(CatalogView, EmptyCatalogIsACatalogUnavailableFailure) {
    // An empty list gives an error instead of an empty view.
    auto view = summarize_catalog({});
    ASSERT_FALSE(view);
    const HostFailure& failure = view.error();
    EXPECT_EQ(failure.operation, "load catalog");
    EXPECT_EQ(failure.item, "conversion catalog");
    // The failure has no detail; all of its text comes from the category advice.
    EXPECT_FALSE(failure.detail);
    EXPECT_EQ(failure.advice.category, ErrorCategory::catalog_unavailable);
    EXPECT_EQ(advice_one_line(failure.advice),
              "Porterly found no conversions it can run, so nothing can be converted yet. Your projects and any "
              "output folders are untouched. Quit and reopen Porterly; if it happens again, reinstall the app.");
}

TEST(CatalogView, JsonListsMembersInTheirFixedOrder) {
    std::vector<Route> routes{back("reaper-logic-return", "reaper", "logic")};
    // Members appear in a fixed order: kind, summary, has_returns, then groups. The single route
    // covers two programs, hence "2 DAWs".
    EXPECT_EQ(core::dump_json(write_catalog_view_json(*summarize_catalog(routes))),
              R"({"kind":"catalog","summary":"2 DAWs","has_returns":true,"groups":[{"source":"REAPER",)"
              R"("destinations":[{"name":"Logic Pro","program":"Logic Pro","original_folder_required":true}]}]})");
}

TEST(CatalogView, TheProgramsCatalogHasRoutesForAllFourPrograms) {
    // build_catalog_view runs on the programs catalog, so its first group is Logic Pro, the source
    // of the first hand-written route.
    auto view = build_catalog_view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->summary, "4 DAWs");
    EXPECT_TRUE(view->has_returns);
    EXPECT_EQ(view->groups[0].source, "Logic Pro");
}

TEST(ProjectRoutes, ExtensionsOfOneRouteOrOfAllRoutes) {
    // A single route gives the extensions of its source program.
    EXPECT_EQ(list_or_empty(route_project_extensions("reaper-logic-return")), (std::vector<std::string>{"rpp", "RPP"}));
    EXPECT_EQ(list_or_empty(route_project_extensions("pro-tools-live-audio")), (std::vector<std::string>{"ptx", "PTX"}));
    // Each text once, in catalog order; texts that differ in case are both kept.
    EXPECT_EQ(list_or_empty(route_project_extensions(four_format_catalog(), std::nullopt)),
              (std::vector<std::string>{"logicx", "rpp", "RPP", "ptx", "PTX", "als"}));
    // With no route id, the extensions of every route are given; only the first five are checked
    // here.
    auto all = list_or_empty(route_project_extensions(std::nullopt));
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 5),
              (std::vector<std::string>{"logicx", "rpp", "RPP", "ptx", "PTX"}));

    auto unknown = route_project_extensions("logic-cubase");
    ASSERT_FALSE(unknown);
    // An unknown route id gives an error text, which list_or_empty turns into an empty list.
    EXPECT_EQ(unknown.error(), "Project route unavailable. Quit and reopen Porterly and choose an available destination.");
    EXPECT_TRUE(list_or_empty(unknown).empty());
}

TEST(ProjectRoutes, ProjectTestLooksAtTheLastExtensionIgnoringAsciiCase) {
    struct Case {
        std::string path;
        bool project;
    };
    // Only the part after the last dot of the final name counts, with ASCII case ignored and a
    // trailing slash dropped. ".rpp" alone has no extension, while "..rpp" does. A non-ASCII byte
    // is accepted in the stem but not in the extension.
    const Case cases[] = {
        {"Song.RPP", true},           {"/a/b/Song.rpp", true},    {"/a/Song.logicx/", true},
        {"Mix.Ptx", true},            {"a.b.ptx", true},          {"..rpp", true},
        {"So\xff.rpp", true},         {".rpp", false},            {"Song", false},
        {"Song.", false},             {"Song.wav", false},        {"Song.rpp.bak", false},
        {"/a.rpp/Song", false},       {"Song.\xff", false},       {"Song.rp", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(has_project_extension(c.path), c.project) << c.path;
}

TEST(ProjectRoutes, FolderSearchSkipsHiddenEntriesAndContinuesOnTheSameListing) {
    testing::TempDir dir;
    testing::write_file(dir / ".Song.rpp", "x");
    testing::write_file(dir / "Song.rpp", "x");
    testing::write_file(dir / "notes.txt", "x");
    testing::write_file(dir / "Other.PTX", "x");
    std::filesystem::create_directory(dir / "Bundle.logicx");

    // One listing is shared across calls, so each call continues where the last one stopped and
    // each project is found once.
    std::filesystem::directory_iterator listing(dir.path());
    std::set<std::string> found;
    while (auto project = find_project_in_folder(listing)) found.insert(project->filename().string());
    EXPECT_EQ(found, (std::set<std::string>{"Song.rpp", "Other.PTX", "Bundle.logicx"}));
    // Once the listing is used up, further calls find nothing.
    EXPECT_FALSE(find_project_in_folder(listing));

    testing::TempDir empty;
    std::filesystem::directory_iterator nothing(empty.path());
    // An empty folder finds nothing on the first call.
    EXPECT_FALSE(find_project_in_folder(nothing));
}

TEST(ProjectRoutes, RoutesForAnExtensionAreThoseWhoseSourceReadsIt) {
    auto routes = four_format_catalog();
    // Each call advances position, so the loop collects every matching route in catalog order
    // until none is left.
    auto ids_for = [&](std::string_view extension) {
        std::vector<std::string> ids;
        std::size_t position = 0;
        while (const Route* route = find_route_for_extension(routes, position, extension)) ids.emplace_back(route->id);
        return ids;
    };
    std::vector<std::string> reaper{"reaper-logic-return", "reaper-pro-tools-return", "registry-reaper-live",
                                    "registry-reaper-logic", "registry-reaper-pro_tools"};
    EXPECT_EQ(ids_for("rpp"), reaper);
    // Matching ignores case, while a shorter, longer or empty extension matches no route.
    EXPECT_EQ(ids_for("Rpp"), reaper);
    // Five routes read Logic projects: three hand-written ones and two generated ones.
    EXPECT_EQ(ids_for("LOGICX").size(), 5u);
    EXPECT_TRUE(ids_for("rp").empty());
    EXPECT_TRUE(ids_for("rppx").empty());
    EXPECT_TRUE(ids_for("").empty());
}

}  // namespace
}  // namespace porterly::desktop
