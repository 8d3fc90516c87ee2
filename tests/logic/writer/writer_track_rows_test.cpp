// New tracks cloned into the built-in base template.

#include <gtest/gtest.h>

#include <cstring>

#include "logic/templates/embedded_templates.h"
#include "logic/writer/native_fields.h"
#include "logic/writer/native_identity.h"
#include "logic/writer/record_lookups.h"
#include "logic/writer/track_rows.h"

namespace porterly::logic {
namespace {

// Assumes the built-in base template always parses.
NativeDocument base_document() { return *parse_template_document(base_project_template()); }

// Reads a field and dereferences the result, so an out-of-range read ends the test.
std::uint32_t field(const ByteBuffer& body, std::uint64_t offset, unsigned width) {
    return *read_native_field(body, offset, width);
}

// The channel label is the 16 bytes at body offsets 60..75, cut at the first zero byte.
std::string label(const ChunkRecord& channel) {
    std::string text(channel.body.begin() + 60, channel.body.begin() + 76);
    return text.substr(0, text.find('\0'));
}

// Finds the first AuCO record with the given id. If there is none, the failure is recorded and
// record 0 is returned so the reference stays valid.
const ChunkRecord& channel_of(const NativeDocument& document, std::uint32_t id) {
    const auto at = find_record(document.records, 0, "AuCO",
                                [id](const ChunkRecord& record) { return *read_record_id(record) == id; });
    EXPECT_TRUE(at.has_value());
    return document.records[at.value_or(0)];
}

// add_track_rows returns the number of the new track, four past the one given: 88 gives 92 and 92
// gives 96. The channel fields at 6 and 128 hold the clone's index, 2 for the second new channel.
TEST(WriterTrackRows, BaseTemplateTracksAre88Then92Then96) {
    NativeDocument document = base_document();
    const std::uint32_t instrument_channel = *read_record_id(channel_of(document, 16));
    ASSERT_EQ(instrument_channel, 16u);
    EXPECT_EQ(*add_track_rows(document, 88, "Bass"), 92u);
    EXPECT_EQ(*add_track_rows(document, 92, "Keys"), 96u);
    const Records& records = document.records;

    // Channels: the clones take ids 17 and 18 and indexes 1 and 2; the output moved from 17 to 19.
    EXPECT_EQ(label(channel_of(document, 17)), " Inst 2");
    EXPECT_EQ(label(channel_of(document, 18)), " Inst 3");
    EXPECT_EQ(field(channel_of(document, 18).body, 6, 2), 2u);
    EXPECT_EQ(field(channel_of(document, 18).body, 128, 2), 2u);
    EXPECT_EQ(label(channel_of(document, 19)), " Stereo Out");

    // Environment objects: number, name, channel reference (id + 1) and identity.
    const ChunkRecord& keys = records[*find_environment_object(records, 96)];
    EXPECT_EQ(record_number(keys), 96);
    EXPECT_EQ(std::string(keys.body.begin() + 160, keys.body.begin() + 164), "Keys");
    EXPECT_EQ(field(keys.body, 164, 2), 19u);
    EXPECT_TRUE(std::equal(keys.body.end() - 16, keys.body.end(), native_identity("Keys", 96).begin()));
    EXPECT_EQ(keys.body[80], 0);
    const ChunkRecord& output = records[*find_environment_object(records, 84)];
    EXPECT_EQ(field(output.body, 170, 2), 20u);  // Stereo Out's channel (19) + 1

    // Rows: each list grew by one row per track, in track order, indexed from 0.
    const auto arrange = find_record(records, 0, "MSeq", [](const ChunkRecord& r) { return record_number(r) == 4; });
    ASSERT_TRUE(arrange);
    // Each row header carries its row index at offset 18 and each row body carries its track
    // number at offset 8.
    EXPECT_EQ(field(records[*arrange].body, 34, 4), 240u);  // 4 rows of 60
    for (std::uint32_t i = 0; i < 3; ++i) {
        const ChunkRecord& row = records[*arrange + 1 + i];
        EXPECT_EQ(field(row.body, 8, 4), 88 + 4 * i);
        EXPECT_EQ(*read_native_field(row.header, 18, 4), i);
        EXPECT_EQ(row.body[51], 0x85);
    }
    // The second row's first field is 1 and its bit 0x20 at offset 40 is clear.
    EXPECT_EQ(field(records[*arrange + 2].body, 0, 4), 1u);
    EXPECT_EQ(records[*arrange + 2].body[40] & 0x20, 0);
    const auto mixer = find_record(records, 0, "MSeq", [](const ChunkRecord& r) { return record_number(r) == 8; });
    EXPECT_EQ(field(records[*mixer].body, 34, 4), 300u);
    EXPECT_EQ(field(records[*mixer + 2].body, 0, 4), 0x140001u);

    // Automation: bindings with orders 1, 2, 3 and new sequences 20 and 24 with their complements.
    const ChunkRecord& table = records[*find_record(records, *mixer, "EvSq")];
    ASSERT_EQ(table.body.size(), 16u + 3 * 80);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(field(table.body, 80 * i + 16, 4), 88 + 4 * i);
        EXPECT_EQ(table.body[80 * i + 20], i + 1);
    }
    EXPECT_EQ(field(table.body, 32 + 80, 4), 20u);
    const auto keys_automation =
        find_record(records, 0, "MSeq", [](const ChunkRecord& r) { return record_number(r) == 24; });
    ASSERT_TRUE(keys_automation);
    EXPECT_EQ(field(records[*keys_automation].body, 28 + 204, 2), 96u);
    // The order code counts down from 0x10000: order 3 is stored as 0xFFFD.
    EXPECT_EQ(field(records[*keys_automation].body, 28 + 212, 2), 0xFFFDu);  // order 3
    // The record two past the automation sequence has the id held at that sequence's offset 8.
    EXPECT_EQ(*read_record_id(records[*keys_automation + 2]), field(records[*keys_automation].body, 8, 4));

