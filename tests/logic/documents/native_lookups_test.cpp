/*
 * Tests the lookups over parsed project data. Builders lay out chunks with chosen tags, numbers,
 * class codes, ids and body sizes. Each lookup is drained from a span until it returns nothing,
 * recording body offsets. Further cases cover channel identities, gain chunks, region events,
 * anchors, bounded little-endian field reads, template records and kept tracks.
 */
#include "logic/documents/native_lookups.h"

#include <gtest/gtest.h>

#include "logic/logic_builder.h"

namespace porterly::logic {
namespace {

using testing::ChunkFields;
using testing::ProjectDataBuilder;
using testing::put_le;

struct Parsed {
    ByteBuffer bytes;
    std::vector<ProjectDataChunk> chunks;
};

Parsed parse(const ProjectDataBuilder& doc) {
    Parsed parsed{doc.bytes(), {}};
    parsed.chunks = parse_project_data(parsed.bytes).value();
    return parsed;
}

// The span is taken by copy, so the caller's span is not consumed. Each lookup must advance it
// past what it returned, or the loop would not end.
std::vector<std::uint64_t> offsets_of(ChunkSpan chunks, auto next) {
    std::vector<std::uint64_t> found;
    while (const ProjectDataChunk* chunk = next(chunks)) found.push_back(chunk->body_offset);
    return found;
}

TEST(NativeLookupsTest, ChunkFiltersTestTagNumberClassIdAndLength) {
    ProjectDataBuilder doc;
    std::uint64_t song = doc.add("Song", ByteBuffer(4));
    std::uint64_t region_seq = doc.add("MSeq", ByteBuffer(4), {.class_code = 23, .number = 5});
    doc.add("MSeq", ByteBuffer(4), {.class_code = 22, .number = 5});
    // Of the two sequences numbered 5 with id 9, only the 96-byte one counts as a track event
    // sequence. The 100-byte one is found only by number.
    std::uint64_t shaped = doc.add("EvSq", ByteBuffer(96), {.number = 5, .id = 9});
    std::uint64_t unshaped = doc.add("EvSq", ByteBuffer(100), {.number = 5, .id = 9});
    // Likewise, only the 153-byte AuCO with id 3 matches, not the 152-byte one.
    std::uint64_t channel = doc.add("AuCO", ByteBuffer(153), {.id = 3});
    doc.add("AuCO", ByteBuffer(152), {.id = 3});
    Parsed parsed = parse(doc);
    ChunkSpan all = parsed.chunks;

    EXPECT_EQ(offsets_of(all, [](ChunkSpan& c) { return next_song_chunk(c); }), std::vector{song});
    EXPECT_EQ(offsets_of(all, [](ChunkSpan& c) { return next_chunk_of_class_23(c, "MSeq", 5); }),
              std::vector{region_seq});
    EXPECT_EQ(offsets_of(all, [](ChunkSpan& c) { return next_event_sequence_numbered(c, 5); }),
              (std::vector{shaped, unshaped}));
    EXPECT_EQ(offsets_of(all, [](ChunkSpan& c) { return next_track_event_sequence(c, 5, 9); }), std::vector{shaped});
    EXPECT_TRUE(offsets_of(all, [](ChunkSpan& c) { return next_track_event_sequence(c, 5, 8); }).empty());
    EXPECT_EQ(offsets_of(all, [](ChunkSpan& c) { return next_auco_chunk_with_id(c, 3); }), std::vector{channel});
}

TEST(NativeLookupsTest, ChannelIdentitySitsFortyEightBytesBeforeTheEnd) {
    ChannelIdentity identity{};
    for (std::size_t i = 0; i < 16; ++i) identity[i] = static_cast<std::uint8_t>(0xA0 + i);
    auto channel_body = [&](std::size_t size) {
        ByteBuffer body(size);
        std::copy(identity.begin(), identity.end(), body.begin() + static_cast<std::ptrdiff_t>(size - 48));
        return body;
    };
    ProjectDataBuilder doc;
    doc.add("AuCO", channel_body(200));
    std::uint64_t matching = doc.add("AuCO", channel_body(201));
    ByteBuffer other = channel_body(300);
    other[300 - 48 + 15] ^= 1;
    doc.add("AuCO", other);
    Parsed parsed = parse(doc);
    // Only the 201-byte body is expected. The 200-byte body carries the same identity yet is
    // passed over, and the 300-byte one differs by one bit.
    EXPECT_EQ(offsets_of(parsed.chunks, [&](ChunkSpan& c) { return next_auco_chunk_with_identity(c, identity); }),
              std::vector{matching});
}

TEST(NativeLookupsTest, GainAndRegionLookups) {
    ByteBuffer flagged{0, 0, 0, 0, 1, 0};
    ProjectDataBuilder doc;
    doc.add("AuCO", ByteBuffer(4), {.number = 2, .id = 7});
    doc.add("AuCU", ByteBuffer{0, 0, 0, 0, 0, 1}, {.number = 2, .id = 7});
    std::uint64_t gain = doc.add("AuCU", flagged, {.number = 2, .id = 7});
    doc.add("AuCU", flagged, {.number = 2, .id = 8});
    std::uint64_t region = doc.add("AuRg", ByteBuffer(4), {.number = 1, .id = 2});
    doc.add("AuRg", ByteBuffer(4));
    Parsed parsed = parse(doc);
    // The reference is the first chunk, an AuCO numbered 2 with id 7. The expected AuCU shares
    // number and id and has byte 4 set. Bodies with only byte 5 set, or with id 8, are skipped.
    const ProjectDataChunk& reference = parsed.chunks[0];
    EXPECT_EQ(offsets_of(parsed.chunks, [&](ChunkSpan& c) { return next_aucu_chunk_matching(c, reference); }),
              std::vector{gain});
    // The AuRg numbered 1 with id 2 was added first, and it is the one returned.
    const ProjectDataChunk* found = find_audio_region_chunk(parsed.chunks);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->body_offset, region);
}

TEST(NativeLookupsTest, RegionEventsAndTimingAnchors) {
    ByteBuffer anchor(80);
    anchor[7] = 0xAA;
    // An anchor is an 80-byte record with 0xAA at byte 7 and 0x88 at byte 7 of each later 16-byte
    // slot. Clearing one 0x88 breaks it.
    for (std::size_t at : {23U, 39U, 55U, 71U}) anchor[at] = 0x88;
    EXPECT_TRUE(is_timing_anchor_event(anchor));
    ByteBuffer not_anchor = anchor;
    not_anchor[71] = 0;
    EXPECT_FALSE(is_timing_anchor_event(not_anchor));

    ByteBuffer with_event(80 * 2 + 16);
    with_event[80] = '$';
    // Records are 80 bytes, and the dollar sign is checked at a record's start. with_event holds
    // two full records plus 16 spare bytes.
    ByteBuffer partial(80 + 40);
    partial[80] = '$';  // inside a trailing partial record: not examined
    ProjectDataBuilder doc;
    doc.add("EvSq", partial);
    std::uint64_t sequence = doc.add("EvSq", with_event);
    Parsed parsed = parse(doc);
    EXPECT_EQ(offsets_of(parsed.chunks, [](ChunkSpan& c) { return next_sequence_with_region_event(c); }),
              std::vector{sequence});

    ByteBuffer records(80 * 4);
    records[80] = 0x24;
    std::copy(anchor.begin(), anchor.end(), records.begin() + 240);
    std::uint64_t index = 0;
    std::vector<std::uint64_t> offsets;
    while (auto offset = next_event_or_anchor_offset(index, 4, records, 0)) offsets.push_back(*offset);
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{80, 240}));
}

