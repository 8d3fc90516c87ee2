/*
 * Tests the text and rows shown for saved jobs. job_title and job_name derive display text from
 * raw request JSON, using a route catalog for titles. build_history_row combines a request, an
 * optional reply, an id and a can_return flag into a row object with fixed keys, or returns
 * nothing for a finished review. build_history_entries applies this across JobSummary records in
 * order.
 */
#include "desktop/views/job_views.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "four_formats.h"

#include "core/text/json.h"
#include "desktop/catalog/catalog.h"

namespace porterly::desktop {
namespace {

using core::Json;

// A parse failure is recorded as a test failure but still returns a null Json, so the remaining
// cases keep running.
Json json(std::string_view text) {
    auto parsed = core::parse_json(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Json();
}

TEST(JobTitle, NamesTheJobByItsKindOrItsOneRoute) {
    auto routes = four_format_catalog();
    struct Case {
        const char* request;
        const char* title;
    };
    // Convert is titled from its from/to pair, and from equal to to falls back to "Conversion".
    // Kinds such as to_reaper are titled by the one catalog route with that operation. Unknown or
    // missing kinds also give "Conversion".
    const Case cases[] = {
        {R"({"kind":"inspect","source":"/a/Song.rpp"})", "Review"},
        {R"({"kind":"recover"})", "Recovery"},
        {R"({"kind":"recover_saved"})", "Recovery"},
        {R"({"kind":"convert","from":"logic","to":"reaper"})", "Logic Pro → REAPER"},
        {R"({"kind":"convert","from":"live","to":"pro_tools"})", "Ableton Live → Pro Tools"},
        {R"({"kind":"convert","from":"logic","to":"logic"})", "Conversion"},
        {R"({"kind":"to_reaper"})", "Logic Pro → REAPER"},
        {R"({"kind":"convert_comp","destination":"live_rendered_audio"})", "Pro Tools → Ableton Live"},
        {R"({"kind":"to_logic"})", "REAPER → Logic Pro"},
        {R"({"kind":"unheard_of"})", "Conversion"},
        {R"({})", "Conversion"},
    };
    for (const Case& c : cases) EXPECT_EQ(job_title(json(c.request), routes), c.title) << c.request;

    // A request that two routes run cannot say which it was.
    std::vector<Route> twice{make_route("a", *find_daw_descriptor("logic"), *find_daw_descriptor("reaper"), false,
                                        RouteOperation::to_reaper),
                             make_route("b", *find_daw_descriptor("live"), *find_daw_descriptor("reaper"), false,
                                        RouteOperation::to_reaper)};
    // Two routes share the to_reaper operation, so the title cannot name one and falls back.
    EXPECT_EQ(job_title(json(R"({"kind":"to_reaper"})"), twice), "Conversion");
}

TEST(JobTitle, JobNameIsTheLastPathPieceWithoutAShortExtension) {
    struct Case {
        const char* request;
        const char* name;
    };
    // A trailing slash and Windows separators are handled. "take2" is removed while the
    // nine-letter "abcdefghi" stays, and only the last dot counts. A source that is only an
    // extension gives "", while "/" falls through to "edited". A non-string source falls through
    // to "output", whose names keep their extension.
    const Case cases[] = {
        {R"({"source":"/Users/a/Song.logicx"})", "Song"},
        {R"({"source":"/a/Song.logicx/"})", "Song"},
        {R"({"source":"C:\\Music\\Song.rpp"})", "Song"},
        {R"({"source":"Mix.take2"})", "Mix"},
        {R"({"source":"Take.final-mix"})", "Take.final-mix"},
        {R"({"source":"Long.abcdefghi"})", "Long.abcdefghi"},
        {R"({"source":"Dots.a.b"})", "Dots.a"},
        {R"({"source":"/a/.rpp","edited":"/b/Edited.rpp"})", ""},
        {R"({"source":"/","edited":"/b/Edited.rpp"})", "Edited"},
        {R"({"source":7,"output":"/out/Song copy.v2"})", "Song copy.v2"},
        {R"({"output":"/out/Song.logicx"})", "Song.logicx"},
        {R"({"kind":"recover"})", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(job_name(json(c.request)), c.name) << c.request;
}

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    // The keys are collected in the object's own iteration order, so comparing against a list pins
    // that order.
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

std::vector<std::string> action_names(const Json& row) {
    std::vector<std::string> names;
    for (const Json& action : row["actions"]) names.push_back(action["name"]);
    return names;
}

TEST(HistoryRow, FinishedReviewsAreNotListedButOtherReviewsAre) {
    auto routes = four_format_catalog();
    Json review = json(R"({"kind":"inspect","source":"/a/Song.logicx"})");
    // An inventory reply means the review finished, so no row is built.
    EXPECT_FALSE(build_history_row(review, json(R"({"kind":"inventory"})"), "1", false, routes));

    auto failed = build_history_row(review, json(R"({"kind":"failed","issue":{}})"), "2", false, routes);
    ASSERT_TRUE(failed);
    EXPECT_EQ((*failed)["title"], "Review · Song");
    EXPECT_EQ((*failed)["status"], "Did not finish");
    EXPECT_EQ(action_names(*failed), (std::vector<std::string>{"show-details"}));
    EXPECT_EQ((*failed)["actions"][0]["label"], "Show details");
    EXPECT_EQ((*failed)["attention"], true);
    EXPECT_EQ((*failed)["view"]["kind"], "failure");

    // A review with no reply yet is still listed.
    EXPECT_TRUE(build_history_row(review, std::nullopt, "3", false, routes));
}

TEST(HistoryRow, JobWithoutReplyAsksForARecoveryCheck) {
    auto routes = four_format_catalog();
    auto row = build_history_row(json(R"({"kind":"convert","from":"logic","to":"reaper","output":"/o/Out"})"),
                                 std::nullopt, "1700000000000000000", false, routes);
    ASSERT_TRUE(row);
    // The whole row is compared as text, which pins every key, value and the order the dump writes
    // them in.
    EXPECT_EQ(core::dump_json(*row),
              R"({"actions":[{"label":"Check status","name":"check-status"}],"attention":true,"can_return":false,)"
              R"("id":"1700000000000000000","state":"unfinished","status":"Check recovery",)"
              R"("title":"Logic Pro → REAPER · Out","view":null})");
}

TEST(HistoryRow, StatusActionsAndViewFollowTheReplyKind) {
    auto routes = four_format_catalog();
    Json handoff = json(R"({"kind":"to_reaper","source":"/a/Song.logicx","output":"/o/Song REAPER"})");
    Json converted = json(R"({"kind":"converted","result":"/o/Song REAPER/session.rpp","report":"{}"})");

    // Passing can_return as true adds a "return-edits" action after "show-result".
    auto returnable = *build_history_row(handoff, converted, "5", true, routes);
    EXPECT_EQ(returnable["status"], "Ready");
    EXPECT_EQ(returnable["state"], "converted");
    EXPECT_EQ(returnable["attention"], false);
    EXPECT_EQ(returnable["can_return"], true);
    EXPECT_EQ(action_names(returnable), (std::vector<std::string>{"show-result", "return-edits"}));
    EXPECT_EQ(returnable["actions"][1]["label"], "Return edits");
    EXPECT_EQ(returnable["view"], build_result_view(converted));
    EXPECT_EQ(returnable["title"], "Logic Pro → REAPER · Song");

    auto recovered = *build_history_row(json(R"({"kind":"recover_saved","job":"/j/1"})"),
                                        json(R"({"kind":"recovered","output":"/o/x","detail":"Done."})"), "6", false,
                                        routes);
    EXPECT_EQ(recovered["status"], "Checked");
    EXPECT_EQ(recovered["title"], "Recovery");
    EXPECT_EQ(action_names(recovered), (std::vector<std::string>{"show-result"}));
    EXPECT_EQ(recovered["view"]["headline"], "Recovery checked");

    auto reviewed = *build_history_row(handoff, json(R"({"kind":"inventory"})"), "7", false, routes);
    EXPECT_EQ(reviewed["status"], "Reviewed");
    EXPECT_TRUE(reviewed["actions"].empty());
    EXPECT_TRUE(reviewed["view"].is_null());

    // An unknown reply kind is carried through as the state, with a neutral status, no attention
    // flag and no view.
    auto strange = *build_history_row(handoff, json(R"({"kind":"teleported"})"), "8", false, routes);
    EXPECT_EQ(strange["status"], "Check result");
    EXPECT_EQ(strange["state"], "teleported");
    EXPECT_EQ(strange["attention"], false);
    EXPECT_TRUE(strange["view"].is_null());

    EXPECT_EQ(keys_of(returnable), (std::vector<std::string>{"actions", "attention", "can_return", "id", "state",
                                                             "status", "title", "view"}));
}

TEST(HistoryRow, UnreadableRequestIsTitledAsSuch) {
    // Even with no request, reply or id, a row is still built so the unreadable job stays visible.
    auto row = build_history_row(std::nullopt, std::nullopt, "", false, four_format_catalog());
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["title"], "Unreadable saved job");
    EXPECT_EQ((*row)["id"], "");
}

TEST(HistoryEntries, SummariesOfSavedJobsBecomeRowsInListOrder) {
    auto routes = four_format_catalog();
    Request review{Request::Inspect{.source = "/a/Song.logicx"}};
    Reply inventory{Reply::Inventory{.revision = "r-1"}};
    Reply failed{Reply::Failed{Failure{"REFUSED", "read Logic project", "/a/Song.logicx", "Damaged", "Retry", ""}}};
    Request handoff{Request::ToReaper{.source = "/a/Song.logicx", .output = "/o/Song REAPER"}};
    Reply converted{Reply::Converted{.result = "/o/Song REAPER/session.rpp", .report = "{}"}};

    // JobSummary fields are reply, id, request and can_return. The first summary is a finished
    // review and is dropped, leaving four rows in input order.
    std::vector<JobSummary> summaries{
        {inventory, "1", review, false},
        {failed, "2", review, false},
        {std::nullopt, "3", review, false},
        {converted, "4", handoff, true},
        {std::nullopt, std::nullopt, std::nullopt, false},
    };
    auto rows = build_history_entries(summaries, routes);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["id"], "2");
    EXPECT_EQ(rows[0]["title"], "Review · Song");
    // The failure view joins item, detail and recovery with newlines, with a blank line before the
    // recovery.
    EXPECT_EQ(rows[0]["view"]["detail"], "/a/Song.logicx\nDamaged\n\nRetry");
    EXPECT_EQ(rows[1]["id"], "3");
    EXPECT_EQ(rows[1]["state"], "unfinished");
    EXPECT_EQ(rows[2]["title"], "Logic Pro → REAPER · Song");
    EXPECT_EQ(action_names(rows[2]), (std::vector<std::string>{"show-result", "return-edits"}));
    EXPECT_EQ(rows[2]["view"]["path"], "/o/Song REAPER/session.rpp");
    EXPECT_EQ(rows[3]["id"], "");
    EXPECT_EQ(rows[3]["title"], "Unreadable saved job");

    // A reply that cannot be written as text counts as no reply.
    Reply unwritable{Reply::Converted{.result = "/o/\xff/session.rpp", .report = "{}"}};
    auto row = build_history_entry({unwritable, "5", handoff, false}, routes);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["status"], "Check recovery");
}

}  // namespace
}  // namespace porterly::desktop
