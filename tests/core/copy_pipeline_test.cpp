#include "core/files/copy_pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/temp_dir.h"

namespace porterly::core {
namespace {

using porterly::testing::read_file;
using porterly::testing::TempDir;

// Streams `total` bytes of a counting pattern through the pipeline in pieces.
std::expected<void, int> stream(CopyPipeline& pipeline, std::size_t total) {
    std::size_t sent = 0;
    bool last = false;
    while (!last) {
        auto piece = pipeline.acquire();
        if (!piece) return std::unexpected(piece.error());
        std::size_t filled = std::min(piece->size(), total - sent);
        for (std::size_t i = 0; i < filled; ++i) (*piece)[i] = static_cast<std::uint8_t>((sent + i) % 251);
        sent += filled;
        last = sent == total;
        pipeline.submit(filled, last);
    }
    return pipeline.finish();
}

std::string expected_bytes(std::size_t total) {
    std::string bytes(total, '\0');
    for (std::size_t i = 0; i < total; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

TEST(CopyPipeline, WritesEveryPieceInOrder) {
    TempDir temp;
    // One piece (written on the caller's thread), an exact multiple of pieces, and more pieces
    // than are in flight at once.
    for (std::size_t total : {std::size_t{0}, std::size_t{1000}, 2 * CopyPipeline::piece_size,
                              (CopyPipeline::piece_count + 3) * CopyPipeline::piece_size + 17}) {
        auto path = temp / ("copy-" + std::to_string(total));
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        {
            CopyPipeline pipeline(fd);
            ASSERT_TRUE(stream(pipeline, total).has_value()) << total;
        }
        ::close(fd);
        EXPECT_EQ(read_file(path), expected_bytes(total)) << total;
    }
}

TEST(CopyPipeline, ReportsAFailedWriteWithoutHanging) {
    TempDir temp;
    int read_only = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(read_only, 0);
    for (std::size_t total : {std::size_t{10}, (CopyPipeline::piece_count * 3) * CopyPipeline::piece_size}) {
        CopyPipeline pipeline(read_only);
        auto streamed = stream(pipeline, total);
        ASSERT_FALSE(streamed.has_value()) << total;
        EXPECT_EQ(streamed.error(), EBADF) << total;
    }
    ::close(read_only);
}

TEST(CopyPipeline, AbandoningMidStreamStopsTheWriter) {
    TempDir temp;
    auto path = temp / "abandoned";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    {
        CopyPipeline pipeline(fd);
        for (int i = 0; i < 3; ++i) {
            auto piece = pipeline.acquire();
            ASSERT_TRUE(piece.has_value());
            std::memset(piece->data(), 'x', piece->size());
            pipeline.submit(piece->size(), false);
        }
    }  // leaves without finish(), as a cancelled stream does
    ::close(fd);
    EXPECT_LE(std::filesystem::file_size(path), 3 * CopyPipeline::piece_size);
}

}  // namespace
}  // namespace porterly::core
