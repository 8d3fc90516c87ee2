/*
 * Checks the JSON forms of a comp inventory and of an arrangement. The compact writer must read
 * back to an equal value and then rewrite to identical bytes, and an indented form must hold the
 * same values. The reader accepts members in any order, ignores unknown members and fills defaults
 * for optional ones, and it also reads an array form by position. Out-of-range, unknown, duplicate
 * or missing values are refused, some with exact messages. The sample inventory fills every field,
 * with an escaped quote, a tempo that needs all its digits and a fade pair at its upper limit.
 */
#include "core/comp/comp_json.h"

#include <gtest/gtest.h>

#include "core/text/json.h"

namespace porterly::core {
namespace {

CompInventory sample_inventory() {
    CompInventory inventory;
    inventory.revision = std::string(64, 'a');
    inventory.sample_rate = 48000;
    // This tempo needs all seventeen significant digits to survive writing and reading, so any
    // shortened number format would fail the equality checks.
    inventory.tempo = 119.99999999999999;
    inventory.meter = {3, 4};
    inventory.tracks = 2;
    inventory.audio = {{"ptx-track:01", "Vox \"lead\"", "ptx-take:02", {{"ptx-take:02", "Take 2"}, {"ptx-take:01", "T1"}}}};
    inventory.other_tracks = {{"ptx-track:09", "Keys"}};
    inventory.playlist_channels = 2;
    ChannelContent channel{"Vox.L", {}};
    channel.events.push_back(
        Event{Event::Audio{{"ptx-clip:100", "a", 0, 1000, 5, "a.wav"}, 1, Playback{true, 1, 0}, 0.1}});
    // 255 is accepted here, while the refusal test shows 256 in the same place is rejected.
    channel.events.push_back(Event{Event::Fade{{"ptx-join:200", 1000, 0, 48, FadeKind::fade_in}, {0, 255}}});
    inventory.take_content = {{"ptx-take:02", {channel}}};
    inventory.media_files = {"a.wav", "b.wav"};
    inventory.track_order = {"ptx-track:01", "ptx-track:09"};
    inventory.track_states = {{"ptx-track:01", true, false, false}, {"ptx-track:09", false, false, true}};
    // The value is non-zero, so the lenient-reader test can tell a default of 0 from a value that
    // was read.
    inventory.unowned_takes = 1;
    return inventory;
}

MessageResult<CompInventory> read_text(std::string_view text) { return read_comp_inventory_text(text); }

TEST(CompInventoryJson, CompactFormReadsBackToTheSameBytes) {
    const CompInventory inventory = sample_inventory();
    const std::string written = write_comp_inventory(inventory);
    // In compact form there are no line breaks and no space after a colon.
    EXPECT_EQ(written.find('\n'), std::string::npos);
    EXPECT_EQ(written.find("\": "), std::string::npos);
    // The quotes inside the track name are written escaped.
    EXPECT_NE(written.find(R"("track_name":"Vox \"lead\"")"), std::string::npos);
    EXPECT_NE(written.find("\"tempo\":119.99999999999999,"), std::string::npos);
    EXPECT_NE(written.find("{\"kind\":\"fade\",\"join\":{\"identity\":\"ptx-join:200\""), std::string::npos);
    const auto read = read_text(written);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, inventory);
    // Reading and writing again must reproduce the original bytes, not just equal values.
    EXPECT_EQ(write_comp_inventory(*read), written);
    // The indented form holds the same values.
    EXPECT_EQ(*read_text(write_comp_inventory(inventory, 2)), inventory);
}

TEST(CompInventoryJson, EmptyInventoryAndWholeTempo) {
    CompInventory inventory;
    inventory.tempo = 120;
    const std::string written = write_comp_inventory(inventory);
    // A whole tempo is still written with a fraction, so it reads back as a floating value; an
    // empty list is written as [].
    EXPECT_NE(written.find("\"tempo\":120.0,"), std::string::npos);
    EXPECT_NE(written.find("\"audio\":[],"), std::string::npos);
    EXPECT_EQ(*read_text(written), inventory);
}

TEST(CompInventoryJson, ReaderIsLenientAboutOrderUnknownMembersAndDefaults) {
    // Optional members are removed, an unknown nested member is added, and the first event is
    // rebuilt with an unknown member first and "kind" last.
    Json value = *parse_json(write_comp_inventory(sample_inventory()));
    value.erase("track_states");
    value.erase("unowned_takes");
    value["zzz"] = Json::parse(R"({"nested": [1, 2]})");
    auto& event = value["take_content"][0]["channels"][0]["events"][0];
    event.erase("level_db");
    Json reordered = Json::object();
    reordered["extra"] = 1;
    // Every member except "kind" is copied, so "kind" can be appended after the others. This shows
    // the event's variant is chosen even when its tag comes last.
    for (auto it = event.items().begin(); it != event.items().end(); ++it) {
        if (it.key() != "kind") reordered[it.key()] = it.value();
    }
    reordered["kind"] = "audio";
    event = reordered;
    const auto read = read_comp_inventory(value);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->track_states.empty());
    EXPECT_EQ(read->unowned_takes, 0u);
    // The missing level reads as 0.0.
    EXPECT_EQ(std::get<Event::Audio>(read->take_content[0].channels[0].events[0].value).level_db, 0.0);

