/*
 * Tests Reply records and their JSON forms. write_reply_json produces indented text that
 * parse_reply reads back, and reply_to_json and read_reply_value do the same through an in-memory
 * Json. write_reply_field adds a compact "reply" member to an existing object. full_inventory
 * fills every Inventory member with edge values. The tests check round trips for every kind of
 * reply, member order and layout, reading of defaults, nulls and unknown members, the dropping of
 * a failure's cause, and refusal of paths that are not UTF-8.
 */
#include "desktop/records/reply.h"

#include <gtest/gtest.h>

#include "desktop/records/reply_json.h"

namespace porterly::desktop {
namespace {

// The values test edge cases: UINT64_MAX notes, tempo 65535, an advisory with a blank line and
// quotes, and plugin lines with and without a reason. Totals do not have to agree with the
// per-track details for a round trip.
Reply::Inventory full_inventory() {
    return Reply::Inventory{
        .revision = "00000000075bcd15-1024",
        .tracks = 2,
        .track_details = {TrackReview{.track_identity = "ptx-track:000000000000000000000001",
                                      .track_number = 1,
                                      .track_name = "Keys",
                                      .muted = true,
                                      .audio_clips = 0,
                                      .midi_regions = 3,
                                      .midi_notes = UINT64_MAX,
                                      .processing_names = {"Piano", "EQ"},
                                      .requires_playback_choice = true,
                                      .supports_audio_capture = false},
                          TrackReview{.track_identity = "t2",
                                      .track_number = 2,
                                      .track_name = "Vox",
                                      .audio_clips = 4,
                                      .supports_audio_capture = true}},
        .audio_clips = 4,
        .midi_regions = 3,
        .midi_notes = 40,
        .tempo = 65535,
        .sample_rate = 96000,
        .instruments = {{"ptx-track:000000000000000000000001", "Keys", "No saved instrument"}},
        .audio_playback = {{"t2", "Vox"}},
        .processing_advisory = "First paragraph.\n\nSecond \"quoted\" paragraph.",
        .volume = VolumeReview{VolumeReview::Available{.tracks = {"Keys", "3"}, .advisory = "Volume moves along."}},
        .plugins =
            PluginsFound{
                .source = "Logic Pro",
                .destination = "REAPER",
                .editing_alternative = true,
                .review = {.lines = {{"Channel EQ", "built_in", "audio_effect", PluginOutcome::not_carried,
                                      PluginReason::built_in},
                                     {"Synth", "vst3", "instrument", PluginOutcome::kept_with_settings, std::nullopt}},
                           .elsewhere = 2,
                           .unreadable = 1}},
    };
}

// Each reply must come back equal after both text and Json round trips. The Failed reply has an
// empty cause, and it round-trips equal only because of that, since a cause is never written.
TEST(ReplyRecord, EveryKindRoundTrips) {
    auto no_extras = full_inventory();
    no_extras.volume.reset();
    no_extras.plugins.reset();
    auto absent_volume = full_inventory();
    absent_volume.volume = VolumeReview{VolumeReview::Absent{.advisory = "No volume automation."}};
    auto unavailable_volume = full_inventory();
    unavailable_volume.volume = VolumeReview{VolumeReview::Unavailable{.detail = "Not here", .recovery = "Use faders"}};
    const Reply replies[] = {
        {full_inventory()},
        {no_extras},
        {absent_volume},
        {unavailable_volume},
        {Reply::Inventory{}},
        {Reply::Converted{.result = "/out/R/session.rpp", .report = R"({"loss_summary":"none","notice":"a\\b"})"}},
        {Reply::Recovered{.output = "/out/R", .detail = "The copy was finished."}},
        {Reply::Failed{.issue = {"CANCELLED", "convert", "/p", "Stopped", "Start again", ""}}},
    };
    for (const auto& reply : replies) {
        auto text = write_reply_json(reply);
        ASSERT_TRUE(text.has_value()) << text.error();
        auto read = parse_reply(*text);
        ASSERT_TRUE(read.has_value()) << read.error() << "\n" << *text;
        EXPECT_EQ(*read, reply) << *text;

        auto value = reply_to_json(reply);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(read_reply_value(*value).value(), reply);
    }
}

// Members follow declaration order rather than name order, and the volume review begins with
// "kind". A missing plugin reason is left out, not written as null. The text ends with the closing
// brace and no newline.
TEST(ReplyRecord, FileFormFollowsTheWritingRules) {
    auto inventory = full_inventory();
    inventory.plugins->review.lines.resize(1);
    inventory.plugins->review.lines[0].why.reset();
    auto text = write_reply_json({inventory}).value();
    auto value = core::parse_json(text).value();
    std::vector<std::string> names;
    for (const auto& [name, member] : value.items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"kind", "revision", "tracks", "track_details", "audio_clips",
                                               "midi_regions", "midi_notes", "tempo", "sample_rate", "instruments",
                                               "audio_playback", "processing_advisory", "volume", "plugins"}));
    EXPECT_EQ(value["volume"].begin().key(), "kind");
    EXPECT_FALSE(value["plugins"]["review"]["lines"][0].contains("why"));
    EXPECT_EQ(text.back(), '}');

