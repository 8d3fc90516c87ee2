/*
 * Reads filesystem statistics for a path through volume_statistics, which returns either the
 * figures or the errno of the failed call.
 */
#include "platform/volume.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace porterly::platform {
namespace {

TEST(PlatformVolume, ReadsStatisticsOfAnExistingPath) {
    auto root = volume_statistics("/");
    ASSERT_TRUE(root.has_value());
    EXPECT_GT(root->block_size, 0u);
    EXPECT_GT(root->fragment_size, 0u);
    EXPECT_GT(root->total_blocks, 0u);
    // Free nodes can never exceed the total.
    EXPECT_GE(root->total_nodes, root->free_nodes);
    EXPECT_GT(root->max_name_length, 0u);
}

TEST(PlatformVolume, GivesTheErrnoOfAFailedCall) {
    auto missing = volume_statistics("/no/such/folder/anywhere");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace porterly::platform
