/*
 * Tests the JSON writers and readers for route outcomes. The writers build ordered Json objects,
 * so the tests compare key lists and dumped text exactly. Depending on the record, members without
 * a value are either left out or written as null. Values that a JSON number cannot carry exactly
 * are refused rather than rounded.
 */
#include "core/report/route_outcomes.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/text/json.h"

namespace porterly::core {
namespace {

// Collects keys in the object's iteration order, and the tests compare that order exactly.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// With only a status set, the empty sound_references, midi_only_tracks and fidelity members are
// absent. That leaves nine keys, and origin_status defaults to "bound". Filling those three
// members brings the count to twelve.
TEST(RouteOutcomesTest, MidiOutcomeLeavesOutItsEmptyConditionalMembers) {
    MidiOutcome outcome;
    outcome.status = "HANDOFF";
    auto bare = write_midi_outcome(outcome);
    ASSERT_TRUE(bare);
    EXPECT_EQ(keys_of(*bare), (std::vector<std::string>{"origin_status", "status", "output", "midi_tracks",
                                                         "audio_tracks", "audio_clips", "midi_regions", "midi_notes",
                                                         "advisory"}));
    EXPECT_EQ((*bare)["origin_status"], "bound");

    outcome.origin_status = OriginStatus::legacy_unbound;
    outcome.sound_references.push_back({"Keys", "rendered", "Keys.wav", "Listen"});
    outcome.midi_only_tracks = {"Drums"};
    push_ledger_entry(outcome.fidelity.entries, Element::tracks, Fate::transferred, "All tracks.");
    auto full = write_midi_outcome(outcome);
    ASSERT_TRUE(full);
    EXPECT_EQ(keys_of(*full).size(), 12U);
    EXPECT_EQ(dump_json((*full)["sound_references"]),
              R"([{"track":"Keys","status":"rendered","audio":"Keys.wav","advisory":"Listen"}])");
    EXPECT_EQ((*full)["origin_status"], "legacy_unbound");
    EXPECT_TRUE((*full)["fidelity"].contains("entries"));
}

// An infinite value is written as null, like a missing one. Once the value is finite, 0.1 dumps as
// "0.1".
TEST(RouteOutcomesTest, CompOutcomeWritesNullForMissingOrInfiniteValues) {
    CompOutcome outcome;
    outcome.output = "/out/copy";
    outcome.gain_interpolation_error.value = std::numeric_limits<double>::infinity();
    TrackOutcome track{"t1", "Vocal", ContentPresence::original_only, std::nullopt, {}};
    TakeOutcome take;
    take.identity = "k1";
    take.fade_transfer = FadeTransfer::rendered_audio;
    track.takes.push_back(take);
    outcome.content_review.tracks.push_back(track);
    auto written = write_comp_outcome(outcome);
    ASSERT_TRUE(written);
    EXPECT_TRUE((*written)["gain_interpolation_error"].is_null());
    const Json& written_track = (*written)["content_review"]["tracks"][0];
    EXPECT_TRUE(written_track["take_representation"].is_null());
    EXPECT_EQ(written_track["presence"], "original_only");
    EXPECT_EQ(written_track["takes"][0]["fade_transfer"], "rendered_audio");
    EXPECT_EQ(keys_of(written_track["takes"][0]).size(), 10U);

    outcome.gain_interpolation_error.value = 0.1;
    EXPECT_EQ(dump_json((*write_comp_outcome(outcome))["gain_interpolation_error"]), "0.1");

    // A path containing a byte that is not valid UTF-8 makes the writer fail with a plain message
    // instead of writing it.
    outcome.output = std::filesystem::path(std::string("/out/bad\xff"));
    auto invalid = write_comp_outcome(outcome);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "path contains invalid UTF-8 characters");
}

// Shifts are held as __int128, so -48000 and UINT64_MAX are both written as exact integers. One
// past UINT64_MAX is refused.
TEST(RouteOutcomesTest, ShiftsAreSignedDecimalSamples) {
    CompReturnOutcome outcome;
    outcome.moves = {{"Vocal", "Take 1", {-48'000}}, {"Vocal", "Take 2", {static_cast<__int128>(UINT64_MAX)}}};
    outcome.mix_policy = MixPolicy::preserve_original;
    auto written = write_comp_return_outcome(outcome);
    ASSERT_TRUE(written);
    EXPECT_EQ(dump_json((*written)["moves"]),
              R"([{"track":"Vocal","take":"Take 1","samples":-48000},{"track":"Vocal","take":"Take 2","samples":18446744073709551615}])");
    EXPECT_EQ((*written)["mix_policy"], "preserve_original");
    outcome.moves[0].samples.value = static_cast<__int128>(UINT64_MAX) + 1;
    EXPECT_FALSE(write_comp_return_outcome(outcome));  // never rounded
}

// The reader accepts exactly the three written members. An extra member, a missing sha256, or a
// size that is negative, fractional or 2^64 each fails. A JSON null reads as no snapshot.
TEST(RouteOutcomesTest, FileSnapshotsReadBackStrictly) {
    FileSnapshot snapshot{"source.logicx/Alternatives/000/ProjectData", 12, std::string(64, 'a')};
    Json manifest = Json::object();
    write_file_snapshot_list("files", std::vector{snapshot}, manifest);
    EXPECT_EQ(read_file_snapshot(manifest["files"][0]).value(), snapshot);
    EXPECT_EQ(read_optional_file_snapshot(Json(nullptr)).value(), std::nullopt);

    for (std::string_view text : {R"({"relative":"a","size":1,"sha256":"b","extra":0})", R"({"relative":"a","size":1})",
                                  R"({"relative":"a","size":-1,"sha256":"b"})", R"({"relative":"a","size":1.5,"sha256":"b"})",
                                  R"({"relative":"a","size":18446744073709551616,"sha256":"b"})"}) {
        auto json = parse_json(text);
        ASSERT_TRUE(json) << text;
        EXPECT_FALSE(read_file_snapshot(*json)) << text;
    }
    // Duplicate keys are refused already by parse_json, before any snapshot reader sees them.
    EXPECT_FALSE(parse_json(R"({"relative":"a","relative":"b","size":1,"sha256":"c"})"));
}

// Each entry writer adds its own member to a shared object. dump_json must show those members, and
// the fields inside each one, in the order they were written.
TEST(RouteOutcomesTest, CompRecordsKeepTheirKeyOrder) {
    Json object = Json::object();
    write_meter_entry({3, 8}, object);
    write_clip_entry({"c1", "Clip", 1, 2, 3, "a.wav"}, object);
    write_fade_kind_entry(FadeKind::crossfade, object);
    object["playback"] = write_playback({true, 2, 5});
    EXPECT_EQ(dump_json(object),
              R"({"meter":{"numerator":3,"denominator":8},"clip":{"identity":"c1","name":"Clip","position":1,)"
              R"("duration":2,"offset":3,"asset":"a.wav"},"kind":"crossfade","playback":{"enabled":true,"priority":2,"order":5}})");
}

}  // namespace
}  // namespace porterly::core
