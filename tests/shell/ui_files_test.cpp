// The web interface embedded at build time: every file of dist-ui/ is served through the asset
// scheme's rules with its own bytes, and pages carry the content security policy.

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/app/app_context.h"
#include "shell/ui_files/ui_files.h"
#include "support/temp_dir.h"

namespace porterly::shell {
namespace {

namespace fs = std::filesystem;

TEST(EmbeddedUiFiles, EveryFileOfTheFolderIsServedWithItsBytes) {
    fs::path folder = PORTERLY_UI_DIR;
    desktop::AppContext context = desktop::generate_app_context(embedded_ui_files());
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::string path = "/" + fs::relative(entry.path(), folder).generic_string();
        auto served = desktop::serve_asset(context, path, "n");
        ASSERT_TRUE(served) << path;
        EXPECT_EQ(served->path, path);
        EXPECT_EQ(served->bytes, testing::read_file(entry.path())) << path;
        EXPECT_EQ(served->content_security_policy.has_value(), path.ends_with(".html")) << path;
    }
    EXPECT_EQ(embedded_ui_files().size(), files);
    auto index = desktop::serve_asset(context, "/no/such/page?x=1", "n");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->path, "/index.html");
    EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
    EXPECT_TRUE(index->content_security_policy->starts_with("default-src 'self'; script-src 'self'"));
}

}  // namespace
}  // namespace porterly::shell