    // Channel counts and the emitted document parse again.
    const ChunkRecord& counts = records[*find_record(records, 0, "AuCn")];
    EXPECT_EQ(field(counts.body, 26, 2), 4u);
    EXPECT_EQ(counts.body.size(), 140u);
    EXPECT_TRUE(emit_project_data(document));
}

// Returns the index of the MSeq record with the given number, ending the test if none exists.
std::size_t sequence_at(const NativeDocument& document, std::uint16_t number) {
    return *find_record(document.records, 0, "MSeq",
                        [number](const ChunkRecord& record) { return record_number(record) == number; });
}

TEST(WriterTrackRows, LaterAutomationOrdersMoveUp) {
    NativeDocument document = base_document();
    Records& records = document.records;
    // Track 88 at order 2, and a later binding at order 4 whose sequence is number 12.
    ChunkRecord& table = records[*find_record(records, sequence_at(document, 8), "EvSq")];
    ByteBuffer later(table.body.begin(), table.body.begin() + 80);
    ASSERT_TRUE(write_native_int(later, 16, 84, 4));
    ASSERT_TRUE(write_native_int(later, 20, 4, 1));
    ASSERT_TRUE(write_native_int(later, 32, 12, 4));
    ASSERT_TRUE(write_native_int(table.body, 20, 2, 1));
    table.body.insert(table.body.begin() + 80, later.begin(), later.end());
    ASSERT_TRUE(write_native_int(records[sequence_at(document, 12)].body, 24 + 212, 0xFFFC, 2));

    // The new binding takes order 3, so every later order moves up by one. The inserted binding
    // goes from 4 to 5 and its sequence from 0xFFFC to 0xFFFB. The new binding is appended last,
    // not sorted into place.
    ASSERT_TRUE(add_track_rows(document, 88, "Bass"));
    const ChunkRecord& grown = records[*find_record(records, sequence_at(document, 8), "EvSq")];
    ASSERT_EQ(grown.body.size(), 16u + 3 * 80);
    EXPECT_EQ(grown.body[20], 2);
    EXPECT_EQ(grown.body[80 + 20], 5);
    EXPECT_EQ(field(grown.body, 160 + 16, 4), 92u);
    EXPECT_EQ(grown.body[160 + 20], 3);
    EXPECT_EQ(field(records[sequence_at(document, 12)].body, 24 + 212, 2), 0xFFFBu);
    EXPECT_EQ(field(records[sequence_at(document, 20)].body, 28 + 212, 2), 0xFFFDu);
}

TEST(WriterTrackRows, NewSequenceTakesTheNextFreeNumber) {
    NativeDocument document = base_document();
    // A copy of sequence 12 renumbered to 20 occupies 20, so the new track's automation sequence
    // must take 24.
    ChunkRecord taken = document.records[sequence_at(document, 12)];
    set_record_number(taken, 20);
    document.records.push_back(taken);
    ASSERT_TRUE(add_track_rows(document, 88, "Bass"));
    const ChunkRecord& automation = document.records[sequence_at(document, 24)];
    EXPECT_EQ(field(automation.body, 28 + 204, 2), 92u);
}

TEST(WriterTrackRows, RowStorageMustMatchItsRows) {
    NativeDocument document = base_document();
    // The row storage count no longer matches the row records that follow, so adding a track is
    // refused.
    ASSERT_TRUE(write_native_int(document.records[sequence_at(document, 4)].body, 34, 131, 4));  // 2 rows
    const auto refused = add_track_rows(document, 88, "Bass");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Native track row storage count is inconsistent");
}

// Parsing and emitting each built-in template must reproduce its bytes exactly.
TEST(WriterTrackRows, BuiltInTemplatesEmitTheirOwnBytes) {
    for (const auto bytes : {base_project_template(), region_project_template()}) {
        const ByteBuffer emitted = *emit_project_data(*parse_template_document(bytes));
        EXPECT_TRUE(std::equal(emitted.begin(), emitted.end(), bytes.begin(), bytes.end()));
    }
}

// Two records tagged AuSe are added, one with channel id 17 and one with 0xFFFFFFFF. Adding a
// track moves id 17 up to 18, while 0xFFFFFFFF is left alone.
TEST(WriterTrackRows, ChannelIdsMoveUpButNoneAndAudioChannelsAreLabelled) {
    NativeDocument document = base_document();
    ChunkRecord send = document.records[*find_record(document.records, 0, "AuCn")];
    std::memcpy(send.header.data(), "eSuA", 4);
    set_record_id(send, 17);
    document.records.push_back(send);
    set_record_id(send, 0xFFFF'FFFFu);
    document.records.push_back(send);
    // The template track becomes an audio track.
    Records& records = document.records;
    ChunkRecord& channel = records[*find_record(records, 0, "AuCO")];
    // Channel type 64 makes the cloned channel an audio channel, so its label becomes " Audio 2".
    // Type 70 has no creation profile and is refused.
    ASSERT_TRUE(write_native_int(channel.body, 4, 64, 2));

    ASSERT_TRUE(add_track_rows(document, 88, "Vocals"));
    EXPECT_EQ(*read_record_id(records[records.size() - 2]), 18u);
    EXPECT_EQ(*read_record_id(records.back()), 0xFFFF'FFFFu);
    EXPECT_EQ(label(channel_of(document, 17)), " Audio 2");

    NativeDocument other = base_document();
    ASSERT_TRUE(write_native_int(other.records[*find_record(other.records, 0, "AuCO")].body, 4, 70, 2));
    EXPECT_EQ(add_track_rows(other, 88, "Vocals").error().message,
              "This channel type has no qualified creation profile");
}

// 90 is not an existing track number, so no profile is found to clone. Each refusal reports the
// track's name as its item.
TEST(WriterTrackRows, RefusalsNameTheTrack) {
    NativeDocument document = base_document();
    const auto missing = add_track_rows(document, 90, "Bass");
    EXPECT_EQ(missing.error().message, "The native instrument track profile is missing");
    EXPECT_EQ(missing.error().item, "Bass");
    EXPECT_EQ(add_track_rows(document, 88, "").error().message, "A new track needs a name");
    EXPECT_EQ(add_track_rows(document, 88, std::string(65'536, 'n')).error().message,
              "The name exceeds the native text capacity");
}

}  // namespace
}  // namespace porterly::logic
