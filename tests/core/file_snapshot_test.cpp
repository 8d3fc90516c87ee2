/*
 * Tests snapshot_file, which records a project file's relative path, byte size and SHA-256 hex
 * digest. It refuses a symlink or a directory with its own problem, naming the native path. A
 * missing file instead produces the generic local file operation problem.
 */
#include "core/files/file_snapshot.h"

#include <gtest/gtest.h>

#include "core/bytes/sha256.h"
#include "support/temp_dir.h"

namespace porterly::core {
namespace {

namespace fs = std::filesystem;
using porterly::testing::TempDir;
using porterly::testing::write_file;

TEST(SnapshotFile, PinsSizeAndDigestOfTheWholeFile) {
    TempDir temp;
    std::string bytes(200'000, 'x');
    // One differing byte at 150,000 of 200,000 makes the digest comparison fail unless every byte
    // of the file is hashed, not just a leading part.
    bytes[150'000] = 'y';
    write_file(temp / "Audio Files" / "take.wav", bytes);
    auto snapshot = snapshot_file(temp / "Audio Files" / "take.wav", "Audio Files/take.wav");
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message;
    EXPECT_EQ(*snapshot, (FileSnapshot{"Audio Files/take.wav", bytes.size(), sha256_hex(bytes)}));
    // 64 hex characters encode the 32-byte SHA-256 digest.
    EXPECT_EQ(snapshot->sha256.size(), 64u);
}

TEST(SnapshotFile, RefusesLinksFoldersAndMissingFiles) {
    TempDir temp;
    write_file(temp / "real", "bytes");
    fs::create_symlink(temp / "real", temp / "link");
    fs::create_directory(temp / "folder");
    for (const char* name : {"link", "folder"}) {
        auto refused = snapshot_file(temp / name, name);
        ASSERT_FALSE(refused.has_value()) << name;
        EXPECT_EQ(refused.error().operation, "snapshot project file");
        // The item is the native path that was passed in, not the relative name given as the
        // second argument.
        EXPECT_EQ(refused.error().item, (temp / name).native());
        EXPECT_EQ(refused.error().message, "Expected a regular non-symlink file");
        EXPECT_EQ(refused.error().advice, "Consolidate a complete source copy and retry");
    }
    auto missing = snapshot_file(temp / "missing", "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().operation, "local file operation");
    EXPECT_EQ(missing.error().message, "A file or folder that Porterly needs could not be found");
}

}  // namespace
}  // namespace porterly::core
