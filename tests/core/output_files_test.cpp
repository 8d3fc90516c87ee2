/*
 * Tests the output-writing layer: how an IoError becomes a user-facing Problem, how
 * write_output_files builds a whole project folder or leaves nothing, how write_new_file refuses
 * to overwrite, and how replace_record swaps a record through a side file. Each test works in a
 * fresh TempDir and reads results back with read_file, so the checks cover what ends up on disk,
 * not only the returned value. Failures are compared field by field on the Problem: operation,
 * item, message, advice and detail.
 */
#include "core/files/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/errors/cancellation.h"
#include "core/files/durable_file.h"
#include "support/temp_dir.h"

namespace porterly::core {
namespace {

using porterly::testing::read_file;
using porterly::testing::TempDir;
using porterly::testing::write_file;

TEST(DescribeWriteFailure, ChoosesTextsByErrorKind) {
    // ENOSPC selects the out-of-space text, and detail carries the system's own text with its
    // errno number (28 here).
    Problem full = describe_write_failure("/out", IoError::from_errno(ENOSPC));
    EXPECT_EQ(full.operation, "convert session");
    EXPECT_EQ(full.message, "The disk ran out of space while the new project was being written. Nothing was kept");
    EXPECT_EQ(full.detail, "No space left on device (os error 28)");

    Problem denied = describe_write_failure("/out", IoError::from_errno(EACCES));
    EXPECT_EQ(denied.message, "The new project could not be written there. Nothing was kept");
    EXPECT_EQ(denied.advice, "Choose a new, empty location you can write to");

    Problem gone = describe_write_failure("/out", IoError::from_errno(ENOENT));
    // For ENOENT only the start of the advice is fixed, so the rest of that text may change
    // without breaking this check.
    EXPECT_TRUE(gone.advice.starts_with("Your project is not changed. Reconnect the drive"));

    // A long hex run in the path is shortened in the item and kept whole in the detail.
    Problem hex = describe_write_failure("/out/0123456789abcdef0123", IoError::from_errno(EACCES));
    // The 20-character hex run keeps its first 8 characters ("01234567") followed by "..." in the
    // item.
    EXPECT_EQ(hex.item, "/out/01234567...");
    // Detail appends ": item: " and the whole path after the system text.
    EXPECT_EQ(hex.detail, "Permission denied (os error 13): item: /out/0123456789abcdef0123");

    // Having no error yields no Problem at all.
    EXPECT_FALSE(describe_optional_write_failure("/out", std::nullopt).has_value());
}

TEST(WriteOutputFiles, WritesEveryFileInNewFolders) {
    TempDir temp;
    auto output = temp / "project";
    // Two durable_piece_size lengths plus 17 bytes, so the content does not end on a multiple of
    // that size.
    std::string big(durable_piece_size * 2 + 17, 'x');
    // "a/b/c.txt" needs two folders created first, and "empty" shows that zero-length content
    // still makes a file.
    ASSERT_TRUE(write_output_files(output, {{"a/b/c.txt", "deep"}, {"big.bin", big}, {"empty", ""}}).has_value());
    EXPECT_EQ(read_file(output / "a/b/c.txt"), "deep");
    EXPECT_EQ(read_file(output / "big.bin"), big);
    EXPECT_TRUE(std::filesystem::exists(output / "empty"));
}

TEST(WriteOutputFiles, RefusesAnExistingOutputAndRemovesPartialWork) {
    TempDir temp;
    auto existing = temp / "existing";
    write_file(existing / "keep.txt", "user data");
    // An existing folder is refused as output, and the user's file must keep its content
    // unchanged.
    auto refused = write_output_files(existing, {{"keep.txt", "new"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(read_file(existing / "keep.txt"), "user data");

    // A file that cannot be created (its folder name is taken by a file) removes the whole output.
    auto output = temp / "partial";
    // "a" is written as a file, so "a/b" cannot be created under it; the failure must remove "a"
    // and the output folder too.
    auto failed = write_output_files(output, {{"a", "file"}, {"a/b", "under a file"}});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().operation, "convert session");
    EXPECT_FALSE(std::filesystem::exists(output));

    // Names that would leave the output folder are refused.
    EXPECT_FALSE(write_output_files(temp / "escape", {{"../outside", "x"}}).has_value());
    // Neither the escaped target nor the output folder itself may remain.
    EXPECT_FALSE(std::filesystem::exists(temp / "outside"));
    EXPECT_FALSE(std::filesystem::exists(temp / "escape"));

    // A missing parent folder is refused without creating anything.
    EXPECT_FALSE(write_output_files(temp / "no" / "parent", {{"x", "y"}}).has_value());
}

TEST(WriteNewFile, NeverReplacesAnExistingFile) {
    TempDir temp;
    write_file(temp / "taken", "original");
    auto describe = [](const IoError& error) { return refuse("write", "taken", error, "Retry"); };
    // The describe callback turns the IoError into the returned Problem; the message comes from
    // refuse, not from the caller's text.
    auto refused = write_new_file(temp / "taken", "new", describe);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "That file, folder or value could not be used because it is damaged or not what Porterly expected");
    EXPECT_EQ(read_file(temp / "taken"), "original");
}

TEST(ReplaceRecord, SwapsTheRecordWhole) {
    TempDir temp;
    auto describe = [](const IoError& error) { return refuse("write", "record", error, "Retry"); };
    // A stale side file from an earlier run must not block the swap.
    write_file(temp / "state.next", "stale");
    ASSERT_TRUE(replace_record(temp / "state.next", temp / "state.json", "{\"a\":1}", describe).has_value());
    // A second call over an existing state.json must succeed, keep only the newest content, and
    // leave no side file.
    ASSERT_TRUE(replace_record(temp / "state.next", temp / "state.json", "{\"a\":2}", describe).has_value());
    EXPECT_EQ(read_file(temp / "state.json"), "{\"a\":2}");
    EXPECT_FALSE(std::filesystem::exists(temp / "state.next"));
}

}  // namespace
}  // namespace porterly::core
