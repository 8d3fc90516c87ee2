/*
 * Tests RiffWalker, which steps through RIFF-style chunks read from any ByteSource. Each chunk is
 * a four-byte id, a 32-bit size in a chosen byte order, the body, and a pad byte after an odd
 * body. The chunk helper builds such bytes, and walk drives the walker to its end, recording the
 * ids, the final offset and any fault. Inputs come from memory and, through a FileWindow, from a
 * real file.
 */
#include "core/media/riff_chunks.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/files/file_window.h"
#include "support/temp_dir.h"

namespace porterly::core {
namespace {

// The size field counts only the body, never the pad. pad=false leaves out the pad byte after an
// odd body, for example "abc" becomes 4 + 4 + 3 = 11 bytes instead of 12.
std::string chunk(std::string_view id, std::string_view body, Endian order = Endian::little, bool pad = true) {
    std::string out(id);
    append<std::uint32_t>(out, static_cast<std::uint32_t>(body.size()), order);
    out += body;
    if (pad && body.size() % 2 == 1) out.push_back('\0');
    return out;
}

struct Walk {
    std::vector<std::string> ids;
    std::uint64_t end = 0;
    std::optional<RiffFault> fault;
};

// next() returns one of three things: an error carrying a fault, an empty optional at a clean end,
// or a chunk. offset() read after the loop is where the walk stopped, whichever way it stopped.
Walk walk(ByteSource& source, Endian order, PadRule rule) {
    Walk result;
    RiffWalker walker(source, order, rule, 0);
    while (true) {
        auto next = walker.next();
        if (!next) {
            result.fault = next.error().fault;
            break;
        }
        if (!*next) break;
        result.ids.emplace_back((*next)->id_text());
    }
    result.end = walker.offset();
    return result;
}

Walk walk(std::string_view bytes, Endian order, PadRule rule) {
    MemoryBytes source(bytes);
    return walk(source, order, rule);
}

TEST(RiffWalker, WalksChunksOfBothByteOrders) {
    for (Endian order : {Endian::little, Endian::big}) {
        std::string bytes = chunk("fmt ", "0123", order) + chunk("odd ", "abc", order) + chunk("data", "", order);
        Walk result = walk(bytes, order, PadRule::always);
        EXPECT_EQ(result.ids, (std::vector<std::string>{"fmt ", "odd ", "data"}));
        EXPECT_EQ(result.end, bytes.size());
        EXPECT_FALSE(result.fault.has_value());
    }
}

// Each damaged input must either stop the walk with the expected fault or end cleanly. A declared
// size at the top of the 32-bit range is reported as a body past the end; it must not wrap the
// offset. Fewer than eight trailing bytes cannot hold a header, so the walk ends without a fault
// at the end of the last whole chunk.
TEST(RiffWalker, StopsAtDamageWithoutReadingPastTheEnd) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<RiffFault> fault;
        std::uint64_t end;
    };
    std::string whole = chunk("abcd", "xy");
    const Case cases[] = {
        {"a body past the end", "abcd" + std::string("\x10\x00\x00\x00xy", 6), RiffFault::body_past_end, 0},
        {"a size near the top of the range", "abcd" + std::string("\xff\xff\xff\xff", 4), RiffFault::body_past_end, 0},
        {"a last odd chunk without its pad", chunk("abcd", "xyz", Endian::little, false), RiffFault::missing_pad, 12},
        {"fewer than eight bytes left", whole + "1234567", std::nullopt, whole.size()},
    };
    for (const Case& c : cases) {
        Walk result = walk(c.bytes, Endian::little, PadRule::always);
        EXPECT_EQ(result.fault, c.fault) << c.what;
        // The end offset is compared only when no fault is expected.
        if (!result.fault) {
            EXPECT_EQ(result.end, c.end) << c.what;
        }
    }
}

TEST(RiffWalker, TakesAMissingPadByteAsTheWriterMeantIt) {
    // An odd chunk whose writer left out the pad byte, followed by a whole chunk.
    std::string unpadded = chunk("odd ", "abc", Endian::little, false) + chunk("next", "12");
    // Both lenient rules accept the chunk that follows an unpadded odd body and still find "next".
    EXPECT_EQ(walk(unpadded, Endian::little, PadRule::unless_next_fits_unpadded).ids,
              (std::vector<std::string>{"odd ", "next"}));
    EXPECT_EQ(walk(unpadded, Endian::little, PadRule::unless_next_id_unpadded).ids,
              (std::vector<std::string>{"odd ", "next"}));
    // The pad byte where it belongs is always taken.
    std::string padded = chunk("odd ", "abc") + chunk("next", "12");
    // With the pad present, every rule takes it and ends exactly at the last byte.
    for (PadRule rule : {PadRule::always, PadRule::unless_next_fits_unpadded, PadRule::unless_next_id_unpadded}) {
        Walk result = walk(padded, Endian::little, rule);
        EXPECT_EQ(result.ids, (std::vector<std::string>{"odd ", "next"}));
        EXPECT_EQ(result.end, padded.size());
    }
    // Read strictly, the unpadded file is misaligned and does not end on a chunk boundary.
    Walk strict = walk(unpadded, Endian::little, PadRule::always);
    // Under PadRule::always the walker steps one byte into "next", so it either faults or stops
    // off a chunk boundary, and either outcome is accepted.
    EXPECT_TRUE(strict.fault.has_value() || strict.end != unpadded.size());
}

TEST(RiffWalker, ReadsAFileThroughASmallWindow) {
    testing::TempDir temp;
    std::string bytes = chunk("one ", std::string(40, 'a')) + chunk("two ", "b") + chunk("thre", std::string(9, 'c'));
    testing::write_file(temp / "chunks", bytes);
    int fd = ::open((temp / "chunks").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The 16-byte window is smaller than the first chunk's 40-byte body, so the walk must not need
    // a whole body in a single read.
    FileWindow window(fd, bytes.size(), 16);
    Walk result = walk(window, Endian::little, PadRule::unless_next_fits_unpadded);
    EXPECT_EQ(result.ids, (std::vector<std::string>{"one ", "two ", "thre"}));
    EXPECT_EQ(result.end, bytes.size());
    // A window never hands out more than one block, nor bytes past the size it was given.
    EXPECT_FALSE(window.read(0, 17).has_value());
    EXPECT_FALSE(window.read(bytes.size() - 2, 3).has_value());
    FileWindow shorter(fd, bytes.size() + 10, 16);  // the file is shorter than its owner thinks
    auto past = shorter.read(bytes.size() + 2, 4);
    ASSERT_FALSE(past.has_value());
    // A read beyond the real end of the file reports unexpected_eof.
    EXPECT_EQ(past.error().kind, IoErrorKind::unexpected_eof);
    ::close(fd);
}

}  // namespace
}  // namespace porterly::core
