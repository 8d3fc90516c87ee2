/*
 * Checks the two written forms of a Request for every kind of request: the file text from
 * write_request_json, read back by parse_request, and the JSON value from request_to_json, read
 * back by read_request_value. The tests round-trip one request of each kind, pin the exact file
 * text for a few kinds, and check that readers fill in members that are left out or placed in any
 * order. They also check that paths with invalid UTF-8 or a NUL are refused. The expected strings
 * are the wire format itself, so renaming, reordering or re-escaping members must change them too.
 */
#include "desktop/records/request.h"

#include <gtest/gtest.h>

#include "desktop/records/request_json.h"

namespace porterly::desktop {
namespace {

// One request of every kind, every member set away from its default.
std::vector<Request> every_kind() {
    // The list follows the order of Request's variant alternatives and of request_kind_names,
    // because the round-trip test pairs element i with alternative i and with the i-th kind name.
    // Members are set away from their defaults, so a dropped member shows up as an unequal
    // request.
    return {
        {Request::Inspect{.source = "/p/Song.ptx",
                          .comp_destination = CompDestination::live_rendered_audio,
                          .rendered_joins = true,
                          .media_folder = "/p/Audio Files",
                          .unstretched_flex = true,
                          .from = "pro_tools",
                          .to = "live",
                          .leave_out_muted_regions = true}},
        {Request::ConvertComp{.source = "/p/Song.ptx",
                              .output = "/out/Comp",
                              .revision = "[\"rev\"]",
                              .destination = CompDestination::live_rendered_audio,
                              .rendered_joins = true,
                              .media_folder = "/p/Audio Files",
                              .edition = "Suite"}},
        {Request::ReturnComp{
            .handoff = "/out/Comp", .edited = "/e/Song.logicx", .output = "/out/Back", .preserve_source_mix = true}},
        {Request::ToReaper{.source = "/p/Song.logicx",
                           .output = "/out/R",
                           .revision = "abc",
                           .basic_notes = true,
                           .sound_references = {{"t1", "/rec/one.wav"}, {"t2", "/rec/two.wav"}},
                           .step_volume = true,
                           .midi_only_tracks = {"t3"},
                           .edition = "7",
                           .unstretched_flex = true}},
        {Request::ToLogic{
            .handoff = "/out/R", .edited = "/out/R/session.rpp", .output = "/out/L", .return_stale_midi = true}},
        {Request::ProToolsToReaper{.source = "/p/Song.ptx",
                                   .output = "/out/R",
                                   .revision = "0000000000000001-9",
                                   .basic_notes = true,
                                   .sound_references = {{"ptx-track:00", "/rec/é.wav"}},
                                   .step_volume = true,
                                   .midi_only_tracks = {"ptx-track:01", "ptx-track:02"},
                                   .edition = "7"}},
        {Request::ToProTools{
            .handoff = "/out/R", .edited = "/out/R/session.rpp", .output = "/out/P", .return_stale_midi = true}},
        {Request::Convert{.from = "reaper",
                          .to = "live",
                          .source = "/p/a.rpp",
                          .output = "/out/Live",
                          .revision = "00000000000000ff-12",
                          .edition = "Suite",
                          .unstretched_flex = true,
                          .leave_out_muted_regions = true}},
        {Request::Recover{.job = "/out/.porterly-job-1"}},
        {Request::RecoverSaved{.saved = "1700000000000000000"}},
    };
}

TEST(RequestRecord, EveryKindRoundTripsThroughTheFileAndValueForms) {
    auto requests = every_kind();
    // A kind added to Request without an entry here, or the other way round, fails at this point.
    ASSERT_EQ(requests.size(), request_kind_names.size());
    for (std::size_t index = 0; index < requests.size(); ++index) {
        const auto& request = requests[index];
        EXPECT_EQ(request.value.index(), index);
        auto text = write_request_json(request);
        ASSERT_TRUE(text.has_value()) << text.error();
        // rfind with a start position of 0 can only match at the very front. So the text must open
        // with "kind" as its first member, indented by two spaces.
        EXPECT_EQ(text->rfind("{\n  \"kind\": \"" + std::string(request_kind_names[index]) + "\",", 0), 0u) << *text;
        auto read = parse_request(*text);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, request) << *text;

        // Defaults written out read back too.
        Request defaults = request;
        // Replaces the value with a value-initialised object of the same alternative, so the kind
        // is kept while every member falls back to its default. decay_t strips the const reference
        // that auto deduces. This exercises the null and false members that the filled-in requests
        // never write.
        std::visit([&defaults](const auto& kind) { defaults.value = std::decay_t<decltype(kind)>{}; }, request.value);
        // .value() is called without a has_value check, so a write or read error fails the test as
        // a thrown exception.
        EXPECT_EQ(parse_request(write_request_json(defaults).value()).value(), defaults) << index;

        auto value = request_to_json(request);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(read_request_value(*value).value(), request);
    }
}

// For Inspect, comp_destination and media_folder are written as null and rendered_joins as false
// even at their defaults. The unset unstretched_flex, from, to and leave_out_muted_regions do not
// appear at all.
TEST(RequestRecord, FileFormLeavesOutWhatIsFalseOrAbsentAndHasNoFinalNewline) {
    EXPECT_EQ(write_request_json({Request::Inspect{.source = "/p/Song.ptx"}}).value(),
              "{\n"
              "  \"kind\": \"inspect\",\n"
              "  \"source\": \"/p/Song.ptx\",\n"
              "  \"comp_destination\": null,\n"
              "  \"rendered_joins\": false,\n"
              "  \"media_folder\": null\n"
              "}");
    // For Convert, edition is written as null, while unstretched_flex and leave_out_muted_regions
    // are left out when false.
    EXPECT_EQ(write_request_json(
                  {Request::Convert{.from = "logic", .to = "reaper", .source = "/a", .output = "/o", .revision = "r"}})
                  .value(),
              "{\n"
              "  \"kind\": \"convert\",\n"
              "  \"from\": \"logic\",\n"
              "  \"to\": \"reaper\",\n"
              "  \"source\": \"/a\",\n"
              "  \"output\": \"/o\",\n"
              "  \"revision\": \"r\",\n"
              "  \"edition\": null\n"
              "}");
    EXPECT_EQ(
        write_request_json(
            {Request::ProToolsToReaper{
                .source = "/s.ptx", .output = "/o", .revision = "r", .sound_references = {{"t\"1", "/a\x1f.wav"}}}})
            .value(),
        "{\n"
        "  \"kind\": \"pro_tools_to_reaper\",\n"
        "  \"source\": \"/s.ptx\",\n"
        "  \"output\": \"/o\",\n"
        "  \"revision\": \"r\",\n"
        "  \"basic_notes\": false,\n"
        "  \"sound_references\": [\n"
        "    {\n"
        "      \"track_identity\": \"t\\\"1\",\n"
        "      \"audio\": \"/a\\u001f.wav\"\n"
        "    }\n"
        "  ],\n"
        "  \"step_volume\": false,\n"
        "  \"midi_only_tracks\": [],\n"
        "  \"edition\": null\n"
        "}");
    // Non-ASCII text is written as it is, not escaped.
    auto text = write_request_json({Request::RecoverSaved{.saved = "Café"}}).value();
    // The closing brace is the last character; no newline follows it.
    EXPECT_EQ(text, "{\n  \"kind\": \"recover_saved\",\n  \"saved\": \"Café\"\n}");
}

TEST(RequestRecord, ReadersTakeTheDefaultsOfMembersLeftOut) {
    // "kind" last, every other member at its default.
    auto inspect = parse_request(R"({"source": "/p/Song.ptx", "media_folder": null, "kind": "inspect"})");
    ASSERT_TRUE(inspect.has_value()) << inspect.error();
    // An explicit null media_folder reads the same as one left out.
    EXPECT_EQ(*inspect, Request{Request::Inspect{.source = "/p/Song.ptx"}});

    auto to_reaper = parse_request(
        R"({"kind": "to_reaper", "source": "/s", "output": "/o", "revision": "r", "basic_notes": false, "edition": null})");
    ASSERT_TRUE(to_reaper.has_value()) << to_reaper.error();
    // Explicit false and null values, and the omitted sound_references, step_volume and
    // midi_only_tracks, all read back as their defaults.
    EXPECT_EQ(*to_reaper, (Request{Request::ToReaper{.source = "/s", .output = "/o", .revision = "r"}}));

    auto convert = parse_request(
        R"({"kind": "convert", "from": "logic", "to": "live", "source": "/s", "output": "/o", "revision": "r",
            "unstretched_flex": false})");
    ASSERT_TRUE(convert.has_value()) << convert.error();
    const auto& convert_request = std::get<Request::Convert>(convert->value);
    EXPECT_FALSE(convert_request.unstretched_flex);
    EXPECT_FALSE(convert_request.leave_out_muted_regions);
    EXPECT_EQ(convert_request.edition, std::nullopt);

