/*
 * Tests the byte helpers: fixed-width reads and writes in either byte order, a cursor that walks a
 * byte span, hex text, and UTF-8 checking and repair. Reads and writes that would reach past the
 * end fail as a whole and change nothing. The same holds at offsets near the top of the 64-bit
 * range, where adding the width would wrap round.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

#include "core/bytes/byte_order.h"
#include "core/bytes/hex.h"
#include "core/text/utf8.h"

namespace porterly::core {
namespace {

TEST(ByteOrder, ReadsBothOrdersInsideTheSpanOnly) {
    const std::array<std::uint8_t, 9> bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xff};
    // Little-endian puts the first byte lowest, so 01 02 reads as 0x0201, and big-endian reads it
    // as 0x0102.
    EXPECT_EQ(load_le<std::uint16_t>(ByteView(bytes), 0), 0x0201u);
    EXPECT_EQ(load_be<std::uint16_t>(ByteView(bytes), 0), 0x0102u);
    EXPECT_EQ(load_le<std::uint32_t>(ByteView(bytes), 1), 0x05040302u);
    EXPECT_EQ(load_be<std::uint32_t>(ByteView(bytes), 1), 0x02030405u);
    // Eight bytes from offset 1 run up to the last byte, 0xff, which becomes the highest byte.
    EXPECT_EQ(load_le<std::uint64_t>(ByteView(bytes), 1), 0xff08070605040302u);
    EXPECT_EQ(load_be<std::uint64_t>(ByteView(bytes), 0), 0x0102030405060708u);
    EXPECT_EQ(load_le<std::uint8_t>(ByteView(bytes), 8), 0xffu);
    // Past the end, and offsets near the top of the range that would wrap when added to.
    for (std::uint64_t at : {std::uint64_t{6}, std::uint64_t{9}, std::uint64_t{100},
                             std::numeric_limits<std::uint64_t>::max() - 1}) {
        EXPECT_FALSE(load_le<std::uint32_t>(ByteView(bytes), at).has_value()) << at;
        EXPECT_FALSE(load_be<std::uint32_t>(ByteView(bytes), at).has_value()) << at;
    }
    // A string_view is accepted as a byte source too.
    EXPECT_EQ(load_be<std::uint16_t>(std::string_view("\x80\x01", 2), 0), 0x8001u);
}

TEST(ByteOrder, WritesWhatItReadsAndNothingPastTheEnd) {
    std::string appended;
    append_le<std::uint32_t>(appended, 0x11223344u);
    append_be<std::uint16_t>(appended, 0xaabbu);
    append_be<std::uint64_t>(appended, 0x0102030405060708u);
    EXPECT_EQ(appended, std::string("\x44\x33\x22\x11\xaa\xbb\x01\x02\x03\x04\x05\x06\x07\x08", 14));

    std::array<std::uint8_t, 6> out{};
    EXPECT_TRUE(store<std::uint32_t>(out, 2, 0xdeadbeefu, Endian::big));
    EXPECT_EQ(load_be<std::uint32_t>(ByteView(out), 2), 0xdeadbeefu);
    EXPECT_TRUE(store<std::uint16_t>(out, 0, 0x1234u, Endian::little));
    EXPECT_EQ(out[0], 0x34);
    EXPECT_FALSE(store<std::uint32_t>(out, 3, 1u, Endian::little));
    EXPECT_FALSE(store<std::uint64_t>(out, std::numeric_limits<std::uint64_t>::max(), 1u, Endian::little));
    // Byte 3 still holds 0xad, from the big-endian write of 0xdeadbeef at offset 2.
    EXPECT_EQ(out[3], 0xad);  // a refused write leaves the bytes as they were
}

TEST(ByteCursor, MovesOnlyOverBytesThatExist) {
    ByteCursor cursor(std::string_view("\x01\x00\x02\x00\x00\x00xyz", 9));
    // The cursor reads little-endian by default. u16 takes two bytes and u32 the next four,
    // leaving the cursor at position 6 with three bytes left.
    EXPECT_EQ(cursor.u16(), 1u);
    EXPECT_EQ(cursor.u32(), 2u);
    EXPECT_FALSE(cursor.u32().has_value());
    EXPECT_EQ(cursor.position(), 6u);  // the failed read did not move it
    auto rest = cursor.take(3);
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(as_text(*rest), "xyz");
    EXPECT_TRUE(cursor.at_end());
    EXPECT_FALSE(cursor.take(1).has_value());
    // seek accepts positions within the 9 bytes and refuses 10.
    EXPECT_FALSE(cursor.seek(10));
    EXPECT_TRUE(cursor.seek(0));

    ByteCursor big(std::string_view("\x12\x34", 2), Endian::big);
    EXPECT_EQ(big.u16(), 0x1234u);
}

TEST(Hex, WritesLowerCaseAndReadsEitherCase) {
    EXPECT_EQ(bytes_to_hex(std::string_view("\x00\x7f\xff\xa5", 4)), "007fffa5");
    EXPECT_EQ(byte_to_hex(0x0b), "0b");
    EXPECT_EQ(bytes_from_hex("007FffA5"), std::string("\x00\x7f\xff\xa5", 4));
    EXPECT_EQ(bytes_from_hex(""), std::string());
    // An odd length, a non-hex character or spaces make the whole text fail.
    for (std::string_view bad : {"0", "0g", "  ", "1-", "abc"}) EXPECT_FALSE(bytes_from_hex(bad).has_value()) << bad;
    EXPECT_EQ(hex_digit_value('F'), 15);
    EXPECT_FALSE(hex_digit_value('G').has_value());
    EXPECT_FALSE(is_hex_digit('/'));
    EXPECT_TRUE(is_hex_digit('a'));
}

TEST(Utf8, ValidatesWellFormedTextOnly) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // Embedded nul bytes are valid, so the text is checked over its full length, not up to the
    // first nul.
    const Case cases[] = {
        {"plain", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true},
        {std::string("nul\0inside", 10), true},
        {"\xc3", false},              // cut short
        {"\xc0\xaf", false},          // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\x80", false},              // stray continuation
        {std::string("ok\0\xff", 4), false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, RepairReplacesOnlyWhatIsBroken) {
    EXPECT_EQ(repair_utf8("caf\xc3\xa9"), "caf\xc3\xa9");
    // The broken byte is replaced by the three-byte sequence shown, and the good bytes around it
    // are left as they were.
    EXPECT_EQ(repair_utf8("a\xff" "b"), "a\xef\xbf\xbd" "b");
    // This mix of overlong, surrogate and cut-short bytes comes out as valid UTF-8.
    EXPECT_TRUE(is_utf8(repair_utf8("\xc0\xaf\xed\xa0\x80 x \xf4")));
}

}  // namespace
}  // namespace porterly::core
