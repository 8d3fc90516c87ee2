// The property-list writer: its exact layout, sizes and refusals.

#include <gtest/gtest.h>

#include "logic/documents/bplist.h"
#include "logic/writer/bplist_writer.h"

namespace porterly::logic {
namespace {

// Reads width bytes starting at at as one big-endian number. For example, bytes 0x01 0x02 give
// 0x0102. The caller must keep at + width within the buffer.
std::uint64_t be(const ByteBuffer& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

// Holds the three 64-bit trailer fields: the object count, the top object's index and the offset
// table's start.
struct Trailer {
    std::uint64_t objects, top, table;
};

// A binary plist ends in a 32-byte trailer. Byte 6 is the offset-entry width and byte 7 is the
// object-reference width, so this writer is expected to use 4-byte offsets and 2-byte references.
Trailer trailer_of(const ByteBuffer& bytes) {
    const std::size_t at = bytes.size() - 32;
    EXPECT_EQ(bytes[at + 6], 4);
    EXPECT_EQ(bytes[at + 7], 2);
    return {be(bytes, at + 8, 8), be(bytes, at + 16, 8), be(bytes, at + 24, 8)};
}

// Both writers produce fixed sizes and object counts for fixed inputs, and the top object is
// always index 0.
TEST(WriterBplist, MetaDataAndProjectInformationSizes) {
    const ByteBuffer metadata = *write_metadata_plist(12, 48'000, 120.25);
    EXPECT_EQ(metadata.size(), 274u);
    EXPECT_EQ(trailer_of(metadata).objects, 13u);
    EXPECT_EQ(trailer_of(metadata).top, 0u);
    EXPECT_EQ(std::string(metadata.begin(), metadata.begin() + 8), "bplist00");
    EXPECT_EQ(metadata[8], 0xD6);  // the top dictionary, six entries
    const ByteBuffer information = *write_project_information_plist(false);
    EXPECT_EQ(information.size(), 296u);
    EXPECT_EQ(trailer_of(information).objects, 17u);
    EXPECT_EQ(*write_metadata_plist(12, 48'000, 120.25), metadata);  // deterministic
}

// The writer's output must satisfy the project's own reader. For example, NumberOfTracks 255 and
// tempo 120.25 come back as written, and the folder flag round-trips for both values.
TEST(WriterBplist, ReadsBackThroughOurReader) {
    const ByteBuffer metadata = *write_metadata_plist(255, 48'000, 120.25);
    EXPECT_EQ(*read_metadata_integer(metadata, "NumberOfTracks"), 255u);
    EXPECT_EQ(*read_metadata_integer(metadata, "SampleRate"), 48'000u);
    EXPECT_EQ(*read_metadata_integer(metadata, "SongSignatureDenominator"), 4u);
    const auto tempo = read_bplist_value(metadata, "BeatsPerMinute");
    ASSERT_TRUE(tempo);
    ASSERT_TRUE(std::holds_alternative<PlistReal>(*tempo));
    EXPECT_EQ(std::get<PlistReal>(*tempo).value, 120.25);
    for (bool folder : {false, true})
        EXPECT_EQ(*read_has_project_folder(*write_project_information_plist(folder)), folder);
}

// Objects are numbered depth-first: the dict is 0, "a" is 1, the inner dict is 2, "b" is 3, true
// is 4, "c" is 5 and 7 is 6. A dictionary lists all its key references first and its value
// references after.
TEST(WriterBplist, ObjectsAreNumberedDepthFirst) {
    const ByteBuffer bytes = *write_bplist(PlistValue{PlistDict{
        {"a", PlistValue{PlistDict{{"b", PlistValue{true}}}}},
        {"c", PlistValue{std::uint64_t{7}}},
    }});
    const Trailer trailer = trailer_of(bytes);
    ASSERT_EQ(trailer.objects, 7u);  // dict, "a", dict, "b", true, "c", 7
    // Returns the byte offset of object index, taken from the 4-byte entries of the offset table.
    auto object = [&](std::size_t index) { return be(bytes, trailer.table + 4 * index, 4); };
    // Object 0 sits at offset 8, right after the eight-byte "bplist00" header.
    EXPECT_EQ(object(0), 8u);
    // 0xD2 marks a dictionary with two entries.
    EXPECT_EQ(bytes[object(0)], 0xD2);
    EXPECT_EQ(be(bytes, object(0) + 1, 2), 1u);  // key "a"
    EXPECT_EQ(be(bytes, object(0) + 3, 2), 5u);  // key "c"
    EXPECT_EQ(be(bytes, object(0) + 5, 2), 2u);  // the inner dictionary
    EXPECT_EQ(be(bytes, object(0) + 7, 2), 6u);
    // 0x09 is the boolean true.
    EXPECT_EQ(bytes[object(4)], 0x09);
    // 0x13 is an integer of 2^3 = 8 bytes, so the value 7 is stored in eight bytes, as the next
    // check reads back.
    EXPECT_EQ(bytes[object(6)], 0x13);
    EXPECT_EQ(be(bytes, object(6) + 1, 8), 7u);
}

// The low nibble of a container's marker holds counts up to 14, giving 0xDE for fourteen entries.
// Fifteen entries set the nibble to F and follow it with an integer object: 0x11 is a 2-byte
// integer, here 0x000F.
TEST(WriterBplist, CountHeaders) {
    PlistDict fourteen;
    for (int i = 0; i < 14; ++i) fourteen.emplace_back(std::string(1, static_cast<char>('a' + i)), PlistValue{false});
    EXPECT_EQ((*write_bplist(PlistValue{fourteen}))[8], 0xDE);
    PlistDict fifteen = fourteen;
    fifteen.emplace_back("o", PlistValue{false});
    const ByteBuffer bytes = *write_bplist(PlistValue{fifteen});
    EXPECT_EQ(ByteBuffer(bytes.begin() + 8, bytes.begin() + 12), (ByteBuffer{0xDF, 0x11, 0x00, 0x0F}));
}

// Text outside ASCII is refused, both in a value holding a two-byte UTF-8 sequence and in a key.
TEST(WriterBplist, RefusesNonAsciiText) {
    const auto refused = write_bplist(PlistValue{PlistDict{{"0", PlistValue{std::string("Caf\xC3\xA9")}}}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "This project uses characters in its settings that Porterly cannot read");
    EXPECT_FALSE(write_bplist(PlistValue{PlistDict{{"\xC3\xA9", PlistValue{true}}}}));
}

}  // namespace
}  // namespace porterly::logic
