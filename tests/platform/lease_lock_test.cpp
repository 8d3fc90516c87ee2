/*
 * Tests lock_file_exclusive, which opens a lease file and takes an exclusive lock. It returns
 * either the held lock or an error with a LockFailure kind and an errno. held_elsewhere means
 * another open file already has the lock. open_failed means the file could not be opened, as for a
 * missing file under existing_only or a file in a missing folder.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/lease_lock.h"
#include "support/temp_dir.h"

namespace porterly {
namespace {

using platform::LockFailure;
using platform::LockOpen;
using platform::lock_file_exclusive;

TEST(FileLock, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    testing::TempDir dir;
    auto path = dir / "worker.lease";
    auto first = lock_file_exclusive(path);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->held());

    // flock belongs to the open file, so a second open in the same process is another holder.
    auto second = lock_file_exclusive(path);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().failure, LockFailure::held_elsewhere);

    // Releasing lets the next lock_file_exclusive on the same path succeed.
    first->release();
    EXPECT_TRUE(lock_file_exclusive(path).has_value());
}

TEST(FileLock, LockingNeverTruncatesAndExistingOnlyDoesNotCreate) {
    testing::TempDir dir;
    auto path = dir / "conversion.lease";
    testing::write_file(path, "kept");
    { ASSERT_TRUE(lock_file_exclusive(path).has_value()); }
    EXPECT_EQ(testing::read_file(path), "kept");

    auto missing = lock_file_exclusive(dir / "absent.lease", LockOpen::existing_only);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().failure, LockFailure::open_failed);
    EXPECT_EQ(missing.error().error, ENOENT);
    // existing_only fails without leaving a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.lease"));

    // The default mode creates a missing file but not a missing folder.
    auto in_missing_folder = lock_file_exclusive(dir / "no-folder" / "worker.lease");
    ASSERT_FALSE(in_missing_folder.has_value());
    EXPECT_EQ(in_missing_folder.error().failure, LockFailure::open_failed);
}

}  // namespace
}  // namespace porterly
