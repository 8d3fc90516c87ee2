/*
 * Tests reading whole files under a size cap and the problems given when a read fails.
 * read_bounded_file copies the operation and advice it is given into any problem it returns, with
 * the path as the item. read_bounded_file_once keeps its last read and hands back the same shared
 * text until the file, its times or the path change. bounded_file_reads_made counts only the reads
 * that really touch the file. read_selected_input has its own limit and its own operation and
 * advice texts.
 */
#include "core/files/bounded_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors/cancellation.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace porterly::core {
namespace {

namespace fs = std::filesystem;
using porterly::testing::TempDir;
using porterly::testing::write_file;

constexpr const char* operation = "read project";
constexpr const char* advice = "Choose the project again";

// A file of `size` zero bytes that takes no room on disk.
void make_sparse_file(const fs::path& path, std::uint64_t size) {
    // ftruncate extends the empty file to the given size with zero bytes, so a file of any size is
    // made without writing it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

TEST(ReadBoundedFile, ReadsUpToTheCapInclusive) {
    TempDir temp;
    // A file of exactly whole_file_cap bytes is read, and one byte more is refused.
    make_sparse_file(temp / "exact", whole_file_cap);
    auto exact = read_bounded_file(temp / "exact", operation, advice);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->size(), whole_file_cap);

    make_sparse_file(temp / "over", whole_file_cap + 1);
    auto over = read_bounded_file(temp / "over", operation, advice);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().operation, operation);
    // The item is the path in the platform's own form.
    EXPECT_EQ(over.error().item, (temp / "over").native());
    EXPECT_EQ(over.error().message, "This file holds more project information than Porterly can read");
    EXPECT_EQ(over.error().advice, advice);

    write_file(temp / "small", "project text");
    EXPECT_EQ(read_bounded_file(temp / "small", operation, advice).value(), "project text");
}

TEST(ReadBoundedFile, AcceptsOnlyOrdinaryFiles) {
    TempDir temp;
    const std::string not_ordinary =
        "This is not an ordinary file (it may be a folder, a shortcut to a folder or a special item)";
    fs::create_directory(temp / "folder");
    auto folder = read_bounded_file(temp / "folder", operation, advice);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().message, not_ordinary);

    // A named pipe is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
    auto pipe = read_bounded_file(temp / "pipe", operation, advice);
    ASSERT_FALSE(pipe.has_value());
    EXPECT_EQ(pipe.error().message, not_ordinary);

    write_file(temp / "real", "bytes");
    // A link to an ordinary file is followed and read, while a link to a folder is refused like
    // the folder itself.
    fs::create_symlink(temp / "real", temp / "link");
    EXPECT_EQ(read_bounded_file(temp / "link", operation, advice).value(), "bytes");
    fs::create_directory_symlink(temp / "folder", temp / "folder-link");
    EXPECT_EQ(read_bounded_file(temp / "folder-link", operation, advice).error().message, not_ordinary);

    auto missing = read_bounded_file(temp / "missing", operation, advice);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().operation, operation);
    EXPECT_EQ(missing.error().item, (temp / "missing").native());
    EXPECT_EQ(missing.error().message, "A file or folder that Porterly needs could not be found");
    // The detail carries the system's error text together with its error number.
    EXPECT_EQ(missing.error().detail, "No such file or directory (os error 2)");
    EXPECT_EQ(missing.error().advice, advice);
}

TEST(ReadBoundedFile, StopsWhenTheUserCancels) {
    TempDir temp;
    write_file(temp / "file", "bytes");
    // The stop flag is raised inside in_child. The lambda returns an empty string only when the
    // read fails with the cancelled code, even though the file exists and is small.
    std::string outcome = porterly::testing::in_child([&] {
        raise_stop_flag();
        auto read = read_bounded_file(temp / "file", operation, advice);
        if (read.has_value() || read.error().code != ProblemCode::cancelled) return std::string("not cancelled");
        return std::string();
    });
    EXPECT_EQ(outcome, "");
}

TEST(ReadBoundedFile, ReadsAFileLongerThanItsSizeOnRecord) {
    // Files under /proc report a size of 0 and still hold text.
    auto status = read_bounded_file("/proc/self/status", operation, advice);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->starts_with("Name:"));
    EXPECT_TRUE(status->contains("\nPid:"));
}

TEST(ReadBoundedFileOnce, ReusesTheReadUntilTheFileChanges) {
    TempDir temp;
    write_file(temp / "song", "first text");
    write_file(temp / "other", "other text");
    const std::uint64_t before = bounded_file_reads_made();
    SharedText first = read_bounded_file_once(temp / "song", operation, advice).value();
    SharedText again = read_bounded_file_once(temp / "song", operation, advice).value();
    EXPECT_EQ(*first, "first text");
    // The second call gives the very same shared text, and only one read is counted.
    EXPECT_EQ(again.get(), first.get());
    EXPECT_EQ(bounded_file_reads_made(), before + 1);

    // Saved again with the same size: only its times differ, and it is read afresh.
    write_file(temp / "song", "Other text");
    // UTIME_OMIT leaves the access time alone and the modification time is set to a fixed later
    // value, so only the times show the change.
    const timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (temp / "song").c_str(), later, 0), 0);
    EXPECT_EQ(*read_bounded_file_once(temp / "song", operation, advice).value(), "Other text");
    // Replaced by another file, and another path: read afresh too.
    fs::rename(temp / "other", temp / "song");
    EXPECT_EQ(*read_bounded_file_once(temp / "song", operation, advice).value(), "other text");
    write_file(temp / "third", "third");
    EXPECT_EQ(*read_bounded_file_once(temp / "third", operation, advice).value(), "third");
    // Reads counted since the start: the first, after the time change, after the rename, and for
    // the new path, which makes four.
    EXPECT_EQ(bounded_file_reads_made(), before + 4);
    // forget_last_read drops the kept read, so even an unchanged file is read again.
    forget_last_read();
    EXPECT_EQ(*read_bounded_file_once(temp / "third", operation, advice).value(), "third");
    EXPECT_EQ(bounded_file_reads_made(), before + 5);
    // The text handed out stays whole whatever is read later.
    EXPECT_EQ(*first, "first text");

    // A folder fails here as well, and the operation text passed in still comes through.
    auto folder = read_bounded_file_once(temp.path(), operation, advice);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().operation, operation);
}

TEST(ReadSelectedInput, RefusesOversizedFilesBeforeReading) {
    TempDir temp;
    // 600 MiB is above the 512 MiB limit. Because the file is sparse, it takes no disk space.
    make_sparse_file(temp / "huge", 600ull << 20);
    auto huge = read_selected_input(temp / "huge");
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().operation, "read selected input");
    EXPECT_EQ(huge.error().item, (temp / "huge").native());
    EXPECT_EQ(huge.error().message, "This file exceeds the 512 MiB reading limit");
    EXPECT_EQ(huge.error().advice,
              "Use a smaller explicitly selected session until the large-session profile is qualified");

    write_file(temp / "session", "selected");
    EXPECT_EQ(read_selected_input(temp / "session").value(), "selected");

    auto missing = read_selected_input(temp / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().operation, "read selected input");
    // Failures here use this function's own operation and advice texts, since it is given none.
    EXPECT_EQ(missing.error().advice, "Restore the named file or correct its path/permissions, then retry");
}

}  // namespace
}  // namespace porterly::core
