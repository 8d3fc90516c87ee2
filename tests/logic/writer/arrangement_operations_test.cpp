// The audio writer's arrangement edits: rows of the track list, a track's events, alternatives.

#include <gtest/gtest.h>

#include <cstring>

#include "logic/writer/arrangement_operations.h"
#include "logic/writer/native_fields.h"

namespace porterly::logic {
namespace {

// Tags are given in stored header order, hence spellings such as qeSM for MSeq and karT for Trak.
ChunkRecord record(const char* stored_tag, std::uint16_t number, ByteBuffer body) {
    ChunkRecord made;
    std::memcpy(made.header.data(), stored_tag, 4);
    set_record_number(made, number);
    made.body = std::move(body);
    return made;
}

// An "MSeq" body with a name field at 16 ("Tracks") and room for the row storage after it.
ByteBuffer sequence_body(std::string_view name) {
    // After the length byte and a zero byte comes the name, plus a pad byte when its length is
    // odd. "Tracks" ends at 24, so the owner's fields sit at 24 plus their offset.
    ByteBuffer body(16, 0);
    body.push_back(static_cast<std::uint8_t>(name.size()));
    body.push_back(0);
    body.insert(body.end(), name.begin(), name.end());
    if (name.size() % 2) body.push_back(0);
    body.resize(body.size() + 80, 0);
    return body;
}

TEST(WriterArrangement, RowsReplaceEverythingUpToTheClosingMarker) {
    NativeDocument document;
    // The empty karT record is the closing marker, and the qSvE after it must stay untouched.
    document.records = {record("qeSM", 8, sequence_body("Other")), record("qeSM", 12, sequence_body("Tracks")),
                        record("karT", 12, ByteBuffer(58, 1)), record("karT", 12, ByteBuffer(58, 2)),
                        record("karT", 12, {}), record("qSvE", 12, ByteBuffer(16, 0))};
    const std::vector<ChunkRecord> rows(3, record("karT", 12, ByteBuffer(58, 7)));
    ASSERT_TRUE(replace_arrangement_rows(document, rows));
    // Two old rows go out and three come in, so 6 − 2 + 3 = 7 records, with the closing marker now
    // at index 5.
    ASSERT_EQ(document.records.size(), 7u);
    EXPECT_EQ(document.records[2].body[0], 7);
    EXPECT_EQ(document.records[4].body[0], 7);
    EXPECT_TRUE(document.records[5].body.empty());
    // The owner stores 60 per row given: 3 × 60 = 180, written 10 bytes past the name.
    EXPECT_EQ(*read_native_field(document.records[1].body, 24 + 10, 4), 180u);

    NativeDocument without_owner;
    without_owner.records = {record("qeSM", 8, sequence_body("Other"))};
    const auto refused = replace_arrangement_rows(without_owner, rows);
    EXPECT_EQ(refused.error().message, "The native arrangement owner is missing");
    // The item is the record number of the rows that found no owner.
    EXPECT_EQ(refused.error().item, "12");
}

TEST(WriterArrangement, TrackEventsKeepTheEndRecord) {
    ByteBuffer row(58, 0);
    row[8] = 88;
    // The final 16 bytes, starting with 0xF1 at 32, form the end record that must survive.
    ByteBuffer old_events(48, 0);
    old_events[32] = 0xF1;
    std::vector<ChunkRecord> records = {record("qeSM", 4, sequence_body("Audio")), record("karT", 4, row),
                                        record("qSvE", 4, old_events)};
    const ByteBuffer events(80, 0x24);
    ASSERT_TRUE(replace_track_events(records, 4, events));
    // The 80 new bytes plus the kept 16-byte end record give 96, with 0xF1 directly after the
    // events.
    ASSERT_EQ(records[2].body.size(), 96u);
    EXPECT_EQ(records[2].body[0], 0x24);
    EXPECT_EQ(records[2].body[80], 0xF1);

    std::vector<ChunkRecord> alternatives = {record("qeSM", 6, sequence_body("Track Alternatives")),
                                             record("qSvE", 6, ByteBuffer(16, 0))};
    ASSERT_TRUE(replace_track_events(alternatives, 6, events));
    // A "Track Alternatives" owner is accepted too, and its 16-byte tail is kept the same way.
    EXPECT_EQ(alternatives[1].body.size(), 96u);
    EXPECT_EQ(replace_track_events(alternatives, 7, events).error().message,
              "The native arrangement track owner is missing");
}

TEST(WriterArrangement, AlternativeRecordsCarryTheirName) {
    const ChunkRecord source = record("tlAT", 1, ByteBuffer(120, 5));
    const ChunkRecord made = *make_alternative_record(source, 9, "Take 2");
    EXPECT_EQ(record_number(made), 9);
    // 98 fixed bytes, 6 name bytes and a zero terminator give 105.
    ASSERT_EQ(made.body.size(), 98u + 6 + 1);
    // The total length, 105, appears both at byte 0 and at byte 20.
    EXPECT_EQ(*read_native_field(made.body, 0, 4), 105u);
    EXPECT_EQ(*read_native_field(made.body, 20, 4), 105u);
    EXPECT_EQ(made.body.back(), 0);
    EXPECT_EQ(make_alternative_record(source, 9, "").error().message, "An alternative needs a name");
}

}  // namespace
}  // namespace porterly::logic
