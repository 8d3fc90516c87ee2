/*
 * Tests read_bplist_value, which returns one scalar from the top dictionary of a binary property
 * list, and its wrappers for metadata integers and the project folder flag. Files come from
 * PlistBuilder or are placed by hand. set_trailer then rewrites trailer fields to probe each
 * bound: size, magic, object count, top object, widths, table position, object kinds, cycles, key
 * text and duplicate keys.
 */
#include "logic/documents/bplist.h"

#include <gtest/gtest.h>

#include <bit>

#include "logic/logic_builder.h"

namespace porterly::logic {
namespace {

using testing::PlistBuilder;

constexpr std::string_view damaged = "This settings file is damaged or incomplete";

// Overwrites the big-endian trailer field at `offset` from the trailer's start.
void set_trailer(ByteBuffer& bytes, std::size_t offset, std::uint64_t value, unsigned width) {
    // The trailer is the last 32 bytes, and each field is written most significant byte first.
    std::size_t at = bytes.size() - 32 + offset;
    for (unsigned i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

std::string refusal(const ByteBuffer& bytes, std::string_view key) {
    auto value = read_bplist_value(bytes, key);
    // Reduces a result to accepted or to its refusal message, so each case compares in one line.
    return value ? std::string("accepted") : value.error().message;
}

TEST(BplistTest, ReadsScalarsOfTheTopDictionary) {
    ByteBuffer bytes = PlistBuilder()
                           .integer("NumberOfTracks", 12)
                           .real("BeatsPerMinute", 120.5)
                           .boolean("HasProjectFolder", true)
                           .text("Name", "ignored")
                           .bytes();
    EXPECT_EQ(read_bplist_value(bytes, "NumberOfTracks").value(), PlistScalar{PlistInteger{12}});
    EXPECT_EQ(read_bplist_value(bytes, "BeatsPerMinute").value(), PlistScalar{PlistReal{120.5}});
    EXPECT_EQ(read_bplist_value(bytes, "HasProjectFolder").value(), PlistScalar{PlistBoolean{true}});
    EXPECT_EQ(refusal(bytes, "Name"), damaged);  // a string value is not a scalar this reader returns
    auto missing = read_bplist_value(bytes, "SampleRate");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().item, "SampleRate");
    EXPECT_EQ(missing.error().message, "This project is missing some of its saved information");
    EXPECT_EQ(missing.error().operation, "resolve native Logic media");
}

TEST(BplistTest, ReadsEveryIntegerWidthAndAShortReal) {
    // Hand-placed objects: dict {"a": 0xFF (1 byte), "b": float 120.5, "c": 8-byte top bit set}.
    ByteBuffer bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    auto push = [&](std::initializer_list<std::uint8_t> part) { bytes.insert(bytes.end(), part); };
    push({0xD3, 1, 2, 3, 4, 5, 6});                  // 8: dictionary, keys 1-3, values 4-6
    push({0x51, 'a'});                               // 15
    push({0x51, 'b'});                               // 17
    push({0x51, 'c'});                               // 19
    // Marker 0x10 is a one-byte integer. 0xFF comes back as 255, so single bytes are read
    // unsigned.
    push({0x10, 0xFF});                              // 21
    std::uint32_t bits = std::bit_cast<std::uint32_t>(120.5f);
    // Marker 0x22 is a four-byte real. The float's bits are written big-endian.
    push({0x22, std::uint8_t(bits >> 24), std::uint8_t(bits >> 16), std::uint8_t(bits >> 8), std::uint8_t(bits)});  // 23
    push({0x13, 0x80, 0, 0, 0, 0, 0, 0, 1});         // 28
    // The offset table follows the last object, at 37: 28 plus that integer's nine bytes.
    std::uint8_t table = static_cast<std::uint8_t>(bytes.size());
    push({8, 15, 17, 19, 21, 23, 28});
    bytes.resize(bytes.size() + 32, 0);
    // The trailer sets one-byte offsets and references, seven objects, top object zero, and the
    // table position.
    set_trailer(bytes, 6, 1, 1);
    set_trailer(bytes, 7, 1, 1);
    set_trailer(bytes, 8, 7, 8);
    set_trailer(bytes, 24, table, 8);
    EXPECT_EQ(read_bplist_value(bytes, "a").value(), PlistScalar{PlistInteger{255}});
    EXPECT_EQ(read_bplist_value(bytes, "b").value(), PlistScalar{PlistReal{120.5}});
    EXPECT_EQ(read_bplist_value(bytes, "c").value(), PlistScalar{PlistInteger{0x8000000000000001}});
}

TEST(BplistTest, MatchesUtf16KeysAndRefusesDuplicates) {
    ByteBuffer wide = PlistBuilder().integer("SampleRate", 48'000).utf16_keys().bytes();
    EXPECT_EQ(read_bplist_value(wide, "SampleRate").value(), PlistScalar{PlistInteger{48'000}});
    // The repeated key is refused even though both copies hold the same value.
    ByteBuffer twice = PlistBuilder().integer("SampleRate", 1).integer("Other", 2).integer("SampleRate", 1).bytes();
    auto duplicate = read_bplist_value(twice, "SampleRate");
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().item, "SampleRate");
    EXPECT_EQ(duplicate.error().message, "Duplicate native layout declaration");
}

TEST(BplistTest, DecodesEveryKeySoADamagedLaterKeyRefusesTheFile) {
    ByteBuffer bytes = PlistBuilder().integer("Wanted", 1).integer("Zz", 2).bytes();
    // The second key's ASCII bytes become an invalid UTF-8 sequence.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin("Zz"), std::begin("Zz") + 2);
    // 0xC3 starts a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
    at[0] = 0xC3;
    at[1] = 0x28;
    // Wanted is the first key, so this refusal shows that later keys are decoded too.
    auto value = read_bplist_value(bytes, "Wanted");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().detail.substr(0, 13), "invalid utf-8");
    ByteBuffer lone = PlistBuilder().integer("Wanted", 1).integer("Zz", 2).utf16_keys().bytes();
    // Keys are stored as big-endian UTF-16, so Z is 0x00 0x5A. Replacing the 0x00 makes 0xDC5A.
    auto unit = std::search(lone.begin(), lone.end(), std::begin("\0Z"), std::begin("\0Z") + 2);
    unit[0] = 0xDC;  // a low surrogate with no high one before it
    auto surrogate = read_bplist_value(lone, "Wanted");
    ASSERT_FALSE(surrogate);
    EXPECT_EQ(surrogate.error().detail, "invalid utf-16: lone surrogate found");
}

TEST(BplistTest, RefusesFilesOutsideTheSizeBoundsOrWithoutTheMagic) {
    constexpr std::string_view unbounded = "Expected bounded binary native project information";
    ByteBuffer sound = PlistBuilder().boolean("A", true).bytes();
    // Thirty-nine bytes are refused and 40 pass the size gate: the eight-byte magic plus the
    // 32-byte trailer.
    ByteBuffer short_one(sound.begin(), sound.begin() + 39);
    EXPECT_EQ(refusal(short_one, "A"), unbounded);
    ByteBuffer wrong = sound;
    wrong[7] = '1';
    EXPECT_EQ(refusal(wrong, "A"), unbounded);
    ByteBuffer big(65'537, 0);
    std::copy(sound.begin(), sound.begin() + 8, big.begin());
    EXPECT_EQ(refusal(big, "A"), unbounded);
    ByteBuffer smallest(40, 0);  // passes the size gate; with no room for objects its trailer is unsound
    std::copy(sound.begin(), sound.begin() + 8, smallest.begin());
    EXPECT_EQ(refusal(smallest, "A"), damaged);
}

TEST(BplistTest, AcceptsExactlyTheLargestFile) {
    // One long string value pads the file to exactly 65,536 bytes.
    std::size_t length = 65'000;
    ByteBuffer bytes;
    // Each pass subtracts the excess over 65,536. If the file comes out short, the unsigned
    // subtraction wraps and so adds the shortfall. The extra passes absorb any change in the size
    // of the string's length header.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bytes = PlistBuilder().boolean("A", false).text("pad", std::string(length, 'x')).bytes();
        length -= bytes.size() - 65'536;
    }
    ASSERT_EQ(bytes.size(), 65'536U);
    EXPECT_EQ(read_bplist_value(bytes, "A").value(), PlistScalar{PlistBoolean{false}});
}

TEST(BplistTest, RefusesUnsoundTrailersAndObjects) {
    ByteBuffer sound = PlistBuilder().boolean("A", true).boolean("B", false).bytes();
    ASSERT_EQ(refusal(sound, "A"), "accepted");
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint64_t value;
        unsigned width;
    };
    // The builder's offset table sits just before the trailer. Its five one-byte entries cover the
    // dictionary, two keys and two values.
    const std::size_t table = sound.size() - 32 - 5;
    // Each case corrupts one field of a fresh copy. The object count is set to 0 or 4,097, or the
    // top index to 5 of five. Widths become 0 or 9, or the table overlaps the trailer, starts
    // inside the magic or lies past the end.
    for (const Case& c : {Case{"no objects", 8, 0, 8}, Case{"too many objects", 8, 4'097, 8},
                          Case{"top out of range", 16, 5, 8}, Case{"offset width 0", 6, 0, 1},
                          Case{"ref width 9", 7, 9, 1}, Case{"table one byte short", 24, table + 1, 8},
                          Case{"table below the header", 24, 7, 8}, Case{"table past the end", 24, UINT64_MAX, 8}}) {
        ByteBuffer bytes = sound;
        set_trailer(bytes, c.offset, c.value, c.width);
        EXPECT_EQ(refusal(bytes, "A"), damaged) << c.what;
    }
    ByteBuffer array_top = sound;
    // 0xA4 marks an array of four, so the top object is no longer a dictionary.
    array_top[8] = 0xA4;  // an array marker where the dictionary stands
    EXPECT_EQ(refusal(array_top, "A"), damaged);
    ByteBuffer cycle = sound;
    cycle[9] = 0;  // the first key refers back to the dictionary itself
    EXPECT_EQ(refusal(cycle, "A"), damaged);
    ByteBuffer outside = sound;
    outside[table] = 200;  // the dictionary's offset entry points past the table
    EXPECT_EQ(refusal(outside, "A"), damaged);
}

TEST(BplistTest, MetadataIntegersAndTheProjectFolderFlagUseTheirOwnProblems) {
    ByteBuffer metadata = PlistBuilder().integer("NumberOfTracks", 3).real("BeatsPerMinute", 120.0).bytes();
    // The wrappers report their own operation, item, detail and advice. A missing key's detail
    // puts the key before the generic message.
    EXPECT_EQ(read_metadata_integer(metadata, "NumberOfTracks").value(), 3U);
    auto real = read_metadata_integer(metadata, "BeatsPerMinute");
    ASSERT_FALSE(real);
    EXPECT_EQ(real.error().operation, "read saved Logic intake");
    EXPECT_EQ(real.error().item, "MetaData.plist");
    EXPECT_EQ(real.error().message, "This file is damaged or incomplete, so the project's saved settings could not be read");
    EXPECT_EQ(real.error().detail, "BeatsPerMinute is not an integer");
    EXPECT_EQ(real.error().advice,
              "Restore this project's MetaData.plist from a backup or an earlier save. Or open the project in its music "
              "app and save it again. Then review it again. Your original was not changed");
    auto missing = read_metadata_integer(metadata, "SampleRate");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().detail, "SampleRate: This project is missing some of its saved information");

    // The project folder flag must be a boolean, so an integer 1 is refused.
    EXPECT_TRUE(read_has_project_folder(PlistBuilder().boolean("HasProjectFolder", true).bytes()).value());
    auto integer = read_has_project_folder(PlistBuilder().integer("HasProjectFolder", 1).bytes());
    ASSERT_FALSE(integer);
    EXPECT_EQ(integer.error().operation, "read Logic project layout");
    EXPECT_EQ(integer.error().item, "ProjectInformation.plist");
    EXPECT_EQ(integer.error().detail, "HasProjectFolder is not a boolean");
}

}  // namespace
}  // namespace porterly::logic