    // "advisory" is required: it is written even for the sample, which never sets it, and removing
    // it is refused.
    value.erase("advisory");
    EXPECT_EQ(read_comp_inventory(value).error(), "missing field `advisory`");
}

TEST(CompInventoryJson, ArrayFormTakesValuesInDeclaredOrder) {
    const CompInventory inventory = sample_inventory();
    const Json object = *parse_json(write_comp_inventory(inventory));
    Json array = Json::array();
    // The array takes the values in the order the object yields them, which the test relies on
    // being the declared field order.
    for (const auto& member : object.items()) array.push_back(member.value());
    EXPECT_EQ(*read_comp_inventory(array), inventory);
    // Keeping only the first 10 of the 14 values is refused with a length message.
    array.erase(array.begin() + 10, array.end());
    EXPECT_EQ(read_comp_inventory(array).error(), "invalid length 10, expected struct CompInventory with 14 elements");
}

TEST(CompInventoryJson, RefusesWrongValues) {
    const std::string written = write_comp_inventory(sample_inventory());
    // Replaces the first occurrence of from in the written text. Each pattern must occur, since a
    // position of npos makes std::string::replace throw std::out_of_range.
    const auto with = [&](std::string_view from, std::string_view to) {
        std::string text = written;
        text.replace(text.find(from), from.size(), to);
        return read_text(text);
    };
    // 4294967296 is one past the largest 32-bit unsigned value, so the sample rate must fit in 32
    // bits and cannot be negative.
    EXPECT_FALSE(with("\"sample_rate\":48000", "\"sample_rate\":4294967296"));
    EXPECT_FALSE(with("\"sample_rate\":48000", "\"sample_rate\":-1"));
    EXPECT_FALSE(with("\"tempo\":119.99999999999999", "\"tempo\":null"));
    EXPECT_FALSE(with("[0,255]", "[0,256]"));
    // Fade kind names are matched case-sensitively.
    EXPECT_FALSE(with("\"kind\":\"fade_in\"", "\"kind\":\"Crossfade\""));
    EXPECT_EQ(with("\"kind\":\"fade\"", "\"kind\":\"marker\"").error(), "unknown variant `marker`, expected `audio` or `fade`");
    EXPECT_EQ(with("\"kind\":\"fade\",", "").error(), "missing field `kind`");
    // A repeated member is refused, not overwritten by the later value.
    EXPECT_EQ(with("\"tracks\":2", "\"tracks\":2,\"tracks\":3").error(), "duplicate field `tracks`");
}

TEST(ArrangementJson, NullAndAbsentPlaybackReadAsNone) {
    Arrangement arrangement{48000, 90.5, {4, 4}, {}};
    CompTake take{"ptx-take:01", "T", {CompClip{{"c", "n", 1, 2, 3, "a.wav"}, {}, 0.0, std::nullopt}}};
    take.clips.push_back(CompClip{{"d", "m", 4, 5, 6, "b.wav"}, {{"j", FadeKind::fade_out, 1, 2, 3}}, -1.5, Playback{}});
    arrangement.tracks.push_back(CompTrack{2, "ptx-track:01", "Vox", "ptx-take:01", {take}});
    const std::string written = write_arrangement(arrangement);
    // The arrangement writer uses spaced output and writes an empty playback as an explicit null.
    EXPECT_NE(written.find("\"playback\": null"), std::string::npos);
    Json value = *parse_json(written);
    EXPECT_EQ(*read_arrangement(value), arrangement);
    // The first clip has no playback and a 0.0 level, so removing both members still reads back as
    // an equal arrangement.
    value["tracks"][0]["takes"][0]["clips"][0].erase("playback");
    value["tracks"][0]["takes"][0]["clips"][0].erase("level_db");
    EXPECT_EQ(*read_arrangement(value), arrangement);
    // 65536 is one past the largest 16-bit unsigned value, so the channel count is refused.
    value["tracks"][0]["channels"] = 65536;
    EXPECT_FALSE(read_arrangement(value));
}

}  // namespace
}  // namespace porterly::core
