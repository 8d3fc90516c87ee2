/*
 * Checks write_route_json, which writes a Route as a JSON object of twenty members, and
 * next_route_for_request, which walks a route list from a cursor to each route able to run a
 * request. Routes come from four_format_catalog. Several checks pick routes by their index in it,
 * so reordering its first eight routes changes the expected values.
 */
#include "desktop/catalog/route.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "four_formats.h"

#include "core/text/json.h"
#include "desktop/catalog/catalog.h"

namespace porterly::desktop {
namespace {

using core::Json;

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    // Keys come out in the order the Json object keeps them, which is what the declaration-order
    // test compares.
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

const Route& route_named(const std::vector<Route>& routes, std::string_view id) {
    for (const Route& route : routes) {
        if (route.id == id) return route;
    }
    // ADD_FAILURE marks the test failed but lets it continue, so a reference is still returned.
    // This needs a non-empty list.
    ADD_FAILURE() << "no route " << id;
    return routes.front();
}

TEST(RouteJson, WritesAllTwentyMembersInDeclarationOrder) {
    auto routes = four_format_catalog();
    Json json = write_route_json(route_named(routes, "reaper-logic-return"));
    EXPECT_EQ(keys_of(json),
              (std::vector<std::string>{"comp_destination", "comp_return", "id", "source", "destination", "workflow",
                                        "operation", "source_label", "source_placeholder", "action_label",
                                        "ready_advice", "sound_instruction", "audio_instruction", "processing_limits",
                                        "intake_limits", "return_advice", "stale_advice", "basic_note_edits",
                                        "sound_capture", "stale_audio_return"}));
    // A route with no comp choice writes comp_destination as null and comp_return as false.
    EXPECT_TRUE(json["comp_destination"].is_null());
    EXPECT_EQ(json["comp_return"], false);
    EXPECT_EQ(json["id"], "reaper-logic-return");
    EXPECT_EQ(core::dump_json(json["source"]), R"({"id":"reaper","name":"REAPER","extensions":["rpp","RPP"]})");
    EXPECT_EQ(core::dump_json(json["destination"]), R"({"id":"logic","name":"Logic Pro","extensions":["logicx"]})");
    EXPECT_EQ(json["workflow"], "return_edits");
    EXPECT_EQ(json["operation"], "to_logic");
    EXPECT_EQ(json["source_label"], "Edited REAPER project");
    EXPECT_EQ(json["stale_audio_return"], true);
    // The dumped text is checked too, so the order holds in serialized output and not only in
    // items().
    EXPECT_TRUE(core::dump_json(json).starts_with(R"({"comp_destination":null,"comp_return":false,"id":)"));
    EXPECT_TRUE(core::dump_json(json).ends_with(R"("stale_audio_return":true})"));
}

TEST(RouteJson, WritesEachOperationAndCompChoiceByName) {
    auto routes = four_format_catalog();
    std::vector<std::string> operations;
    for (std::size_t i = 0; i < 8; ++i) operations.push_back(write_route_json(routes[i])["operation"]);
    EXPECT_EQ(operations, (std::vector<std::string>{"to_reaper", "to_logic", "convert", "pro_tools_to_reaper",
                                                    "to_pro_tools", "convert_comp", "convert_comp", "return_comp"}));
    EXPECT_EQ(write_route_json(routes[5])["comp_destination"], "logic_rendered_joins");
    EXPECT_EQ(write_route_json(routes[6])["comp_destination"], "live_rendered_audio");
    EXPECT_EQ(write_route_json(routes[7])["comp_return"], true);
    EXPECT_EQ(write_route_json(routes[0])["workflow"], "reviewed_copy");
}

std::vector<std::string> matches(std::span<const Route> routes, const Json& request) {
    // A missing or non-text kind becomes the empty string, which no route runs, as the {"kind":3}
    // case shows.
    std::string kind = request.contains("kind") && request["kind"].is_string() ? request["kind"].get<std::string>() : "";
    std::vector<std::string> ids;
    std::size_t position = 0;
    while (const Route* route = next_route_for_request(routes, position, request, kind)) ids.emplace_back(route->id);
    return ids;
}

TEST(RouteMatching, FindsTheRoutesThatRunARequest) {
    auto routes = four_format_catalog();
    using Ids = std::vector<std::string>;
    struct Case {
        const char* request;
        Ids expected;
    };
    // A convert request needs both from and to as text. A convert_comp request needs a known
    // destination name; null, missing or non-text values match nothing. No catalog route runs
    // inspect.
    const Case cases[] = {
        {R"({"kind":"convert","from":"logic","to":"reaper"})", Ids{"logic-reaper-keep-plugins"}},
        {R"({"kind":"convert","from":"reaper","to":"logic"})", Ids{"registry-reaper-logic"}},
        {R"({"kind":"convert","from":"logic"})", Ids{}},
        {R"({"kind":"convert","from":"logic","to":7})", Ids{}},
        {R"({"kind":"convert_comp","destination":"live_rendered_audio"})", Ids{"pro-tools-live-audio"}},
        {R"({"kind":"convert_comp","destination":"logic_rendered_joins"})", Ids{"pro-tools-logic-audio"}},
        {R"({"kind":"convert_comp","destination":null})", Ids{}},
        {R"({"kind":"convert_comp"})", Ids{}},
        {R"({"kind":"to_reaper","source":"/a/Song.logicx"})", Ids{"logic-reaper-edit"}},
        {R"({"kind":"return_comp"})", Ids{"logic-pro-tools-audio-return"}},
        {R"({"kind":"inspect","source":"/a/Song.rpp"})", Ids{}},
        {R"({"kind":3})", Ids{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(matches(routes, *core::parse_json(c.request)), c.expected);
    }
}

TEST(RouteMatching, WalksOnPastEachMatch) {
    // Two routes with the same operation and no comp destination both run any request of that kind.
    auto logic = *find_daw_descriptor("logic");
    auto live = *find_daw_descriptor("live");
    auto reaper = *find_daw_descriptor("reaper");
    std::vector<Route> routes{make_route("a", logic, reaper, false, RouteOperation::to_reaper),
                              make_route("b", live, logic, false, RouteOperation::convert),
                              make_route("c", live, reaper, false, RouteOperation::to_reaper)};
    Json request = *core::parse_json(R"({"kind":"to_reaper"})");
    std::size_t position = 0;
    // The result points into the given list, and position moves to just past the match, here 1.
    EXPECT_EQ(next_route_for_request(routes, position, request, "to_reaper"), &routes[0]);
    EXPECT_EQ(position, 1u);
    // Route b has another operation and is skipped.
    EXPECT_EQ(next_route_for_request(routes, position, request, "to_reaper"), &routes[2]);
    EXPECT_EQ(next_route_for_request(routes, position, request, "to_reaper"), nullptr);
    // Once the end is reached, further calls keep returning nullptr.
    EXPECT_EQ(next_route_for_request(routes, position, request, "to_reaper"), nullptr);
}

}  // namespace
}  // namespace porterly::desktop
