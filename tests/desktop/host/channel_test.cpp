/*
 * Tests the command channel and a few window and diagnostic commands through HostFixture. Its post
 * sends raw request text as if from a named window, and its call builds the request from a command
 * name and JSON arguments. The channel refuses malformed JSON, unknown command names, commands the
 * ACL does not allow, and arguments that are missing or of the wrong type, answering with a
 * message string. Diagnostic commands take a record as an object or a three-item array and give
 * back redacted details. Window commands open and close the About and meadow windows, and a meadow
 * action called from the main window is refused and logged.
 */
#include <gtest/gtest.h>

#include "desktop/host/host_fixture.h"

namespace porterly::desktop {
namespace {

using testing::HostFixture;

TEST(CommandChannel, RefusesUnknownDisallowedAndForeignCalls) {
    HostFixture fixture;
    // Command lookup is by exact name, so a different case is not found.
    auto answer = fixture.post(R"({"command":"Job_State","args":{}})");
    EXPECT_FALSE(answer.accepted);
    EXPECT_EQ(answer.value, "Command Job_State not found");
    // The main window's ACL does not include close_meadow.
    answer = fixture.post(R"({"command":"close_meadow","args":{}})", "main");
    EXPECT_EQ(answer.value, "Command close_meadow not allowed by ACL");
    // With the third argument false, even a command the main window may call is refused by the
    // ACL.
    answer = fixture.post(R"({"command":"about_info","args":{}})", "main", false);
    EXPECT_EQ(answer.value, "Command about_info not allowed by ACL");
    // The meadow window may record diagnostics, here as a three-item array.
    answer = fixture.post(R"({"command":"record_diagnostic","args":{"record":["o","i","c"]}})", "meadow");
    EXPECT_TRUE(answer.accepted);
    answer = fixture.post("not json");
    EXPECT_FALSE(answer.accepted);
    // None of the refused posts opened another window.
    EXPECT_TRUE(fixture.windows.open.size() == 1);
}

TEST(CommandChannel, ArgumentsMissingOrOfTheWrongShape) {
    HostFixture fixture;
    // A missing value is refused before anything is saved, so no preferences file appears.
    auto answer = fixture.call("save_preference", {{"key", "appearance"}});
    EXPECT_FALSE(answer.accepted);
    EXPECT_EQ(answer.value, "command save_preference missing required key value");
    EXPECT_FALSE(std::filesystem::exists(fixture.data / "preferences.json"));
    // A numeric id is refused with a message naming the actual and expected types.
    answer = fixture.call("diagnostic_details", {{"id", 3u}});
    EXPECT_EQ(answer.value, "invalid args `id` for command `diagnostic_details`: invalid type: an unsigned integer, "
                            "expected a string");
    // Menu entries must be booleans.
    answer = fixture.call("menu_availability", {{"enabled", {{"convert", "yes"}}}});
    EXPECT_FALSE(answer.accepted);
    EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args `enabled` for command `menu_availability`"));
}

TEST(DiagnosticCommands, RecordAsObjectOrArrayAndReadTheDetailsBack) {
    HostFixture fixture;
    // Keys beyond operation, item and cause are ignored, and the item is kept only as its redacted
    // last component.
    auto object = fixture.call("record_diagnostic",
                               {{"record", {{"operation", "load page"}, {"item", "/home/x/a.rpp"}, {"cause", "boom"}, {"extra", 1}}}});
    ASSERT_TRUE(object.accepted);
    auto array = fixture.call("record_diagnostic", {{"record", core::Json::array({"op", "item", "cause"})}});
    ASSERT_TRUE(array.accepted);
    // An array needs all three items.
    auto short_array = fixture.call("record_diagnostic", {{"record", core::Json::array({"op", "item"})}});
    EXPECT_FALSE(short_array.accepted);
    EXPECT_TRUE(short_array.value.get<std::string>().starts_with("invalid args `record` for command `record_diagnostic`"));

    auto details = fixture.call("diagnostic_details", {{"id", object.value}});
    ASSERT_TRUE(details.accepted);
    // Details list the build, the id, the operation, the item, the source and the numbered causes,
    // each on its own line.
    EXPECT_EQ(details.value, "Porterly 1.0.0 diagnostic " + object.value.get<std::string>() +
                                 "\noperation: load page\nitem: a.rpp\nsource: window\ncause 1: boom\n");
    // An id the log does not hold answers null.
    EXPECT_EQ(fixture.call("diagnostic_details", {{"id", "d-0-0"}}).value, nullptr);
}

TEST(WindowCommands, AboutMenuAndMeadow) {
    HostFixture fixture;
    auto info = fixture.call("about_info");
    EXPECT_EQ(info.value.dump(), R"({"name":"Porterly","version":"1.0.0","publisher":"Fernhollow Studios","creator":"Rowan Tessly"})");

    EXPECT_TRUE(fixture.call("show_about").accepted);
    EXPECT_TRUE(fixture.windows.window_exists("about"));
    // While this error is set, bringing a window forward fails with it.
    fixture.windows.bring_forward_error = record_shell_failure(
        fixture.diagnostics, "open About", "About window",
        advised_error(ErrorCategory::window_part_missing, "The About window did not open.", "Your work is unchanged.",
                      "Use Settings & help, or quit and reopen Porterly."),
        "cannot build");
    auto failed = fixture.call("show_about");
    EXPECT_FALSE(failed.accepted);
    EXPECT_EQ(failed.value["kind"], "window-part-missing");
    // Clearing the error lets later window calls succeed again.
    fixture.windows.bring_forward_error.reset();

    // Unknown menu items are ignored rather than refused.
    auto menu = fixture.call("menu_availability", {{"enabled", {{"convert", true}, {"no-such-item", true}}}});
    EXPECT_TRUE(menu.accepted);
    EXPECT_TRUE(fixture.windows.menu["convert"]);

    EXPECT_TRUE(fixture.call("open_meadow").accepted);
    EXPECT_TRUE(fixture.windows.window_exists("meadow"));
    // Called with the main window as its origin, the command is refused as input-not-accepted, and
    // the meadow window stays open.
    auto wrong = fixture.call("close_meadow", core::Json::object(), "main");
    EXPECT_FALSE(wrong.accepted);
    EXPECT_EQ(wrong.value["kind"], "input-not-accepted");
    EXPECT_EQ(wrong.value["what"], "That action belongs to the meadow window.");
    EXPECT_TRUE(fixture.windows.window_exists("meadow"));
    auto record = fixture.diagnostics.find(wrong.value["diagnostic_id"].get<std::string>());
    ASSERT_TRUE(record);
    // The logged cause names the command and the calling window.
    EXPECT_EQ(record->cause_chain, std::vector<std::string>{"close_meadow called from window main"});
    // Called from the meadow window itself, the command closes it.
    EXPECT_TRUE(fixture.call("close_meadow", core::Json::object(), "meadow").accepted);
    EXPECT_FALSE(fixture.windows.window_exists("meadow"));
}

}  // namespace
}  // namespace porterly::desktop