TEST(NativeLookupsTest, NativeFieldReadsRefuseAsTheWritersDo) {
    ByteBuffer bytes{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(read_native_field(bytes, 4, 4).value(), 0x08070605U);
    EXPECT_EQ(read_native_field(bytes, 0, 1).value(), 1U);
    using Case = std::tuple<std::uint64_t, unsigned, std::string_view>;
    // Width is checked before range, so offset UINT64_MAX with width 0 reports the width. Offset 5
    // plus 4 passes the end of eight bytes, and UINT64_MAX - 1 plus 4 overflows.
    for (auto [offset, width, message] :
         {Case{UINT64_MAX, 0, "Invalid field width"}, Case{0, 5, "Invalid field width"},
          Case{5, 4, "Incomplete native record"}, Case{UINT64_MAX - 1, 4, "Field range overflow"}}) {
        auto field = read_native_field(bytes, offset, width);
        ASSERT_FALSE(field);
        EXPECT_EQ(field.error().operation, "create native Logic project");
        EXPECT_EQ(field.error().item, "native field");
        EXPECT_EQ(field.error().message, message);
    }
}

struct Record {
    std::array<std::uint8_t, 36> header{};
    ByteBuffer body;
};

// Builds a 36-byte header with the tag's characters in reverse order and the number little-endian
// in bytes 10-11.
Record record(std::string_view tag, ByteBuffer body, std::uint16_t number = 0) {
    Record made;
    for (std::size_t i = 0; i < 4; ++i) made.header[i] = static_cast<std::uint8_t>(tag[3 - i]);
    made.header[10] = static_cast<std::uint8_t>(number);
    made.header[11] = static_cast<std::uint8_t>(number >> 8);
    made.body = std::move(body);
    return made;
}

ByteBuffer with_u32(std::size_t size, std::size_t offset, std::uint32_t value) {
    ByteBuffer body(size);
    put_le(body, offset, value, 4);
    return body;
}

TEST(NativeLookupsTest, TemplateRecordLookups) {
    std::vector<Record> records{record("Trak", with_u32(57, 8, 4)), record("Trak", with_u32(58, 8, 3)),
                                record("Trak", with_u32(58, 8, 4)), record("MSeq", with_u32(12, 8, 17), 300),
                                record("Envi", with_u32(20, 16, 33)), record("MSeq", with_u32(12, 8, 21), 301)};
    // The first Trak holds 4 at offset 8 but has only 57 bytes. The expected match is the 58-byte
    // third record, index 2.
    EXPECT_EQ(find_track_chunk_by_number(std::span<const Record>(records), 4), 2U);
    EXPECT_EQ(find_track_chunk_by_number(std::span<const Record>(records), 9), std::nullopt);

    std::span<const Record> walk = records;
    core::ProblemSlot slot;
    std::vector<std::uint32_t> sequences;
    while (auto number = read_sequence_chunk_number(walk, slot)) sequences.push_back(*number);
    EXPECT_EQ(sequences, (std::vector<std::uint32_t>{17, 21}));
    EXPECT_FALSE(slot);
    walk = records;
    EXPECT_EQ(read_environment_chunk_number(walk, slot), 33U);
    walk = records;
    std::vector<std::uint16_t> numbers;
    while (auto number = find_sequence_chunk_index(walk)) numbers.push_back(*number);
    // These are the header numbers, not the body values 17 and 21.
    EXPECT_EQ(numbers, (std::vector<std::uint16_t>{300, 301}));

    // A 19-byte Envi body cannot hold four bytes at offset 16. The lookup returns nothing and
    // leaves the problem in the slot.
    std::vector<Record> short_env{record("Envi", ByteBuffer(19))};
    walk = short_env;
    EXPECT_EQ(read_environment_chunk_number(walk, slot), std::nullopt);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->message, "Incomplete native record");
}

TEST(NativeLookupsTest, KeptTracksArePlacedNamedOrQuietInstruments) {
    auto track = [](std::uint64_t number) {
        LogicTrack made;
        made.number = number;
        return made;
    };
    std::vector<LogicTrack> tracks{track(1), track(2), track(3), track(4), track(5)};
    tracks[2].instrument = true;  // a quiet instrument
    tracks[3].instrument = true;
    tracks[3].stacked = true;  // an instrument in a stack is not kept for itself
    LogicMidiRegion region;
    region.track = 5;
    std::vector<LogicMidiRegion> regions{region};
    std::span<const LogicTrack> walk = tracks;
    std::vector<std::uint64_t> kept;
    while (const LogicTrack* next = next_kept_track(walk, {1}, regions)) kept.push_back(next->number);
    EXPECT_EQ(kept, (std::vector<std::uint64_t>{1, 3, 5}));
}

}  // namespace
}  // namespace porterly::logic
