/*
 * Runs the porterly executable as a child process and checks what its first argument selects. With
 * --catalog it prints the catalog view as indented JSON; the test pins that JSON's key order and
 * checks that it matches write_catalog_view_json built in the test itself. Every other first
 * argument leads to the desktop mode, which fails without a display, or to a job mode that ends
 * with 2. Each run's status, output and error stream are all checked.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/json.h"
#include "desktop/catalog/catalog_view.h"
#include "support/porterly_process.h"

namespace porterly {
namespace {

using testing::ProcessRun;

ProcessRun run_porterly(std::vector<std::string> arguments) { return testing::run_porterly_process(std::move(arguments)); }

// Keys are collected in the order items() gives them, so the comparisons below fix the key order
// as well as the key set.
std::vector<std::string> keys_of(const core::Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(CatalogMode, PrintsTheCatalogViewAsIndentedJson) {
    ProcessRun run = run_porterly({"--catalog"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(run.out.ends_with("}\n"));
    // The JSON is indented by two spaces per level, and "kind" and "summary" come first.
    EXPECT_TRUE(run.out.starts_with("{\n  \"kind\": \"catalog\",\n  \"summary\": \"4 DAWs\",\n"));

    auto printed = core::parse_json(run.out);
    ASSERT_TRUE(printed) << printed.error();
    EXPECT_EQ(keys_of(*printed), (std::vector<std::string>{"kind", "summary", "has_returns", "groups"}));
    ASSERT_FALSE((*printed)["groups"].empty());
    for (const auto& group : (*printed)["groups"]) {
        EXPECT_EQ(keys_of(group), (std::vector<std::string>{"source", "destinations"}));
        for (const auto& destination : group["destinations"])
            EXPECT_EQ(keys_of(destination), (std::vector<std::string>{"name", "program", "original_folder_required"}));
    }
    EXPECT_EQ((*printed)["groups"][0]["destinations"][0]["name"], "REAPER, for editing (edits can return)");
    // Comparing parsed values checks that the child process prints exactly the view the library
    // builds.
    EXPECT_EQ(*printed, desktop::write_catalog_view_json(*desktop::build_catalog_view()));
}

TEST(CatalogMode, ExtraArgumentsAreIgnored) {
    ProcessRun plain = run_porterly({"--catalog"});
    // Arguments after --catalog do not change the output, even ones that name another mode.
    ProcessRun extra = run_porterly({"--catalog", "--worker", "x"});
    EXPECT_EQ(extra.status, 0);
    EXPECT_EQ(extra.out, plain.out);
}

TEST(ModeSelection, OtherFirstArgumentsChooseOtherModes) {
    // Without a display the desktop mode cannot start, so the cases end instead of opening a window.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    // The display variables are saved above and put back at the end. A variable that was empty
    // before stays unset.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // Only the exact flag --catalog selects the catalog; other spellings, and no arguments at all,
    // start the desktop. The job modes given a folder that does not exist end with 2.
    const Case cases[] = {
        {{}, 1},
        {{"--CATALOG"}, 1},
        {{"--catalog=yes"}, 1},
        {{"catalog"}, 1},
        {{"--check-job", "/tmp/jobs/1"}, 2},
        {{"--worker", "/tmp/jobs/1"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        ProcessRun run = run_porterly(c.arguments);
        EXPECT_EQ(run.status, c.status);
        // Only a printed catalog goes to standard output; messages are one line on the error stream.
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.ends_with("\n"));
        if (c.status == 1) {
            // The desktop's start failure: its own line, then the alert's text.
            EXPECT_TRUE(run.err.starts_with("Could not start Porterly: ")) << run.err;
            // Exactly two newlines: the desktop's own line and the alert's text.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        } else {
            // The only newline is the one at the end.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1);
        }
    }
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}

}  // namespace
}  // namespace porterly
