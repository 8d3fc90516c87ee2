/*
 * Checks the app context built from a table of embedded files. generate_app_context takes the
 * table, and serve_asset maps a request path to one of its files with a content type. HTML pages
 * also get a content security policy that carries the nonce passed in. The same context holds
 * window definitions looked up by name, and is_command_allowed checks a command against a window
 * name.
 */
#include "desktop/app/app_context.h"

#include <gtest/gtest.h>

#include <array>

namespace porterly::desktop {
namespace {

// Only index.html has inline script and style, so the policy checks on the page served for "/"
// depend on this table.
constexpr std::array<EmbeddedFile, 5> files{{
    {"/index.html", "<html><script>boot()</script><script src=\"app.js\"></script><style>p{}</style></html>"},
    {"/about.html", "<html>about</html>"},
    {"/app.js", "export const x = 1;"},
    {"/meadow/index.html", "<html>meadow</html>"},
    {"/visuals/materials/soil color.webp", "RIFF"},
}};

TEST(AppContext, ServesFilesWithFallbacksAndTypes) {
    AppContext context = generate_app_context(files);
    struct Case {
        const char* request;
        const char* served;
        const char* type;
    };
    // Query strings and fragments are cut off and percent escapes are decoded. An extensionless
    // path is served as its ".html" file or its folder's index.html, and a path with no match
    // falls back to "/index.html".
    const Case cases[] = {
        {"/", "/index.html", "text/html; charset=utf-8"},
        {"", "/index.html", "text/html; charset=utf-8"},
        {"/index.html?x=1", "/index.html", "text/html; charset=utf-8"},
        {"/about", "/about.html", "text/html; charset=utf-8"},
        {"/meadow", "/meadow/index.html", "text/html; charset=utf-8"},
        {"/meadow/", "/meadow/index.html", "text/html; charset=utf-8"},
        {"/nowhere/at/all.js", "/index.html", "text/html; charset=utf-8"},
        {"/app.js#frag", "/app.js", "text/javascript; charset=utf-8"},
        {"/visuals/materials/soil%20color.webp", "/visuals/materials/soil color.webp", "image/webp"},
    };
    for (const Case& c : cases) {
        auto response = serve_asset(context, c.request, "n0nce");
        ASSERT_TRUE(response) << c.request;
        EXPECT_EQ(response->path, c.served) << c.request;
        EXPECT_EQ(response->content_type, c.type) << c.request;
        // A policy is present exactly when the type is HTML, so the script and the image get none.
        EXPECT_EQ(response->content_security_policy.has_value(), response->content_type.starts_with("text/html"));
    }
    // No index.html at all: nothing to serve.
    std::array<EmbeddedFile, 1> only_script{{{"/app.js", "x"}}};
    // Without "/index.html" in the table there is nothing to fall back to, so a missing path gives
    // an empty result.
    EXPECT_FALSE(serve_asset(generate_app_context(only_script), "/missing", "n"));
}

TEST(AppContext, PagePolicyCarriesInlineHashesAndTheNonce) {
    AppContext context = generate_app_context(files);
    auto response = serve_asset(context, "/", "abc");
    ASSERT_TRUE(response);
    const std::string& policy = *response->content_security_policy;
    // SHA-256 of "boot()" and of "p{}", base64; the script with src is not hashed.
    EXPECT_NE(policy.find("script-src 'self' 'sha256-"), std::string::npos) << policy;
    // The nonce comes after the hashes inside script-src, and style-src follows it directly.
    EXPECT_NE(policy.find("'nonce-abc'; style-src 'self' 'sha256-"), std::string::npos) << policy;
    // The second "sha256-" begins 18 characters after "style-src", the length of "style-src 'self'
    // '". So exactly one hash, the inline script's, comes before style-src; the script with a src
    // attribute adds none.
    EXPECT_EQ(policy.find("sha256-", policy.find("sha256-") + 1), policy.find("style-src") + 18) << policy;
    EXPECT_TRUE(policy.starts_with("default-src 'self'; script-src"));
    EXPECT_TRUE(policy.ends_with("form-action 'none'; frame-src 'self'"));
    // Two calls giving different nonces shows make_nonce does not return a fixed value.
    EXPECT_NE(make_nonce(), make_nonce());
}

TEST(AppContext, WindowsAndCapabilities) {
    AppContext context = generate_app_context(files);
    // main, about and meadow are defined, and any other name gives a null pointer.
    const WindowDefinition* main = find_window_definition(context, "main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->minimum->width, 820);
    EXPECT_EQ(main->minimum->height, 650);
    EXPECT_TRUE(main->made_at_start);
    const WindowDefinition* about = find_window_definition(context, "about");
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->resizable);
    EXPECT_TRUE(about->centred);
    EXPECT_EQ(about->background, (Rgba{41, 52, 58, 255}));
    EXPECT_EQ(find_window_definition(context, "meadow")->page, "meadow/index.html");
    EXPECT_EQ(find_window_definition(context, "other"), nullptr);

    // Whether a command is allowed depends on the window. close_meadow is allowed only from meadow
    // and record_diagnostic from every window. start_job, about_info and load_preferences are
    // refused in the windows checked here.
    EXPECT_FALSE(is_command_allowed("main", "close_meadow"));
    EXPECT_TRUE(is_command_allowed("meadow", "close_meadow"));
    for (const char* window : {"main", "about", "meadow"}) EXPECT_TRUE(is_command_allowed(window, "record_diagnostic"));
    EXPECT_FALSE(is_command_allowed("meadow", "start_job"));
    EXPECT_TRUE(is_command_allowed("about", "open_external"));
    EXPECT_FALSE(is_command_allowed("meadow", "about_info"));
    EXPECT_TRUE(is_command_allowed("meadow", "save_preference"));
    EXPECT_FALSE(is_command_allowed("about", "load_preferences"));
}

}  // namespace
}  // namespace porterly::desktop
