/*
 * Tests the checks run on an output folder before a converted copy is written.
 * refuse_output_inside_source compares the normalised source and output by path and by identity,
 * so an output reached through a link into the source is still refused. check_fresh_output_folder
 * refuses anything already at the name and needs an existing parent and a usable name.
 * select_fresh_output runs the inside check first, then the fresh-name check.
 */
#include "core/files/fresh_output.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view inside_message = "The new copy would be saved inside the project it is made from";

TEST(OutputInsideSource, RefusedByPathOrByIdentity) {
    testing::TempDir dir;
    fs::create_directories(dir / "Song.logicx" / "Media");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "Song.logicx" / "Media", dir / "elsewhere" / "link");

    struct Case {
        fs::path source;
        fs::path output;
        bool refused;
    };
    // The trailing slash on the third source still matches. "Song.logicx copy" only shares a
    // string prefix, not a path component. A source that does not exist is treated as containing
    // nothing.
    const Case cases[] = {
        {dir / "Song.logicx", dir / "Song.logicx", true},
        {dir / "Song.logicx", dir / "Song.logicx" / "copy", true},
        {dir / "Song.logicx/", dir / "Song.logicx" / "Media" / "copy", true},
        {dir / "Song.logicx", dir / "elsewhere" / "link" / "copy", true},  // a link into the source
        {dir / "Song.logicx", dir / "Song.logicx copy", false},            // a sibling whose name starts alike
        {dir / "Gone.logicx", dir / "Gone.logicx" / "copy", false},        // a source that is not there
    };
    for (const Case& c : cases) {
        auto checked = core::refuse_output_inside_source(c.source, c.output);
        if (c.refused) {
            ASSERT_FALSE(checked) << c.output;
            EXPECT_EQ(checked.error().operation, "select output");
            EXPECT_EQ(checked.error().message, inside_message);
            EXPECT_EQ(checked.error().code, core::ProblemCode::refused);
        } else {
            EXPECT_TRUE(checked) << c.output;
        }
    }
    // The refusal names the output as normalised, not as typed.
    auto refused = core::refuse_output_inside_source(dir / "Song.logicx", dir / "Song.logicx" / "." / "copy");
    // The expected item is the canonical source plus "copy", which shows the "." component was
    // removed.
    EXPECT_EQ(refused.error().item, (fs::canonical(dir / "Song.logicx") / "copy").native());
}

TEST(FreshOutputFolder, AnythingAtTheNameIsRefusedAndAFreshNamePasses) {
    testing::TempDir dir;
    fs::create_directory(dir / "taken");
    testing::write_file(dir / "file", "x");
    // A dangling link counts as taken even though exists() follows it and reports false, so the
    // check must look at the link itself.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    for (const char* name : {"taken", "file", "dangling"}) {
        auto checked = core::check_fresh_output_folder(dir / name);
        ASSERT_FALSE(checked) << name;
        EXPECT_EQ(checked.error().operation, "select output");
        EXPECT_EQ(checked.error().message, "This destination already exists");
        EXPECT_EQ(checked.error().advice, "Choose a fresh folder; existing work was preserved");
    }
    EXPECT_TRUE(core::check_fresh_output_folder(dir / "fresh"));
    // Passing the check does not create the folder.
    EXPECT_FALSE(fs::exists(dir / "fresh"));
    EXPECT_FALSE(core::check_fresh_output_folder(dir / "missing" / "fresh"));
    // A 256-byte name is longer than the 255-byte single-name limit of common filesystems, and is
    // refused.
    EXPECT_FALSE(core::check_fresh_output_folder(dir / std::string(256, 'n')));

    // The combined check refuses the inside case first.
    fs::create_directory(dir / "Song.logicx");
    EXPECT_EQ(core::select_fresh_output(dir / "Song.logicx", dir / "Song.logicx" / "copy").error().message,
              inside_message);
    EXPECT_EQ(core::select_fresh_output(dir / "Song.logicx", dir / "taken").error().message,
              "This destination already exists");
    EXPECT_TRUE(core::select_fresh_output(dir / "Song.logicx", dir / "fresh"));
}

}  // namespace
}  // namespace porterly