    auto to_logic = parse_request(R"({"kind": "to_logic", "handoff": "/h", "edited": "/e", "output": "/o"})");
    ASSERT_TRUE(to_logic.has_value()) << to_logic.error();
    EXPECT_FALSE(std::get<Request::ToLogic>(to_logic->value).return_stale_midi);

    auto comp = parse_request(R"({"kind": "convert_comp", "source": "/s", "output": "/o", "revision": "r",
                                  "destination": "live_rendered_audio", "rendered_joins": false})");
    ASSERT_TRUE(comp.has_value()) << comp.error();
    // The destination name is read into its CompDestination enumerator.
    EXPECT_EQ(std::get<Request::ConvertComp>(comp->value).destination, CompDestination::live_rendered_audio);
}

TEST(RequestRecord, StartJobArgumentIsReadByTheSameRules) {
    // read_request_value starts from an already parsed Json, here with "kind" in the middle, and
    // gives the same request as reading the text.
    auto value = core::parse_json(R"({"source": "/a", "kind": "inspect", "rendered_joins": true})").value();
    EXPECT_EQ(read_request_value(value).value(), (Request{Request::Inspect{.source = "/a", .rendered_joins = true}}));
    // The per-kind readers take the members without "kind".
    EXPECT_TRUE(read_request_members<Request::Recover>(core::parse_json(R"({"job": "/w"})").value()).has_value());
    // The per-kind reader refuses a "kind" member, so callers pass only the members of a kind they
    // have already chosen.
    EXPECT_FALSE(read_request_members<Request::Recover>(core::parse_json(R"({"kind": "recover", "job": "/w"})").value()).has_value());
    // The request value must be an object, so an array is refused.
    EXPECT_FALSE(read_request_value(core::Json::array({"recover", "/w"})).has_value());
}

