/*
 * Checks that FileDescriptor closes its descriptor exactly once however ownership moves, and that
 * release and reset hand the descriptor over or drop it.
 */
#include "platform/file_descriptor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

namespace porterly::platform {
namespace {

// F_GETFD fails on a closed descriptor and changes nothing on an open one, so it probes openness.
bool is_open_fd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, ClosesOnceWhateverMovesItMakes) {
    int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        FileDescriptor first(raw);
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.is_open());
        EXPECT_EQ(second.get(), raw);
        FileDescriptor third;
        third = std::move(second);
        EXPECT_TRUE(is_open_fd(raw));
    }
    // Only third, the last owner, closed it at the end of the scope.
    EXPECT_FALSE(is_open_fd(raw));

    int kept = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    FileDescriptor owner(kept);
    EXPECT_EQ(owner.release(), kept);
    // After release the owner holds nothing, so this reset closes nothing.
    owner.reset();
    EXPECT_TRUE(is_open_fd(kept));
    owner.reset(kept);
    owner.reset(kept);  // holding the same descriptor again does not close it
    EXPECT_TRUE(is_open_fd(kept));
    owner.reset();
    EXPECT_FALSE(is_open_fd(kept));
}

}  // namespace
}  // namespace porterly::platform
