/*
 * Checks that the session index reader returns exactly the entries the test session builder wrote.
 * It then feeds the reader hand-built raw payloads and checks the refusal message for a bad group
 * marker, a bad group length, a bad terminator, trailing bytes and a short count.
 */
#include "pro_tools/document/session_index.h"

#include <gtest/gtest.h>

#include "pro_tools/session_builder.h"

namespace porterly::pro_tools {
namespace {

using testing::ByteWriter;

TEST(SessionIndex, EmittedEntriesReadBackAndOpen) {
    const std::vector<IndexEntry> entries = {
        {{{no_section_reference, 0, 0x0003, 0}, {31, 7, 0x1004, 1}}, {{31, 58}, {}}},
        {{}, {}},
    };
    testing::SessionBuilder session;
    session.index(entries);
    const auto document = open_session_document(session.stored());
    ASSERT_TRUE(document);
    const auto read = read_session_index(*document);
    ASSERT_TRUE(read) << read.error().message;
    // The whole vector is compared, so the empty second entry must survive the round trip as well
    // as the populated first one.
    EXPECT_EQ(*read, entries);
}

// Reads a payload directly, without opening a document, so tests can lay out malformed indexes
// byte by byte.
core::Result<std::vector<IndexEntry>> read_payload(const Bytes& payload) { return read_session_index(ByteView(payload)); }

TEST(SessionIndex, RefusesGroupsAndTailsOutsideTheLayout) {
    // Builds a one-entry payload in which only marker, byte_length and terminator vary. group(1,
    // 4, 0) is accepted, so each refusal below changes exactly one of those three values.
    const auto group = [](std::uint64_t marker, std::uint64_t byte_length, std::uint64_t terminator) -> Bytes {
        return ByteWriter().u32(1).u32(0).u32(1).u8(marker).u16(byte_length).u16(1).u32(9).put(terminator, 6);
    };
    EXPECT_TRUE(read_payload(group(1, 4, 0)));
    EXPECT_EQ(read_payload(group(2, 4, 0)).error().message, "Unsupported pointer group layout");
    EXPECT_EQ(read_payload(group(1, 8, 0)).error().message, "Unsupported pointer group layout");
    EXPECT_EQ(read_payload(group(1, 4, 1)).error().message, "Unsupported pointer group terminator");
    // A zero count followed by one stray byte leaves data the index does not account for.
    EXPECT_EQ(read_payload(ByteWriter().u32(0).u8(0)).error().message,
              "Unaccounted data follows the session index");
    // A declared count of three with only four bytes behind it is refused as truncated, not as
    // trailing data.
    EXPECT_EQ(read_payload(ByteWriter().u32(3).u32(0)).error().message, "Session field is truncated");
}

}  // namespace
}  // namespace porterly::pro_tools
