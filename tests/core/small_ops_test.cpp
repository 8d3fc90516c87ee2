/*
 * These tests fix the behaviour of small helpers: hex text, ASCII character classes, text made
 * safe for REAPER, and bytes read in reverse. They also cover a scan for the next sounding record
 * in a buffer of 16-byte records, set and map lookups, and SHA-256 hashing both whole and in
 * pieces.
 */
#include "core/bytes/hex.h"
#include "core/text/small_ops.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace porterly::core {
namespace {

TEST(Hex, LowerCaseTwoDigitsPerByte) {
    // Digits are lower case and keep the leading zero.
    EXPECT_EQ(byte_to_hex(0x0a), "0a");
    const std::uint8_t bytes[] = {0x00, 0xff};
    EXPECT_EQ(bytes_to_hex(std::span<const std::uint8_t>(bytes)), "00ff");
    EXPECT_EQ(bytes_to_hex(std::string_view{}), "");
}

TEST(CharacterClasses, AsciiOnly) {
    EXPECT_TRUE(is_ascii_alphanumeric('z'));
    EXPECT_TRUE(is_ascii_alphanumeric('7'));
    EXPECT_FALSE(is_ascii_alphanumeric('_'));
    // Bytes above 127 are never letters or digits here.
    EXPECT_FALSE(is_ascii_alphanumeric(0xe9));
    EXPECT_TRUE(is_hex_digit('F'));
    EXPECT_FALSE(is_hex_digit('g'));
}

TEST(ReaperSafeText, ReplacesQuotesBackslashesAndControls) {
    // Tab and backslash become spaces and the double quote becomes a single quote.
    EXPECT_EQ(reaper_safe_text("a\tb\"c\\d"), "a b'c d");
    // Non-ASCII letters pass through unchanged.
    EXPECT_EQ(reaper_safe_text("caf\u00e9 \u00fcber"), "caf\u00e9 \u00fcber");
    // U+0085 and DEL are control characters and each become one space.
    EXPECT_EQ(reaper_safe_text("x\u0085y\x7fz"), "x y z");
}

TEST(ReversedByteText, ReadsLastToFirst) {
    const std::uint8_t code[] = {0x72, 0x74, 0x73, 0x6e};
    EXPECT_EQ(reversed_byte_text(code), "nstr");
    const std::uint8_t high[] = {0xe9};
    // A high byte comes out as the character with that code, encoded as two UTF-8 bytes.
    EXPECT_EQ(reversed_byte_text(high), "\u00e9");
}

// Builds one 16-byte record: status at byte 0, byte 7 as given, and two 16-bit values stored low
// byte first at bytes 2–3 and 10–11.
std::array<std::uint8_t, 16> event(std::uint8_t status, std::uint16_t value2, std::uint8_t byte7, std::uint16_t value10) {
    std::array<std::uint8_t, 16> record{};
    record[0] = status;
    record[2] = static_cast<std::uint8_t>(value2 & 0xff);
    record[3] = static_cast<std::uint8_t>(value2 >> 8);
    record[7] = byte7;
    record[10] = static_cast<std::uint8_t>(value10 & 0xff);
    record[11] = static_cast<std::uint8_t>(value10 >> 8);
    return record;
}

bool sounds(std::initializer_list<std::array<std::uint8_t, 16>> records) {
    std::vector<std::uint8_t> bytes;
    for (const auto& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
    std::span<const std::uint8_t> view(bytes);
    return find_next_sounding_event(view);
}

TEST(FindNextSoundingEvent, NoteOnControllerAndExtendedRecords) {
    // A status 0x90 record sounds only when its value at bytes 2–3 is nonzero, and not when byte 7
    // is 0x81; with status 0 and byte 7 0x89, the value at bytes 10–11 decides.
    EXPECT_FALSE(sounds({event(0x90, 0, 0x00, 0)}));
    EXPECT_TRUE(sounds({event(0x90, 64, 0x00, 0)}));
    EXPECT_TRUE(sounds({event(0xb3, 1, 0x10, 0)}));
    EXPECT_FALSE(sounds({event(0x80, 64, 0x00, 0)}));
    EXPECT_TRUE(sounds({event(0x00, 0, 0x89, 5)}));
    EXPECT_FALSE(sounds({event(0x00, 0, 0x89, 0)}));
    EXPECT_FALSE(sounds({event(0x90, 64, 0x81, 5)}));
    EXPECT_TRUE(sounds({event(0x90, 0, 0x00, 0), event(0x90, 1, 0x00, 0)}));

    // The position is left just after the sounding record.
    std::vector<std::uint8_t> bytes(48, 0);
    // The second of three records is the sounding one.
    bytes[16] = 0x90;
    bytes[18] = 1;
    std::span<const std::uint8_t> view(bytes);
    ASSERT_TRUE(find_next_sounding_event(view));
    EXPECT_EQ(view.size(), 16u);
}

TEST(SetLookups, IdentityAndKeyAbsence) {
    std::set<std::uint16_t> used{1, 2};
    EXPECT_FALSE(is_identity_free(used, 2));
    EXPECT_TRUE(is_identity_free(used, 3));
    std::map<std::string, int> map{{"gain", 1}};
    EXPECT_FALSE(lacks_text_key(map, std::string("gain")));
    EXPECT_TRUE(lacks_text_key(map, std::string("pan")));
}

}  // namespace
}  // namespace porterly::core

#include "core/bytes/sha256.h"

namespace porterly::core {
namespace {

TEST(Sha256, KnownDigestsWholeAndInPieces) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Sha256 hasher;
    hasher.update("a");
    hasher.update("bc");
    EXPECT_EQ(digest_hex(hasher.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // After finish the hasher is empty again, so hashing "abc" anew matches hashing it in one
    // call.
    hasher.update("abc");  // starts over after finish
    EXPECT_EQ(digest_hex(hasher.finish()), sha256_hex("abc"));
}

}  // namespace
}  // namespace porterly::core
