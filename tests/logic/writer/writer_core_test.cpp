// The writer core: field writers, names, identities and the registry, emission, clock and ticks.

#include <gtest/gtest.h>

#include <cstring>

#include "logic/templates/embedded_templates.h"
#include "logic/writer/native_document.h"
#include "logic/writer/native_fields.h"
#include "logic/writer/native_identity.h"
#include "logic/writer/timing_profile.h"

namespace porterly::logic {
namespace {

// Builds a record whose body is size zero bytes, with a default header.
ChunkRecord record_with_body(std::size_t size) {
    ChunkRecord record;
    record.body.assign(size, 0);
    return record;
}

// Writes value little-endian at at. For example, 0x01020304 is stored as 04 03 02 01.
void put_u32(ByteBuffer& body, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) body[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The little-endian reader that matches put_u32.
std::uint32_t u32(const ByteBuffer& body, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | body[at + static_cast<std::size_t>(i)];
    return value;
}

// 65,536 needs three bytes, so it cannot go in a 2-byte field, and width 5 is refused outright.
// Offset 5 with width 4 needs bytes 5..8 of an 8-byte body. UINT64_MAX - 1 plus 4 wraps around,
// which is reported as an overflow rather than as an incomplete field.
TEST(WriterFields, IntWidthsValuesAndBounds) {
    ByteBuffer body(8, 0);
    EXPECT_EQ(write_native_int(body, 0, 65'536, 2).error().message, "A musical value exceeds the native field capacity");
    EXPECT_EQ(write_native_int(body, 0, 1, 5).error().message, "A musical value exceeds the native field capacity");
    ASSERT_TRUE(write_native_int(body, 4, 0xFFFF'FFFFu, 4));
    EXPECT_EQ(u32(body, 4), 0xFFFF'FFFFu);
    const auto past = write_native_int(body, 5, 1, 4);
    EXPECT_EQ(past.error().message, "The native field is incomplete");
    EXPECT_EQ(past.error().item, "5");
    EXPECT_EQ(write_native_int(body, UINT64_MAX - 1, 1, 4).error().message, "Field range overflow");
    EXPECT_EQ(body, (ByteBuffer{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));  // refusals wrote nothing
    // write_native_u64 writes eight bytes little-endian, so starting at 1 would need a ninth byte.
    EXPECT_EQ(write_native_u64(body, 1, 7).error().message, "Native audio field is incomplete");
    ASSERT_TRUE(write_native_u64(body, 0, 0x0102030405060708u));
    EXPECT_EQ(body[0], 0x08);
    EXPECT_EQ(body[7], 0x01);
}

// Width is validated before the range: offset 100 with width 0 reports the width even though the
// offset is also out of range.
TEST(WriterFields, ReadNativeFieldChecksWidthFirst) {
    const ByteBuffer body(8, 0xAB);
    EXPECT_EQ(read_native_field(body, 100, 0).error().message, "Invalid field width");
    EXPECT_EQ(read_native_field(body, 0, 5).error().message, "Invalid field width");
    EXPECT_EQ(*read_native_field(body, 4, 4), 0xABABABABu);
    EXPECT_EQ(read_native_field(body, 5, 4).error().message, "Incomplete native record");
}

// The field is a 2-byte little-endian length followed by text. The old field spans offsets 1..6;
// the new one is length 3, "xyz" and a terminating zero. Here that happens to end at the same
// offset 7, so 0x11 0x22 stay in place.
TEST(WriterFields, NameFieldReplacesAndMovesLaterBytes) {
    ChunkRecord record = record_with_body(12);
    record.body = {0xEE, 4, 0, 'a', 'b', 'c', 'd', 0x11, 0x22};  // field at 1, then two bytes
    const auto end = write_native_name(record, 1, "xyz");
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 7u);  // offset + 2 + 3 + 1
    EXPECT_EQ(record.body, (ByteBuffer{0xEE, 3, 0, 'x', 'y', 'z', 0, 0x11, 0x22}));

    // The length says 9, but only two text bytes follow.
    ChunkRecord short_field = record_with_body(0);
    short_field.body = {9, 0, 'a', 'b'};
    EXPECT_EQ(write_native_name(short_field, 0, "n").error().message, "The native name field is incomplete");
    // Both an empty name and a name with an embedded zero byte count as having no name.
    EXPECT_EQ(write_native_name(record, 1, "").error().message, "A new track needs a name");
    EXPECT_EQ(write_native_name(record, 1, std::string_view("a\0b", 3)).error().message, "A new track needs a name");
    // 65,536 characters do not fit a 2-byte length.
    EXPECT_EQ(write_native_name(record, 1, std::string(65'536, 'n')).error().message,
              "The name exceeds the native text capacity");
}

// Record counts may reach the full 32-bit range, while identity counts stop at 65,535. A refusal
// reports the count in decimal as its item.
TEST(WriterFields, CountChecks) {
    EXPECT_EQ(*check_record_count(0xFFFF'FFFFu), 0xFFFF'FFFFu);
    EXPECT_EQ(check_record_count(0x1'0000'0000u).error().message, "Native audio record capacity exceeded");
    EXPECT_EQ(*check_identity_count(65'535), 65'535);
    EXPECT_EQ(check_identity_count(65'536).error().item, "65536");
}

// Identities are derived only from name and number, so equal inputs give equal bytes. Byte 6
// carries version nibble 8 and byte 8 carries the variant bits 10, as in the standard UUID layout.
TEST(WriterIdentity, DeterministicVersion8Layout) {
    const NativeIdentity first = native_identity("Bass", 92);
    EXPECT_EQ(first, native_identity("Bass", 92));
    EXPECT_NE(first, native_identity("Bass", 96));
    EXPECT_NE(first, native_identity("Bast", 92));
    for (const auto& identity : {first, native_identity("", 0), native_identity("Drums", 0xFFFF'FFFFu)}) {
        EXPECT_EQ(identity[6] & 0xF0, 0x80);
        EXPECT_EQ(identity[8] & 0xC0, 0x80);
    }
}

// A Song body with a wide and a narrow table of kind 20 (84, 88) and of kind 23 (numbers 4, 8).
// Kind 20 comes first: a kind-23 record numbered 20 followed, one stride later, by a kind-20
// record would form a second run of kind 20.
ByteBuffer registry_body() {
    // The 16-byte zero prefix puts the first table at offset 16. Each table adds count × stride +
    // 4 bytes, so the tables start at 16 (kind 20, wide), 68 (kind 20, narrow), 104 (kind 23,
    // wide) and 156 (kind 23, narrow).
    ByteBuffer body(16, 0);
    // Appends one record per number, with the kind at +0, the number at +4 and 0x5A filling the
    // rest. Four zero bytes then close the table.
    auto table = [&](std::uint32_t kind, std::initializer_list<std::uint32_t> numbers, std::size_t stride) {
        for (std::uint32_t number : numbers) {
            const std::size_t at = body.size();
            body.resize(at + stride, 0x5A);
            put_u32(body, at, kind);
            put_u32(body, at + 4, number);
        }
        body.resize(body.size() + 4, 0);
    };
    table(20, {84, 88}, 24);
    table(20, {84, 88}, 16);
    table(23, {4, 8}, 24);
    table(23, {4, 8}, 16);
    return body;
}

// Number 8 already exists, so registering it overwrites identity bytes in place. The wide record
// takes 16 bytes at +8 and the narrow record takes 8 bytes at +8..+15, and the body length does
// not change.
TEST(WriterRegistry, OverwriteKeepsLength) {
    ChunkRecord song = record_with_body(0);
    song.body = registry_body();
    const std::size_t size = song.body.size();
    NativeIdentity identity{};
    identity.fill(0x77);
    ASSERT_TRUE(register_sequence_identity(song, 8, identity));
    EXPECT_EQ(song.body.size(), size);
    // 104, the start of the wide kind-23 table, as laid out in registry_body.
    const std::size_t wide = 16 + 52 + 36;
    EXPECT_EQ(song.body[wide + 24 + 8], 0x77);           // wide record of 8
    EXPECT_EQ(song.body[wide + 52 + 16 + 8], 0x77);      // narrow record of 8
    EXPECT_EQ(song.body[wide + 52 + 16 + 15], 0x77);
}

// Numbers step by 4, so 18 is refused as misaligned without touching the body. Number 0 would come
// before the first entry 4 and is refused too.
TEST(WriterRegistry, SequenceGapsAreFilledAndMisalignmentRefused) {
    ChunkRecord song = record_with_body(0);
    song.body = registry_body();
    const ByteBuffer before = song.body;
    EXPECT_EQ(register_sequence_identity(song, 18, native_identity("x", 18)).error().message,
              "Native sequence identity is misaligned");
    EXPECT_EQ(song.body, before);
    EXPECT_EQ(register_sequence_identity(song, 4 - 4, native_identity("x", 0)).error().message,
              "New identity must follow the existing ordered table");

    const NativeIdentity identity = native_identity("Lead", 20);
    // Registering 20 after 8 fills the gap: 12 and 16 are added with zero identities, and 20 is
    // added with the given one. That makes three records per table, 3 × 24 + 3 × 16 bytes in all.
    ASSERT_TRUE(register_sequence_identity(song, 20, identity));
    EXPECT_EQ(song.body.size(), before.size() + 3 * 24 + 3 * 16);
    // Wide table: 4, 8, then 12 and 16 with zero identities and 20 with the identity.
    const std::size_t wide = 16 + 52 + 36;
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(u32(song.body, wide + 24 * i), 23u);
        EXPECT_EQ(u32(song.body, wide + 24 * i + 4), 4 + 4 * i);
    }
    EXPECT_EQ(song.body[wide + 24 * 2 + 8], 0);
    EXPECT_TRUE(std::memcmp(&song.body[wide + 24 * 4 + 8], identity.data(), 16) == 0);
    // The narrow table now starts after five 24-byte wide records and the 4-byte terminator.
    const std::size_t narrow = wide + 5 * 24 + 4;
    EXPECT_EQ(u32(song.body, narrow + 16 * 4 + 4), 20u);
    EXPECT_TRUE(std::memcmp(&song.body[narrow + 16 * 4 + 8], identity.data(), 8) == 0);

    // Track identities go in the kind-20 tables. 92 directly follows 88, adding one record to each
    // of those tables, for 4 × 24 + 4 × 16 bytes over the original.
    const auto track = register_track_identity(song, 92, identity);
    ASSERT_TRUE(track) << track.error().message;
    EXPECT_EQ(song.body.size(), before.size() + 4 * 24 + 4 * 16);
}

TEST(WriterRegistry, AmbiguousOrMissingTablesAreRefused) {
    ChunkRecord song = record_with_body(0);
    song.body = registry_body();
    // Bytes 104..151 are the two wide kind-23 records without their terminator. Appending them
    // creates a second run of kind 23, which makes the lookup ambiguous.
    const ByteBuffer wide_table(song.body.begin() + 104, song.body.begin() + 152);
    song.body.insert(song.body.end(), wide_table.begin(), wide_table.end());  // a second 2-record run
    EXPECT_EQ(register_sequence_identity(song, 12, {}).error().message,
              "The native identity table is missing or ambiguous");

    // A lone kind-23 record in a 40-byte body is not accepted as a table.
    ChunkRecord single = record_with_body(40);
    put_u32(single.body, 0, 23);
    EXPECT_EQ(register_sequence_identity(single, 12, {}).error().message,
              "The native identity table is missing or ambiguous");
}

// The document header is 24 bytes. An empty template must parse to no records and emit its exact
// bytes.
TEST(WriterDocument, EmptyTemplateAndRoundTrip) {
    ByteBuffer bytes{0x23, 0x47, 0xC0, 0xAB, 0xCE, 0x09, 3, 0, 4, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto empty = parse_template_document(bytes);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->records.empty());
    EXPECT_EQ(*emit_project_data(*empty), bytes);

    ChunkRecord song = record_with_body(0);
    // Tags are stored with their four bytes reversed, so "gnoS" reads as tag Song. logic_chunk_tag
    // packs the stored bytes with the first one highest.
    std::memcpy(song.header.data(), "gnoS", 4);
    song.body = {1, 2, 3};
    NativeDocument document = *empty;
    document.records.push_back(song);
    const ByteBuffer emitted = *emit_project_data(document);
    // Each record adds a 36-byte header plus its body, here 24 + 36 + 3.
    EXPECT_EQ(emitted.size(), 24u + 36 + 3);
    // The header field at 16 holds the byte count after the document header: 36 + 3 = 39, and 36 +
    // 13 = 49 once the body grows.
    EXPECT_EQ(u32(emitted, 16), 39u);
    const NativeDocument parsed = *parse_template_document(emitted);
    ASSERT_EQ(parsed.records.size(), 1u);
    EXPECT_TRUE(record_has_tag(parsed.records[0], "Song"));
    EXPECT_EQ(logic_chunk_tag(parsed.records[0].header), 0x676E6F53u);
    EXPECT_EQ(*emit_project_data(parsed), emitted);

    document.records[0].body.resize(13);
    const ByteBuffer grown = *emit_project_data(document);
    EXPECT_EQ(u32(grown, 16), 49u);
    // The record header field at 28 holds the body size, read at 24 + 28 in the emitted bytes.
    EXPECT_EQ(u32(grown, 24 + 28), 13u);
}

// The size is built as 24 plus 36 + body for each record. The last body then grows until the
// document sits one byte over the 67,108,864-byte cap.
TEST(WriterDocument, EmissionStopsAtTheDocumentCap) {
    NativeDocument document = *parse_template_document(base_project_template());
    std::size_t size = 24;
    for (const ChunkRecord& record : document.records) size += 36 + record.body.size();
    document.records.back().body.resize(document.records.back().body.size() + (67'108'864 - size) + 1);
    const auto refused = emit_project_data(document);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "This project file is damaged, incomplete or too large for Porterly");
}

// Only 44.1 kHz and 48 kHz have clock codes. Any other rate is refused, naming the rate and the
// operation.
TEST(WriterTiming, ClockCodes) {
    EXPECT_EQ(*encode_logic_clock(44'100), (LogicClock{6, 0xE970}));
    EXPECT_EQ(*encode_logic_clock(48'000), (LogicClock{0, 0xF8AC}));
    const auto refused = encode_logic_clock(96'000);
    EXPECT_EQ(refused.error().item, "96000");
    EXPECT_EQ(refused.error().operation, "encode Logic project clock");
}

// Ticks scale by 960 over the source resolution, and only exact results are accepted. At 480 per
// quarter, 1 tick becomes 2. At 1000 per quarter, 960 / 1000 is not whole, so it is refused. A
// zero resolution, a result past 32 bits, or a product that overflows 64 bits is also refused.
TEST(WriterTiming, TicksAreExactOrRefused) {
    EXPECT_EQ(*to_logic_ticks(480, "Bass", 1), 2u);
    EXPECT_EQ(*to_logic_ticks(960, "Bass", 0xFFFF'FFFFu), 0xFFFF'FFFFu);
    EXPECT_EQ(to_logic_ticks(1000, "Bass", 1).error().message,
              "A note falls between Logic's supported musical ticks; exact timing cannot be preserved");
    EXPECT_EQ(to_logic_ticks(0, "Bass", 1).error().message, "Source musical resolution is missing");
    EXPECT_EQ(to_logic_ticks(960, "Bass", 0x1'0000'0000u).error().message, "A note exceeds Logic's musical time range");
    EXPECT_EQ(to_logic_ticks(1, "Bass", UINT64_MAX).error().message, "A note exceeds Logic's musical time range");
}

// Checks run in a fixed order: the creation profile is refused before the track count is looked
// at. Track counts of 0 and 256 are refused while 255 passes. The tempos 120.5, 19 and 401 are
// refused, and 96 kHz fails outright.
TEST(WriterTiming, AudioProfileOrder) {
    EXPECT_EQ(check_logic_audio_profile(48'000, 3, 4, 0, 120.0).error().item, "audio creation profile");
    EXPECT_EQ(check_logic_audio_profile(48'000, 4, 4, 0, 120.0).error().item, "track inventory");
    EXPECT_EQ(check_logic_audio_profile(48'000, 4, 4, 256, 120.0).error().item, "track inventory");
    EXPECT_TRUE(check_logic_audio_profile(44'100, 4, 4, 255, 120.0));
    for (double tempo : {120.5, 19.0, 401.0})
        EXPECT_EQ(check_logic_audio_profile(48'000, 4, 4, 1, tempo).error().item, "tempo");
    EXPECT_FALSE(check_logic_audio_profile(96'000, 3, 4, 0, 120.0));
}

}  // namespace
}  // namespace porterly::logic
