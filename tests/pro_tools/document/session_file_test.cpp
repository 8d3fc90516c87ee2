/*
 * Tests how a stored session is opened. The 20-byte header is checked in a fixed order, and the
 * encoding layers of types 1 and 5 are removed. Top-level blocks are listed, with bytes that begin
 * no block stepped over. Exactly one session index must exist, and it must be the one pointed to.
 * Further tests cover bounded integer and name decoding, counted lists and single children, the
 * constant-tempo block, and patches that apply only where the bytes still match.
 */
#include "pro_tools/document/session_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pro_tools/document/child_blocks.h"
#include "pro_tools/document/document_fields.h"
#include "pro_tools/session_blocks.h"

namespace porterly::pro_tools {
namespace {

using testing::Block;
using testing::ByteWriter;
using testing::SessionBuilder;

// Returns "item: message" for a refused open after checking that the session-reading operation
// refused it; returns empty if the open succeeded.
std::string refusal(const core::Result<SessionDocument>& opened) {
    EXPECT_FALSE(opened.has_value());
    if (opened) return "";
    EXPECT_EQ(opened.error().operation, "read Pro Tools session");
    return opened.error().item + ": " + opened.error().message;
}

// The header is 1 + 16 + 3 = 20 bytes: a leading 3, a text of sixteen bit characters, then the
// byte order, the encoding and a key byte at index 19.
Bytes header(std::string_view bits = "0010111100101010", std::uint8_t order = 0, std::uint8_t encoding = 5) {
    return ByteWriter().u8(3).text(bits).u8(order).u8(encoding).u8(0xff);
}

TEST(SessionHeader, RefusesEachHeaderFaultInOrder) {
    struct Case {
        Bytes file;
        std::string expected;
    };
    // 19 bytes, one short of a header.
    Bytes short_file = header();
    short_file.pop_back();
    Bytes wrong_first = header();
    wrong_first[0] = 4;
    // The checks run in order: length, first byte, bit text, then byte order before encoding. So
    // order 1 with the unsupported encoding 9 reports the byte order, and a valid header alone
    // fails next on the missing session index.
    const Case cases[] = {
        {short_file, "header: This file does not contain a supported Pro Tools session header"},
        {wrong_first, "header: This file does not contain a supported Pro Tools session header"},
        {header("0010111100101012"), "header: This file does not contain a supported Pro Tools session header"},
        {header("0010111100101010", 1, 9), "byte order: This native byte-order profile is not qualified"},
        {header("0010111100101010", 0, 2), "encoding: This session encoding is not supported"},
        {header(), "session index: The saved session index header is missing or damaged"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(open_session_document(c.file)), c.expected);
}

TEST(SessionHeader, LayerOfEncodingOneChangesEveryByte) {
    // Key index 2: 53 * 2 = 106 is the stored key byte; byte p is XORed with 2p.
    Bytes plain = ByteWriter().bytes(header()).zeros(300);
    // Byte 18 is the encoding and byte 19 the key byte.
    plain[18] = 1;
    plain[19] = 106;
    const Bytes stored = *check_session_header(plain);
    // The header itself is never encoded.
    for (std::size_t p = 0; p < 20; ++p) EXPECT_EQ(stored[p], plain[p]);
    // With an all-zero body, the stored bytes show the key stream: byte 20 becomes 40, byte 21
    // becomes 42, and so on modulo 256.
    for (std::size_t p = 20; p < plain.size(); ++p) EXPECT_EQ(stored[p], static_cast<std::uint8_t>(2 * p)) << p;
    // The layer is an XOR, so applying it again restores the plain bytes.
    EXPECT_EQ(*check_session_header(stored), plain);
}

TEST(SessionHeader, LayerOfEncodingFiveChangesEvery4096Bytes) {
    // Key index 3: 11 * 3 = 33; the key byte steps by 256 - 3 every 4,096 bytes.
    Bytes plain = ByteWriter().bytes(header()).zeros(3 * 4096);
    plain[19] = 33;
    const Bytes stored = *check_session_header(plain);
    EXPECT_EQ(stored[20], 0);
    EXPECT_EQ(stored[4095], 0);
    // Zero plain bytes expose the key: 0 through the first 4096-byte page, then 253, then 250.
    EXPECT_EQ(stored[4096], 253);
    EXPECT_EQ(stored[8191], 253);
    EXPECT_EQ(stored[8192], 250);
    EXPECT_EQ(*check_session_header(stored), plain);
}

TEST(SessionDocument, ListsTopLevelBlocksAndSkipsBytesThatBeginNone) {
    SessionBuilder session;
    // The payload starts with a "Z" and a header-shaped run, which must not be listed as a block
    // of its own.
    Block outer(0x1000, ByteWriter().text("Z").u16(1).u32(2).u16(0x0002));  // a "Z" inside a payload
    // "ZZ junk" begins no valid block, so the reader steps over it.
    session.add(outer.named("outer")).add_raw(ByteWriter().text("ZZ junk")).add(Block(0x2000, Bytes{}).named("last"));
    const Bytes stored = session.stored(1, 53);
    const auto document = open_session_document(stored);
    ASSERT_TRUE(document) << document.error().message;
    ASSERT_EQ(document->sections.size(), 3u);
    // The first section is the builder's session index.
    EXPECT_EQ(document->sections[0].start, first_block_offset);
    EXPECT_EQ(document->sections[1].start, session.offset("outer"));
    // A block header is 9 bytes: 'Z', a u16, a u32 length and a u16 content type.
    EXPECT_EQ(document->sections[1].payload_start, session.offset("outer") + 9);
    EXPECT_EQ(document->sections[2].start, session.offset("last"));
    EXPECT_EQ(document->sections[2].content_type, 0x2000);
    const Bytes plain = session.plain();
    // Past the header, the document image equals the decoded plain content.
    EXPECT_TRUE(std::equal(plain.begin() + 20, plain.end(), document->image.begin() + 20, document->image.end()));
}

TEST(SessionDocument, BlockRunningPastTheFileIsSteppedOver) {
    SessionBuilder session;
    session.add(Block(0x1000, ByteWriter().u32(1)));
    Bytes plain = session.plain();
    // A header claiming more bytes than the file holds, then a real block after it.
    ByteWriter tail;
    // The first header claims 1000 bytes that are not there; the second is a complete block.
    tail.u8('Z').u16(1).u32(1000).u16(0x3000).u8('Z').u16(1).u32(2).u16(0x3001);
    plain.insert(plain.end(), tail.data().begin(), tail.data().end());
    const auto document = open_session_document(testing::scramble(plain, 5, 0xff));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->sections.back().content_type, 0x3001);
    // The sections are the index, the 0x1000 block and the 0x3001 block; the overlong block is
    // dropped.
    EXPECT_EQ(document->sections.size(), 3u);
}

TEST(SessionDocument, IndexMustBeTheOnePointedTo) {
    SessionBuilder twice;
    twice.add(Block(session_index_type, ByteWriter().u32(0)));
    // A second index block is refused as ambiguous.
    EXPECT_EQ(refusal(open_session_document(twice.stored())),
              "the Pro Tools session file: Session section identity is ambiguous");

    Bytes moved = SessionBuilder().plain();
    // Changing byte 27 of the builder's index makes the index point elsewhere, and the open is
    // refused.
    moved[27] = 40;
    EXPECT_EQ(refusal(open_session_document(testing::scramble(moved, 5, 0))),
              "session index: The saved session index points to the wrong section");
}

TEST(SessionFields, FieldReadsAreBounded) {
    const Bytes bytes = ByteWriter().u64(0x0102030405060708).u8(9);
    // Fields are little-endian: bytes 1 to 8 are 07 06 05 04 03 02 01 09, which read as
    // 0x0901020304050607.
    EXPECT_EQ(*decode_session_field(bytes, 1, 8), 0x0901020304050607u);
    EXPECT_EQ(*decode_session_field(bytes, 0, 2), 0x0708u);
    const auto truncated = decode_session_field(bytes, 2, 8);
    EXPECT_EQ(truncated.error().message, "Session field is truncated");
    // The item is the offset of the read, here 2, since 2 + 8 runs past the 9 bytes.
    EXPECT_EQ(truncated.error().item, "2");
    EXPECT_EQ(decode_session_field(bytes, 0, 9).error().message, "Unsupported integer width");
    // An offset at the top of the range is reported as overflow, not as truncation.
    EXPECT_EQ(decode_session_field(bytes, ~std::uint64_t{0}, 2).error().message, "Field length overflow");
}

TEST(SessionFields, NamesAreCountedUtf8WithoutControlCharacters) {
    const auto name_of = [](const Bytes& payload) {
        SessionBuilder session;
        session.add(Block(0x1000, payload));
        const auto document = open_session_document(session.stored());
        return decode_track_name(document->image, document->sections[1]);
    };
    // A zero length gives an empty name that consumed only its 4-byte prefix; the byte after it is
    // left alone.
    const auto empty = name_of(ByteWriter().u32(0).u8(7));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, "");
    EXPECT_EQ(empty->consumed, 4u);
    EXPECT_EQ(name_of(ByteWriter().name("Kick \xc3\xa9")).value().text, "Kick \xc3\xa9");
    EXPECT_EQ(name_of(ByteWriter().name("a\tb")).error().message, "Track name contains unsupported control characters");
    // C2 85 is U+0085, a C1 control, and is refused like the tab.
    EXPECT_EQ(name_of(ByteWriter().name("a\xc2\x85")).error().message,
              "Track name contains unsupported control characters");
    // FF is never valid UTF-8.
    EXPECT_EQ(name_of(ByteWriter().name("a\xff")).error().message, "A track name has characters Porterly cannot read");
    // The length says 5, but only 3 bytes follow.
    EXPECT_EQ(name_of(ByteWriter().u32(5).text("abc")).error().message, "Track name is truncated");
    const auto short_payload = name_of(ByteWriter().u16(1));
    EXPECT_EQ(short_payload.error().message, "Session field is truncated");
    // Two bytes cannot hold the 4-byte length, so the field read at offset 0 fails.
    EXPECT_EQ(short_payload.error().item, "0");
}

TEST(SessionFields, CountedListsMustHoldTheirDeclaredEntries) {
    SessionBuilder session;
    // The list declares 2 entries and holds two 0x1052 children and one 0x1000 child.
    session.add(Block(0x1054, ByteWriter().u32(2), {Block(0x1052, {}), Block(0x1000, {}), Block(0x1052, {})}));
    const auto document = open_session_document(session.stored());
    // Only children of the requested type are counted, so 0x1052 gives 2 and 0x1000 gives only 1.
    EXPECT_EQ(read_list_section(*document, 0x1054, 0x1052)->size(), 2u);
    EXPECT_EQ(read_list_section(*document, 0x1054, 0x1000).error().message,
              "Declared and observed session content counts disagree");
    EXPECT_EQ(read_list_section(*document, 0x1058, 0x1057).error().message, "Required session section is missing");
    // Two 0x1052 children make the single-child lookup fail as ambiguous.
    EXPECT_EQ(single_child(*document, document->sections[1], 0x1052).error().message,
              "Track binding is missing or ambiguous; no alternate playlist was substituted");
    EXPECT_EQ(single_child(*document, document->sections[1], 0x1000)->content_type, 0x1000);
}

TEST(SessionFields, ConstantTempo) {
    const auto tempo_of = [](Bytes payload) {
        SessionBuilder session;
        session.add(Block(content::constant_tempo, std::move(payload)));
        return read_constant_tempo(*open_session_document(session.stored()));
    };
    const auto read = tempo_of(testing::constant_tempo_payload(97.5, 480, 12345));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (ConstantTempo{97.5, 480, 12345}));
    // The smallest positive double is still a positive tempo and is accepted.
    EXPECT_TRUE(tempo_of(testing::constant_tempo_payload(5e-324, 1, 0)));

