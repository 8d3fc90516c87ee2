/*
 * Drives CopyPipeline the way a copy does. For each output file a copy calls begin_file with a
 * descriptor, then repeatedly acquires a piece, fills it and submits the filled count, and then
 * calls end_file with a finishing callback; finish is called once after all files. The tests check
 * that files come out whole and in order, and that each file is complete before its callback runs.
 * A write or callback failure comes back as a Fault holding the file's index and errno, and it
 * refuses later files. Destroying the pipeline mid-stream writes no more than was submitted.
 */
#include "core/files/copy_pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/temp_dir.h"

namespace porterly::core {
namespace {

namespace fs = std::filesystem;
using porterly::testing::read_file;
using porterly::testing::TempDir;

platform::FileDescriptor create(const fs::path& path) {
    // Because of O_EXCL, each test path must not exist yet.
    return platform::FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
}

// Streams `total` bytes of a counting pattern into the pipeline's current file.
std::expected<void, CopyPipeline::Fault> stream(CopyPipeline& pipeline, std::size_t total) {
    // This is a do-while loop, so a total of 0 still acquires one piece and submits 0 bytes.
    std::size_t sent = 0;
    do {
        auto piece = pipeline.acquire();
        // The first failed acquire ends streaming with that file's Fault.
        if (!piece) return std::unexpected(piece.error());
        std::size_t filled = std::min(piece->size(), total - sent);
        // Each byte is taken from the overall offset sent + i, not from the position within the
        // piece, so a piece written in the wrong place would not match expected_bytes.
        for (std::size_t i = 0; i < filled; ++i) (*piece)[i] = static_cast<std::uint8_t>((sent + i) % 251);
        sent += filled;
        pipeline.submit(filled);
    } while (sent < total);
    return {};
}

std::string expected_bytes(std::size_t total) {
    std::string bytes(total, '\0');
    for (std::size_t i = 0; i < total; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// One piece (written on the caller's thread while no writer is needed), an exact multiple of
// pieces, and more pieces than are in flight at once.
const std::vector<std::size_t> sizes = {0, 1000, 2 * CopyPipeline::piece_size,
                                        (CopyPipeline::piece_count + 3) * CopyPipeline::piece_size + 17, 5};

TEST(CopyPipeline, WritesFilesOneAfterTheOtherEachWholeBeforeItEnds) {
    TempDir temp;
    CopyPipeline pipeline;
    // -1 marks a file whose finishing callback never ran.
    std::vector<off_t> size_when_done(sizes.size(), -1);
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        pipeline.begin_file(create(temp / ("copy-" + std::to_string(index))));
        ASSERT_TRUE(stream(pipeline, sizes[index]).has_value()) << index;
        // The callback records the descriptor's size when it runs, proving every submitted byte
        // was written before it. Returning 0 reports success.
        pipeline.end_file([&size_when_done, index](int fd) {
            struct stat status {};
            if (::fstat(fd, &status) == 0) size_when_done[index] = status.st_size;
            return 0;
        });
    }
    // Only finish reports failures that may still be pending, so it must succeed before the files
    // are read.
    ASSERT_TRUE(pipeline.finish().has_value());
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        EXPECT_EQ(read_file(temp / ("copy-" + std::to_string(index))), expected_bytes(sizes[index])) << index;
        EXPECT_EQ(size_when_done[index], static_cast<off_t>(sizes[index])) << index;
    }
}

TEST(CopyPipeline, AFailureBelongsToItsFileAndStopsTheFilesAfterIt) {
    TempDir temp;
    // A single short piece, and then three times the pieces in flight, so that the write failure
    // can surface during streaming as well as at the end.
    for (std::size_t total : {std::size_t{10}, (CopyPipeline::piece_count * 3) * CopyPipeline::piece_size}) {
        CopyPipeline pipeline;
        std::vector<int> done;
        auto remember = [&done](int file) {
            return [&done, file](int) {
                done.push_back(file);
                return 0;
            };
        };
        const fs::path good = temp / ("good-" + std::to_string(total));
        pipeline.begin_file(create(good));
        ASSERT_TRUE(stream(pipeline, total).has_value());
        pipeline.end_file(remember(0));
        // A folder opened for reading cannot be written: EBADF.
        pipeline.begin_file(platform::FileDescriptor(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        auto streamed = stream(pipeline, total);
        // A failed stream already stopped this file, so end_file is skipped.
        if (streamed) pipeline.end_file(remember(1));
        // Whether the failure shows while streaming or only at the end, it names the second file.
        auto finished = pipeline.finish();
        ASSERT_FALSE(finished.has_value()) << total;
        // Index 1 is the second file, counting from 0.
        EXPECT_EQ(finished.error(), (CopyPipeline::Fault{1, EBADF})) << total;
        if (!streamed) {
            EXPECT_EQ(streamed.error(), finished.error());
        }
        // After a failure the pipeline stays stopped: a new file is refused at its first acquire.
        pipeline.begin_file(create(temp / ("after-" + std::to_string(total))));
        EXPECT_FALSE(pipeline.acquire().has_value());
        // Only the first file's callback ran; the failed file never finished.
        EXPECT_EQ(done, std::vector<int>{0}) << total;
        EXPECT_EQ(read_file(good), expected_bytes(total));
    }
}

TEST(CopyPipeline, AFailedFinishingStepIsTheFilesFailure) {
    TempDir temp;
    CopyPipeline pipeline;
    pipeline.begin_file(create(temp / "first"));
    ASSERT_TRUE(stream(pipeline, 3 * CopyPipeline::piece_size).has_value());
    pipeline.end_file([](int) { return 0; });
    pipeline.begin_file(create(temp / "second"));
    ASSERT_TRUE(stream(pipeline, 3 * CopyPipeline::piece_size).has_value());
    // A non-zero return is taken as the errno for that file.
    pipeline.end_file([](int) { return EIO; });
    auto finished = pipeline.finish();
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error(), (CopyPipeline::Fault{1, EIO}));
}

TEST(CopyPipeline, AbandoningMidStreamStopsTheWriter) {
    TempDir temp;
    auto path = temp / "abandoned";
    {
        CopyPipeline pipeline;
        pipeline.begin_file(create(path));
        for (int i = 0; i < 3; ++i) {
            auto piece = pipeline.acquire();
            ASSERT_TRUE(piece.has_value());
            std::memset(piece->data(), 'x', piece->size());
            pipeline.submit(piece->size());
        }
    }  // leaves without ending the file or finishing, as a cancelled copy does
    // At most the three submitted pieces reached the file, because destruction stops the writer
    // without writing further data.
    EXPECT_LE(fs::file_size(path), 3 * CopyPipeline::piece_size);
}

}  // namespace
}  // namespace porterly::core