    // No volume review: the member stays, as null; no plug-in review: the member goes.
    auto bare = write_reply_json({Reply::Inventory{.revision = "r", .tempo = 120}}).value();
    EXPECT_EQ(bare,
              "{\n"
              "  \"kind\": \"inventory\",\n"
              "  \"revision\": \"r\",\n"
              "  \"tracks\": 0,\n"
              "  \"track_details\": [],\n"
              "  \"audio_clips\": 0,\n"
              "  \"midi_regions\": 0,\n"
              "  \"midi_notes\": 0,\n"
              "  \"tempo\": 120,\n"
              "  \"sample_rate\": 0,\n"
              "  \"instruments\": [],\n"
              "  \"audio_playback\": [],\n"
              "  \"processing_advisory\": \"\",\n"
              "  \"volume\": null\n"
              "}");

    // A failed reply carries the issue's five members and never its cause.
    Failure failure{"REFUSED", "read job", "request", "The request is damaged", "Start again", "secret cause"};
    // Only status, operation, item, detail and recovery are written, so parsing gives an empty
    // cause. That is why the expected value is compared after the cause is cleared.
    EXPECT_EQ(write_reply_json({Reply::Failed{failure}}).value(),
              "{\n"
              "  \"kind\": \"failed\",\n"
              "  \"issue\": {\n"
              "    \"status\": \"REFUSED\",\n"
              "    \"operation\": \"read job\",\n"
              "    \"item\": \"request\",\n"
              "    \"detail\": \"The request is damaged\",\n"
              "    \"recovery\": \"Start again\"\n"
              "  }\n"
              "}");
    auto failed = parse_reply(write_reply_json({Reply::Failed{failure}}).value()).value();
    failure.cause.clear();
    EXPECT_EQ(std::get<Reply::Failed>(failed.value).issue, failure);

    // A report that is JSON text is one escaped string member.
    auto converted = write_reply_json({Reply::Converted{.result = "/o/session.als", .report = R"({"a":"b\\c"})"}});
    EXPECT_EQ(converted.value(),
              "{\n  \"kind\": \"converted\",\n  \"result\": \"/o/session.als\",\n"
              "  \"report\": \"{\\\"a\\\":\\\"b\\\\\\\\c\\\"}\"\n}");
}

// The existing member stays first and "reply" is appended on a single line with no spaces.
TEST(ReplyRecord, ReplyFieldIsCompact) {
    core::Json state = core::Json::object();
    state["phase"] = "finished";
    ASSERT_TRUE(write_reply_field(state, {Reply::Recovered{.output = "/o", .detail = "Done."}}).has_value());
    EXPECT_EQ(core::dump_json(state),
              R"({"phase":"finished","reply":{"kind":"recovered","output":"/o","detail":"Done."}})");
}