    Bytes longer = testing::constant_tempo_payload(120, 960, 0);
    longer.push_back(0);
    Bytes shorter = testing::constant_tempo_payload(120, 960, 0);
    shorter.pop_back();
    Bytes ramp = testing::constant_tempo_payload(120, 960, 0);
    ramp[11] = 2;
    // The payload length must match exactly; one byte more or one byte less is refused as another
    // layout.
    for (const Bytes& payload : {longer, shorter}) {
        EXPECT_EQ(tempo_of(payload).error().message, "This tempo-map layout is not supported");
    }
    // A different value at byte 11 is refused as a changing-tempo layout.
    EXPECT_EQ(tempo_of(ramp).error().message, "Changing tempo or an unknown timestamp layout requires another profile");
    // Zero, negative and NaN tempos are all refused, and so is a zero tick grid below.
    for (double bad : {0.0, -120.0, std::nan("")}) {
        EXPECT_EQ(tempo_of(testing::constant_tempo_payload(bad, 960, 0)).error().message,
                  "The tempo or timing grid is not one Porterly can use");
    }
    EXPECT_EQ(tempo_of(testing::constant_tempo_payload(120, 0, 0)).error().message,
              "The tempo or timing grid is not one Porterly can use");
}

TEST(SessionFields, PatchAppliesOnlyWhereTheBytesStillMatch) {
    // The header fills bytes 0 to 19, and "abcdef" fills bytes 20 to 25.
    Bytes image = ByteWriter().bytes(header()).text("abcdef");
    const Bytes before = image;
    const auto patch = [&](std::uint64_t offset, std::string_view expected, std::string_view replacement) {
        return patch_edit_range(image, offset, byte_view(expected), byte_view(replacement));
    };
    // Bytes 19 and 20 do match here, yet the edit starts inside the header and is refused.
    EXPECT_EQ(patch(19, "\xff" "a", "xy").error().message,
              "The requested edit no longer matches the preserved session");
    // The replacement must be as long as the expected bytes.
    EXPECT_EQ(patch(20, "abc", "xy").error().message, "The requested edit no longer matches the preserved session");
    // A mismatch reports the edit's offset as the item.
    EXPECT_EQ(patch(21, "bcx", "xyz").error().item, "21");
    // The range reaches one byte past the end of the image.
    EXPECT_EQ(patch(24, "ef?", "xyz").error().message, "The requested edit no longer matches the preserved session");
    EXPECT_EQ(patch(~std::uint64_t{0}, "ab", "xy").error().message, "Edit range overflow");
    // Failed patches leave the image untouched.
    EXPECT_EQ(image, before);
    ASSERT_TRUE(patch(20, "ab", "xy"));
    // A matching edit of the same length is written in place.
    EXPECT_EQ(char_view(ByteView(image).subspan(20)), "xycdef");
}

}  // namespace
}  // namespace porterly::pro_tools
