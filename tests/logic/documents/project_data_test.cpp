/*
 * Tests for the ProjectData reader. parse_project_data splits a byte buffer into chunk views after
 * a 24-byte file header, and each chunk has a 36-byte header; damaged, truncated or oversize input
 * is refused with fixed messages. ProjectDataBuilder produces the documents, and put_le patches
 * single fields to damage them: the payload size sits at byte 16 of the file header, and a chunk's
 * body length sits at byte 28 of its header. Further tests cover bounded field reads, the
 * conversion of positions to sample frames, body replacement through rewrite_project_data, and the
 * byte order of chunk tags.
 */
#include "logic/documents/project_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/errors/cancellation.h"
#include "logic/logic_builder.h"
#include "support/in_child.h"

namespace porterly::logic {
namespace {

using testing::ProjectDataBuilder;
using testing::put_le;

// The parser gives this message for header, magic and payload-size faults and for input above
// project_data_cap. It gives the shorter message below for chunks that overrun the payload.
constexpr std::string_view damaged_or_large = "This project file is damaged, incomplete or too large for Porterly";
constexpr std::string_view damaged = "This project file is damaged or incomplete";

ByteBuffer body_of(std::size_t size, std::uint8_t fill) { return ByteBuffer(size, fill); }

TEST(ProjectDataTest, ListsChunksInFileOrderWithTheirFields) {
    ProjectDataBuilder doc;
    // An id of 0xFFFFFFFF checks that all 32 bits of the field survive the parse.
    std::uint64_t song = doc.add("Song", body_of(3, 0x11), {.class_code = 5, .number = 7, .id = 0xFFFFFFFF});
    std::uint64_t empty = doc.add("EvSq", {}, {.number = 2, .id = 9});
    std::uint64_t last = doc.add("Trak", body_of(58, 0x22), {.class_code = 23});
    ByteBuffer bytes = doc.bytes();
    // The builder's add returns each chunk's body offset, which the assertions compare with
    // body_offset.
    auto chunks = parse_project_data(bytes);
    ASSERT_TRUE(chunks) << chunks.error().message;
    ASSERT_EQ(chunks->size(), 3U);
    const ProjectDataChunk& first = (*chunks)[0];
    EXPECT_TRUE(first.has_tag("Song"));
    EXPECT_EQ(first.body_offset, song);
    // The first body starts after the 24-byte file header and one 36-byte chunk header: 24 + 36 =
    // 60.
    EXPECT_EQ(song, 24U + 36U);
    EXPECT_EQ(first.class_code, 5);
    EXPECT_EQ(first.number, 7);
    EXPECT_EQ(first.id, 0xFFFFFFFFU);
    EXPECT_EQ(first.body.size(), 3U);
    // Because bodies point into bytes, the parsed list is only usable while bytes stays alive and
    // unmodified.
    EXPECT_EQ(first.body.data(), bytes.data() + song);  // a view, not a copy
    EXPECT_TRUE((*chunks)[1].body.empty());
    EXPECT_EQ((*chunks)[1].body_offset, empty);
    EXPECT_EQ(last, empty + 36);  // the next header follows an empty body directly
    EXPECT_EQ((*chunks)[2].class_code, 23);
    EXPECT_EQ((*chunks)[2].body.size(), 58U);
}

TEST(ProjectDataTest, AcceptsAHeaderWithoutChunks) {
    ByteBuffer bytes = ProjectDataBuilder().bytes();
    // A document with no chunks is just the file header, and a buffer one byte shorter is refused
    // below.
    ASSERT_EQ(bytes.size(), 24U);
    auto chunks = parse_project_data(bytes);
    ASSERT_TRUE(chunks);
    EXPECT_TRUE(chunks->empty());
}

TEST(ProjectDataTest, RefusesDocumentsWithABadHeaderOrSize) {
    ByteBuffer sound = ProjectDataBuilder().bytes();
    // One byte short of the file header.
    ByteBuffer short_one(sound.begin(), sound.begin() + 23);
    ByteBuffer bad_magic = sound;
    bad_magic[0] = 0x24;
    ByteBuffer long_payload = sound;
    // The payload size claims 1 byte after the header, but the document has no chunks, so nothing
    // follows it.
    put_le(long_payload, 16, 1, 4);
    ByteBuffer with_chunk;
    {
        ProjectDataBuilder doc;
        doc.add("Song", body_of(4, 0));
        with_chunk = doc.bytes();
    }
    ByteBuffer short_payload = with_chunk;
    // The payload size is one less than the bytes actually present after the header, so the parser
    // refuses a mismatch in either direction.
    put_le(short_payload, 16, with_chunk.size() - 25, 4);
    for (const ByteBuffer& bytes : {short_one, bad_magic, long_payload, short_payload}) {
        auto chunks = parse_project_data(bytes);
        ASSERT_FALSE(chunks);
        EXPECT_EQ(chunks.error().operation, "read native Logic audio");
        EXPECT_EQ(chunks.error().item, "ProjectData");
        EXPECT_EQ(chunks.error().message, damaged_or_large);
    }
}

TEST(ProjectDataTest, RefusesChunksThatRunPastTheEnd) {
    ProjectDataBuilder doc;
    doc.add("Song", body_of(10, 1));
    ByteBuffer whole = doc.bytes();
    // cut truncates the document and then corrects the payload size at byte 16, so only the chunk
    // itself is inconsistent, not the file header.
    auto cut = [](ByteBuffer bytes, std::size_t size) {
        bytes.resize(size);
        put_le(bytes, 16, size - 24, 4);
        return bytes;
    };
    ByteBuffer huge_length = whole;
    put_le(huge_length, 24 + 28, UINT64_MAX, 8);  // 2^64 - 1: the offset sum overflows
    ByteBuffer past_end = whole;
    put_le(past_end, 24 + 28, 11, 8);
    // A cut at 24 + 35 ends one byte inside the chunk header, and size - 1 drops the last byte of
    // the 10-byte body. past_end claims 11 body bytes where only 10 exist.
    for (const ByteBuffer& bytes : {cut(whole, 24 + 35), cut(whole, whole.size() - 1), huge_length, past_end}) {
        auto chunks = parse_project_data(bytes);
        ASSERT_FALSE(chunks);
        EXPECT_EQ(chunks.error().message, damaged);
        EXPECT_EQ(chunks.error().item, "ProjectData");
    }
}

TEST(ProjectDataTest, AcceptsExactlyTheSizeCap) {
    ProjectDataBuilder doc;
    // 24 + 36 + body equals the cap, so the document sits exactly at the limit.
    doc.add("Song", body_of(project_data_cap - 24 - 36, 0));
    ByteBuffer bytes = doc.bytes();
    ASSERT_EQ(bytes.size(), project_data_cap);
    auto chunks = parse_project_data(bytes);
    ASSERT_TRUE(chunks);
    EXPECT_EQ(chunks->size(), 1U);
    bytes.push_back(0);
    // One extra byte is added with the payload size kept consistent, so only the cap can cause
    // this refusal.
    put_le(bytes, 16, bytes.size() - 24, 4);
    auto over = parse_project_data(bytes);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, damaged_or_large);
}

TEST(ProjectDataTest, AStopEndsTheParseAsCancelled) {
    ProjectDataBuilder doc;
    doc.add("Song", body_of(4, 0));
    ByteBuffer bytes = doc.bytes();
    // The lambda yields an empty string only when the parse fails with the cancelled code. A
    // successful parse, or any other failure, becomes a message that fails the comparison.
    EXPECT_EQ(porterly::testing::in_child([&] {
                  core::raise_stop_flag();
                  auto chunks = parse_project_data(bytes);
                  if (chunks) return std::string("parsed after a stop");
                  return chunks.error().code == core::ProblemCode::cancelled ? std::string() : chunks.error().message;
              }),
              "");
}

TEST(ProjectDataTest, FieldReadsStayInsideTheirBytes) {
    const ByteBuffer bytes{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Reads are little-endian: byte 0 is the low byte, so {1, 2} reads as 0x0201.
    EXPECT_EQ(read_le_uint(bytes, 0, 2).value(), 0x0201U);
    EXPECT_EQ(read_le_uint(bytes, 1, 8).value(), 0x0908070605040302U);
    // Offset 2 plus 8 bytes needs index 9, one past the last byte. Widths of 0 and of more than 8
    // bytes are refused as well.
    EXPECT_FALSE(read_le_uint(bytes, 2, 8));
    EXPECT_FALSE(read_le_uint(bytes, 0, 0));
    EXPECT_FALSE(read_le_uint(bytes, 0, 9));
    // UINT64_MAX + 2 wraps, so the range check must catch the overflow rather than trust the sum.
    // An empty range at the very end (offset 9) is allowed, but one past it (offset 10) is not.
    EXPECT_FALSE(checked_byte_range(bytes, UINT64_MAX, 2));
    EXPECT_EQ(checked_byte_range(bytes, 9, 0).value().size(), 0U);
    EXPECT_FALSE(checked_byte_range(bytes, 10, 0));
}

TEST(ProjectDataTest, ConvertsPositionsToSampleFrames) {
    EXPECT_EQ(logic_position_to_samples(0x87000000, 120, 48'000).value(), 0U);
    // Positions count from 0x87000000. A quarter at 120 bpm lasts half a second, which is 24,000
    // frames at 48 kHz.
    EXPECT_EQ(logic_position_to_samples(0x87000000 + wide_units_per_quarter, 120, 48'000).value(), 24'000U);
    // 1 unit at 60 bpm and rate 31,457,280 is exactly half a frame: it rounds up.
    EXPECT_EQ(logic_position_to_samples(0x87000000 + 1, 60, 31'457'280).value(), 1U);
    // With a rate one lower, the half frame falls just short and rounds down to 0.
    EXPECT_EQ(logic_position_to_samples(0x87000000 + 1, 60, 31'457'279).value(), 0U);
    auto early = logic_position_to_samples(0x86FFFFFF, 120, 48'000);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().item, "position");
    EXPECT_EQ(early.error().message, "Pre-origin time unsupported");
    // 2^64 - 1 units at 1 bpm and the largest 32-bit rate give a frame count that does not fit the
    // result. It is reported as an error rather than wrapped.
    auto huge = logic_position_to_samples(UINT64_MAX, 1, UINT32_MAX);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().item, "position");
    EXPECT_EQ(huge.error().detail, "number too large to fit in target type");
    EXPECT_FALSE(logic_position_to_samples(0x87000000, 0, 48'000));  // never a division by zero
}

TEST(ProjectDataTest, RewriteReplacesBodiesAndKeepsEverythingElse) {
    // The same builder argument, 2513, is used for expected below so that the two file headers
    // compare equal.
    ProjectDataBuilder doc(2513);
    doc.add("Song", body_of(5, 1), {.class_code = 3, .number = 4, .id = 5, .row_index = 6});
    std::uint64_t second = doc.add("EvSq", body_of(16, 2), {.number = 8});
    doc.add("Trak", body_of(2, 3));
    ByteBuffer bytes = doc.bytes();

    // With no replacements, the output equals the input byte for byte.
    auto same = rewrite_project_data(bytes, {});
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, bytes);

    // Replacements are keyed by body offset, the value that add returned. Growing the EvSq body
    // from 16 to 32 bytes must update its length field and the file's payload size, and must shift
    // Trak along. The comparison with a freshly built document checks all three.
    auto rewritten = rewrite_project_data(bytes, {{second, body_of(32, 9)}});
    ASSERT_TRUE(rewritten) << rewritten.error().message;
    ProjectDataBuilder expected(2513);
    expected.add("Song", body_of(5, 1), {.class_code = 3, .number = 4, .id = 5, .row_index = 6});
    expected.add("EvSq", body_of(32, 9), {.number = 8});
    expected.add("Trak", body_of(2, 3));
    EXPECT_EQ(*rewritten, expected.bytes());
}

TEST(ProjectDataTest, RewriteRefusesUnknownKeysAndOversizeOutput) {
    ProjectDataBuilder doc;
    std::uint64_t body = doc.add("Song", body_of(4, 1));
    ByteBuffer bytes = doc.bytes();
    // body - 36 is the chunk's header offset, not a body offset, so it names no record.
    auto header_key = rewrite_project_data(bytes, {{body - 36, body_of(1, 0)}});
    ASSERT_FALSE(header_key);
    EXPECT_EQ(header_key.error().message, "Replacement does not name an input record");

    // room is the largest body that keeps the rewritten document within project_data_cap. One byte
    // more is refused with a message of its own.
    const std::uint64_t room = project_data_cap - 24 - 36;
    auto exact = rewrite_project_data(bytes, {{body, body_of(room, 0)}});
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(exact->size(), project_data_cap);
    auto over = rewrite_project_data(bytes, {{body, body_of(room + 1, 0)}});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "This project holds more information than Porterly can read");
}

TEST(ProjectDataTest, ChunkTagOfARawHeaderSpellsTheTagInMemory) {
    ByteBuffer header(36, 0);
    // The raw header holds the tag bytes reversed, while the word logic_chunk_tag returns spells
    // "Song" in memory.
    std::memcpy(header.data(), "gnoS", 4);
    std::uint32_t tag = logic_chunk_tag(header);
    char spelled[4];
    std::memcpy(spelled, &tag, 4);
    EXPECT_EQ(std::string_view(spelled, 4), "Song");
}

}  // namespace
}  // namespace porterly::logic
