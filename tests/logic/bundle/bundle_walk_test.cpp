/*
 * Tests walk_logic_bundle on real directories in a temporary folder. Each regular file becomes a
 * snapshot with its name under a source.logicx prefix, its size and its SHA-256. The walk refuses
 * nesting past 32 levels, symlinks, special entries and names that are not UTF-8.
 */
#include "logic/bundle/bundle_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/bytes/sha256.h"
#include "support/temp_dir.h"

namespace porterly::logic {
namespace {

namespace fs = std::filesystem;
using porterly::testing::write_file;

class BundleWalkTest : public ::testing::Test {
protected:
    fs::path root() const { return dir_ / "song.logicx"; }
    void add(const std::string& relative, std::string_view bytes = "x") {
        fs::create_directories((root() / relative).parent_path());
        write_file(root() / relative, bytes);
    }
    core::Result<std::vector<core::FileSnapshot>> walk() {
        std::vector<core::FileSnapshot> snapshots;
        // The walk starts at depth 0 with the bundle as both root and current folder. Snapshots
        // are sorted by name so the test does not depend on directory listing order.
        TRY(walk_logic_bundle(root(), root(), 0, snapshots));
        std::sort(snapshots.begin(), snapshots.end(),
                  [](const auto& a, const auto& b) { return a.relative < b.relative; });
        return snapshots;
    }

    porterly::testing::TempDir dir_;
};

TEST_F(BundleWalkTest, SnapshotsEveryFileUnderItsStableName) {
    add("Alternatives/000/ProjectData", "document");
    add("Alternatives/000/Autosave/My take.aif", "take");
    add("Alternatives/0001/Autosave/My take.aif");
    add("Alternatives/000/Autosave/deeper/My take.aif");
    auto snapshots = walk();
    ASSERT_TRUE(snapshots) << snapshots.error().message;
    std::vector<std::string> names;
    for (const auto& snapshot : *snapshots) names.push_back(snapshot.relative);
    // Only the file directly in Alternatives/000/Autosave is moved into a portable subfolder, with
    // its space written as %20. Files one level deeper or under 0001 keep their names. Upper-case
    // P sorts before d, so the moved file comes first.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "source.logicx/Alternatives/000/Autosave/Porterly-portable-v1/My%20take.aif",
                         "source.logicx/Alternatives/000/Autosave/deeper/My take.aif",
                         "source.logicx/Alternatives/000/ProjectData",
                         "source.logicx/Alternatives/0001/Autosave/My take.aif",
                     }));
    const core::FileSnapshot& document = (*snapshots)[2];
    // After sorting, index 2 is ProjectData, and its size is the eight bytes of document.
    EXPECT_EQ(document.size, 8U);
    EXPECT_EQ(document.sha256, core::sha256_hex("document"));
}

TEST_F(BundleWalkTest, AnEmptyBundleGivesNoSnapshots) {
    fs::create_directories(root());
    auto snapshots = walk();
    ASSERT_TRUE(snapshots);
    EXPECT_TRUE(snapshots->empty());
}

TEST_F(BundleWalkTest, LimitsNestingToThirtyTwoLevels) {
    std::string deep;
    // Thirty-two nested folders pass; one more on the next walk is refused.
    for (int level = 0; level < 32; ++level) deep += "d/";
    add(deep + "file");
    ASSERT_TRUE(walk());
    add(deep + "d/file");
    auto refused = walk();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Project nesting exceeds budget");
    EXPECT_EQ(refused.error().operation, "resolve native Logic media");
}

TEST_F(BundleWalkTest, RefusesLinksAndSpecialEntries) {
    add("Alternatives/000/ProjectData");
    fs::create_symlink(root() / "Alternatives/000/ProjectData", root() / "link");
    auto linked = walk();
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().message, "Symlink or special project entry is unsupported");
    // The link is removed first, so the pipe alone causes the second refusal.
    fs::remove(root() / "link");
    ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
    auto piped = walk();
    ASSERT_FALSE(piped);
    EXPECT_EQ(piped.error().message, "Symlink or special project entry is unsupported");
}

TEST_F(BundleWalkTest, RefusesNamesThatAreNotUtf8) {
    // The byte 0xFF never appears in valid UTF-8.
    add(std::string("Media/bad\xff.wav"));
    auto refused = walk();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Non-UTF8 native path");
}

}  // namespace
}  // namespace porterly::logic