TEST(RequestRecord, PathsThatAreNotUtf8CannotBeWritten) {
    const std::string bad = "/p/\xff.wav";
    const Request requests[] = {
        {Request::Inspect{.source = bad}},
        {Request::Inspect{.source = "/ok", .media_folder = bad}},
        {Request::ToReaper{.source = "/s", .output = "/o", .revision = "r", .sound_references = {{"t", bad}}}},
        {Request::Recover{.job = bad}},
    };
    for (const auto& request : requests) {
        auto text = write_request_json(request);
        ASSERT_FALSE(text.has_value());
        // Both writers fail with the same message for every path member, including one nested in a
        // sound reference.
        EXPECT_EQ(text.error(), "path contains invalid UTF-8 characters");
        EXPECT_EQ(request_to_json(request).error(), "path contains invalid UTF-8 characters");
    }
    // Valid multi-byte paths pass; overlong forms, surrogates and cut sequences do not.
    EXPECT_TRUE(write_request_json({Request::Recover{.job = "/\xe2\x82\xac/\xf0\x9f\x8e\xb5"}}).has_value());
    for (const char* invalid : {"/\xc0\xaf", "/\xed\xa0\x80", "/\xe2\x82", "/\xf4\x90\x80\x80"})
        EXPECT_FALSE(write_request_json({Request::Recover{.job = invalid}}).has_value()) << invalid;
}

}  // namespace
}  // namespace porterly::desktop

namespace porterly::desktop {
namespace {

TEST(RequestRecord, APathWithANulIsRefused) {
    // The raw string holds the six-character JSON escape, not a NUL byte. The JSON parser turns it
    // into a NUL inside the job path, which parse_request then refuses. Only the phrase "NUL
    // character" is required in the error.
    auto request = parse_request(std::string(R"({"kind": "recover", "job": "/w/ok\u0000/../x"})"));
    ASSERT_FALSE(request.has_value());
    EXPECT_NE(request.error().find("NUL character"), std::string::npos) << request.error();
}

}  // namespace
}  // namespace porterly::desktop
