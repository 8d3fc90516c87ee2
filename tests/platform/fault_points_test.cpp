/*
 * Exercises the platform layer's fault hooks and its lock-file helpers. A fault plan names an
 * operation, a path fragment, which matching call to hit, the action and the errno to return. The
 * tests show a plan firing once and then doing nothing. Counting tallies each named call while it
 * is on, whether or not a plan fails the call, and stopping it returns the tally and turns
 * counting off.
 */
#include "platform/fault_points.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace porterly::platform {
namespace {

using testing::TempDir;

TEST(FaultPoints, FailTheNthMatchingCallOnce) {
    TempDir dir;
    // The 2 selects the second make_folder call whose path matches "/b": dir/b is the first match
    // and dir/a/b the second.
    install_fault_plan({"make_folder", "/b", 2, FaultAction::fail, ENOSPC});
    EXPECT_TRUE(make_folder(dir / "a", 0777));  // not matching
    EXPECT_TRUE(make_folder(dir / "b", 0777));  // first match
    EXPECT_TRUE(make_folder(dir / "a" / "b", 0777).error() == ENOSPC);
    // The failing call leaves no folder, so the errno comes back before anything is created.
    EXPECT_FALSE(std::filesystem::exists(dir / "a" / "b"));
    EXPECT_TRUE(make_folder(dir / "a" / "b", 0777));  // the plan fired once
    // Cleared so no plan is left installed for later tests.
    clear_fault_plan();
}

TEST(FaultPoints, CountingSeesEveryNamedCallAlongsideAPlan) {
    TempDir dir;
    start_counting_fault_points();
    install_fault_plan({"make_folder", "/b", 1, FaultAction::fail, EIO});
    EXPECT_TRUE(make_folder(dir / "a", 0777));
    EXPECT_FALSE(make_folder(dir / "b", 0777));
    EXPECT_TRUE(remove_tree(dir / "a"));
    clear_fault_plan();
    // The failed make_folder on dir/b is counted as well, which is why make_folder shows 2.
    EXPECT_EQ(stop_counting_fault_points(), (std::map<std::string, unsigned>{{"make_folder", 2}, {"remove_tree", 1}}));
    EXPECT_TRUE(make_folder(dir / "c", 0777));
    // The make_folder just above came after counting stopped, so the tally is empty.
    EXPECT_TRUE(stop_counting_fault_points().empty());  // counting is off again
}

TEST(FileLock, SecondOpenFileCannotTakeTheLock) {
    TempDir dir;
    auto first = create_lock_file(dir / "lease");
    ASSERT_TRUE(first);
    EXPECT_FALSE(create_lock_file(dir / "lease"));
    ASSERT_TRUE(lock_exclusive_now(*first));
    auto second = open_lock_file(dir / "lease");
    ASSERT_TRUE(second);
    // The lock is taken without blocking, so a second open file gets EWOULDBLOCK instead of
    // waiting.
    EXPECT_EQ(lock_exclusive_now(*second).error(), EWOULDBLOCK);
    ::close(*first);
    // Closing the first descriptor drops its lock.
    EXPECT_TRUE(lock_exclusive_now(*second));
    ::close(*second);
    // open_lock_file does not create a missing file.
    EXPECT_FALSE(open_lock_file(dir / "missing"));
}

}  // namespace
}  // namespace porterly::platform