// Missing lists and counts take defaults, and null volume or plugins means absent, whatever the
// member order. Unknown members such as "vendor" are ignored, and unrecognised format and role
// strings are kept as written. A missing editing_alternative reads as false, elsewhere and
// unreadable as 0, and a null reason as std::nullopt.
TEST(ReplyRecord, ReaderTakesDefaultsNullsAndSkippedMembers) {
    auto read = parse_reply(R"({"revision": "r", "tracks": 0, "audio_clips": 0, "midi_regions": 0, "midi_notes": 0,
                                "tempo": 65535, "sample_rate": 44100, "volume": null, "plugins": null,
                                "kind": "inventory"})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, (Reply{Reply::Inventory{.revision = "r", .tempo = 65535, .sample_rate = 44100}}));

    auto plugins = parse_reply(R"({"kind": "inventory", "revision": "r", "tracks": 0, "audio_clips": 0,
        "midi_regions": 0, "midi_notes": 0, "tempo": 90, "sample_rate": 48000,
        "plugins": {"source": "Pro Tools", "destination": "REAPER",
                    "review": {"vendor": {"any": [1, 2]},
                               "lines": [{"name": "A", "format": "odd", "role": "strange", "outcome": "not_carried",
                                          "why": null, "vendor": "x"},
                                         {"why": "role", "outcome": "placed_without_settings", "role": "r",
                                          "format": "aax", "name": ""}]}}})");
    ASSERT_TRUE(plugins.has_value()) << plugins.error();
    const auto& found = *std::get<Reply::Inventory>(plugins->value).plugins;
    EXPECT_FALSE(found.editing_alternative);
    EXPECT_EQ(found.review.elsewhere, 0u);
    EXPECT_EQ(found.review.unreadable, 0u);
    ASSERT_EQ(found.review.lines.size(), 2u);
    EXPECT_EQ(found.review.lines[0].format, "odd");
    EXPECT_EQ(found.review.lines[0].why, std::nullopt);
    EXPECT_EQ(found.review.lines[1].why, PluginReason::role);
    EXPECT_EQ(found.review.lines[1].outcome, PluginOutcome::placed_without_settings);

    // A report is only text here, JSON or not; an issue's cause is kept when the text carries one.
    EXPECT_EQ(std::get<Reply::Converted>(
                  parse_reply(R"({"kind": "converted", "report": "not json", "result": "/r"})").value().value)
                  .report,
              "not json");
    auto failed = parse_reply(R"({"issue": {"recovery": "", "detail": "", "item": "", "operation": "",
                                            "status": "REFUSED", "cause": "os error 5"}, "kind": "failed"})");
    ASSERT_TRUE(failed.has_value()) << failed.error();
    EXPECT_EQ(std::get<Reply::Failed>(failed->value).issue, (Failure{"REFUSED", "", "", "", "", "os error 5"}));
}

// A path with a byte that is not valid UTF-8 makes writing fail with this message, and
// write_reply_field returns no value for the same input.
TEST(ReplyRecord, PathsThatAreNotUtf8CannotBeWritten) {
    EXPECT_EQ(write_reply_json({Reply::Converted{.result = "/o/\xfe", .report = "{}"}}).error(),
              "path contains invalid UTF-8 characters");
    EXPECT_EQ(write_reply_json({Reply::Recovered{.output = "/o/\xfe", .detail = ""}}).error(),
              "path contains invalid UTF-8 characters");
    core::Json state = core::Json::object();
    EXPECT_FALSE(write_reply_field(state, {Reply::Recovered{.output = "/\xfe", .detail = ""}}).has_value());
}

}  // namespace
}  // namespace porterly::desktop
