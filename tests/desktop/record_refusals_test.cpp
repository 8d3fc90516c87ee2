// Every refusal of the worker's request and reply readers, as one table: the text, and a
// fragment that the reader's error must hold.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/records/reply.h"
#include "desktop/records/request.h"

namespace porterly::desktop {
namespace {

// Chooses whether a case goes through parse_request or parse_reply.
enum class Reader { request, reply };

// error_fragment only needs to occur in the reader's message, so a case can check a path prefix or
// the start of a long list without repeating all of it.
struct Refusal {
    Reader reader;
    std::string text;
    std::string error_fragment;
};

// The reader's error, or none when it accepted the text.
template <class T>
std::optional<std::string> refusal_of(const std::expected<T, std::string>& read) {
    // An accepted text gives nullopt, which the loop below reports as a failure.
    if (read) return std::nullopt;
    return read.error();
}

// A valid inventory body to which one case adds or changes a member.
std::string inventory(const std::string& extra_members, const std::string& tempo = "120") {
    // Builds an inventory reply holding every required member; extra_members is appended after
    // sample_rate, so it must begin with a comma, and tempo is spliced in raw so a case can pass
    // "120.0", "-1" or "65536".
    return R"({"kind": "inventory", "revision": "r", "tracks": 1, "audio_clips": 0, "midi_regions": 0,
              "midi_notes": 0, "tempo": )" +
           tempo + R"(, "sample_rate": 48000)" + extra_members + "}";
}

// These heads leave their object open, so each case appends its own members and the closing brace.
const std::string convert_comp_head = R"({"kind": "convert_comp", "source": "/s.ptx", "output": "/o", "revision": "r")";
// to_reaper_head already holds the required basic_notes, so a case fails only on the member it
// adds.
const std::string to_reaper_head =
    R"({"kind": "to_reaper", "source": "/p.logicx", "output": "/o", "revision": "r", "basic_notes": true)";
// Opens plugins, review and the lines array inside an inventory; cases close them with "]}}" and
// inventory() closes the outer object.
const std::string plugin_line_head =
    R"(, "plugins": {"source": "Logic Pro", "destination": "REAPER", "review": {"lines": [)";
// Nine of the ten TrackReview members; a case adds supports_audio_capture or a wrong tenth member.
const std::string track_review =
    R"("track_identity": "t1", "track_number": 1, "track_name": "Bass", "muted": false, "audio_clips": 1,
       "midi_regions": 0, "midi_notes": 0, "processing_names": [], "requires_playback_choice": false)";

// Every request kind lists all ten kinds in its unknown-kind message; issue_head opens a failed
// reply's issue without its required recovery.
TEST(RecordRefusals, EveryRefusalNamesWhatWasWrong) {
    const std::string kind_list =
        R"(expected one of "inspect", "convert_comp", "return_comp", "to_reaper", "to_logic", "pro_tools_to_reaper", )"
        R"("to_pro_tools", "convert", "recover", "recover_saved")";
    const std::string issue_head = R"({"kind": "failed", "issue": {"status": "REFUSED", "operation": "o", "item": "i",
                                      "detail": "d")";
    // Wraps a VolumeReview value as the volume member of an otherwise valid inventory.
    auto volume = [](const std::string& review) { return inventory(R"(, "volume": )" + review); };
    const auto request = Reader::request;
    const auto reply = Reader::reply;

    // Nested errors carry the path of the member, such as "sound_references[0]: " or "volume: ".
    // Types are named as read from the JSON: 1e2 and 120.0 count as fractions even when whole, -1
    // as a negative integer, and 18446744073709551616 (2^64, one past the largest unsigned 64-bit
    // value) is refused for tracks. For tempo, 65536 is out of range because it accepts only 0 to
    // 65535.
    const std::vector<Refusal> cases = {
        // Requests: shape, tag and trailing text.
        {request, R"({"source": "/a"})", "missing member \"kind\" in Request"},
        {request, R"({"kind": "inspect", "source": "/a", "kind": "inspect"})", "duplicate member \"kind\""},
        {request, R"({"kind": "Inspect", "source": "/a"})", "unknown kind \"Inspect\" of Request, " + kind_list},
        {request, R"({"kind": 0, "source": "/a"})",
         "invalid type for \"kind\": an unsigned integer, expected a string"},
        {request, R"("inspect")", "invalid type for \"Request\": a string, expected an object"},
        {request, R"(["inspect", "/a"])", "invalid type for \"Request\": an array, expected an object"},
        {request, "null", "invalid type for \"Request\": null, expected an object"},
        {request, R"({"kind": "inspect", "source": "/a"} {"kind": "inspect", "source": "/b"})",
         "expected end of input"},
        {request, R"({"kind": "inspect", "source": "/a",})", "line 1, column"},
        // Requests: the members of a kind.
        {request, R"({"kind": "inspect", "source": "/a", "rendered_joins": null})",
         "invalid type for \"rendered_joins\": null, expected a boolean"},
        {request, R"({"kind": "inspect", "source": "/a", "output": "/o"})",
         "unknown member \"output\" in inspect request, expected one of \"source\", \"comp_destination\", "
         "\"rendered_joins\", \"media_folder\", \"unstretched_flex\", \"from\", \"to\", \"leave_out_muted_regions\""},
        {request, R"({"kind": "inspect", "source": "/a", "source": "/b"})", "duplicate member \"source\""},
        {request, R"({"kind": "inspect", "source": 7})", "invalid type for \"source\": an unsigned integer"},
        {request, R"({"kind": "inspect"})", "missing member \"source\" in inspect request"},
        {request, convert_comp_head + R"(, "destination": "logic_rendered_joins"})",
         "missing member \"rendered_joins\" in convert_comp request"},
        {request, convert_comp_head + R"(, "destination": "live", "rendered_joins": false})",
         "unknown value \"live\" for \"destination\", expected one of \"logic_rendered_joins\", "
         "\"live_rendered_audio\""},
        {request, convert_comp_head + R"(, "destination": "Live_Rendered_Audio", "rendered_joins": false})",
         "unknown value \"Live_Rendered_Audio\""},
        {request, convert_comp_head + R"(, "destination": null, "rendered_joins": false})",
         "invalid type for \"destination\": null"},
        {request,
         R"({"kind": "pro_tools_to_reaper", "source": "/s.ptx", "output": "/o", "revision": "r", "basic_notes": true,
             "unstretched_flex": true})",
         "unknown member \"unstretched_flex\" in pro_tools_to_reaper request, expected one of \"source\", \"output\", "
         "\"revision\", \"basic_notes\", \"sound_references\", \"step_volume\", \"midi_only_tracks\", \"edition\""},
        {request, to_reaper_head + R"(, "sound_references": [{"track_identity": "t", "audio": "/a.wav", "gain": 1}]})",
         "sound_references[0]: unknown member \"gain\" in SoundChoice, expected one of \"track_identity\", \"audio\""},
        {request, to_reaper_head + R"(, "sound_references": [{"track_identity": "t"}]})",
         "sound_references[0]: missing member \"audio\" in SoundChoice"},
        {request, to_reaper_head + R"(, "sound_references": null})",
         "invalid type for \"sound_references\": null, expected an array"},
        {request, to_reaper_head + R"(, "midi_only_tracks": ["t", 2]})",
         "invalid type for \"midi_only_tracks[1]\": an unsigned integer, expected a string"},
        {request, to_reaper_head + R"(, "step_volume": 1})",
         "invalid type for \"step_volume\": an unsigned integer, expected a boolean"},
        {request, R"({"kind": "to_reaper", "source": "/p.logicx", "output": "/o", "revision": "r"})",
         "missing member \"basic_notes\" in to_reaper request"},
        {request, R"({"kind": "to_logic", "handoff": "/h", "output": "/o"})",
         "missing member \"edited\" in to_logic request"},
        {request,
         R"({"kind": "to_pro_tools", "handoff": "/h", "edited": "/e.rpp", "output": "/o", "return_stale_midi": "yes"})",
         "invalid type for \"return_stale_midi\": a string, expected a boolean"},
        {request, R"({"kind": "return_comp", "handoff": "/h", "edited": "/e.logicx"})",
         "missing member \"output\" in return_comp request"},
        {request, R"({"kind": "convert", "to": "reaper", "source": "/a", "output": "/o", "revision": "r"})",
         "missing member \"from\" in convert request"},
        {request,
         R"({"kind": "convert", "from": "logic", "to": "reaper", "source": "/a", "output": "/o", "revision": "r",
             "edition": 8})",
         "invalid type for \"edition\": an unsigned integer, expected a string"},
        {request, R"({"kind": "recover"})", "missing member \"job\" in recover request"},
        {request, R"({"kind": "recover", "job": null})", "invalid type for \"job\": null"},
        {request, R"({"kind": "recover_saved", "saved": 17})",
         "invalid type for \"saved\": an unsigned integer, expected a string"},

        // Replies: shape, tag and trailing text.
        {reply, R"({"kind": "Inventory"})",
         R"(unknown kind "Inventory" of Reply, expected one of "inventory", "converted", "recovered", "failed")"},
        {reply, R"({"result": "/o/session.rpp", "report": "{}"})", "missing member \"kind\" in Reply"},
        {reply, R"({"kind": "converted", "kind": "converted", "result": "/r", "report": "{}"})",
         "duplicate member \"kind\""},
        {reply, R"(["converted", "/r", "{}"])", "invalid type for \"Reply\": an array, expected an object"},
        {reply, R"({"kind": "converted", "result": "/r", "report": "{}"} {})", "expected end of input"},
        {reply, R"({"kind": "converted", "result": "/r"})", "missing member \"report\" in converted reply"},
        {reply, R"({"kind": "converted", "result": "/r", "report": {"a": 1}})",
         "invalid type for \"report\": an object"},
        {reply, R"({"kind": "recovered", "output": "/o", "detail": "d", "note": "x"})",
         "unknown member \"note\" in recovered reply, expected one of \"output\", \"detail\""},
        {reply, R"({"kind": "failed"})", "missing member \"issue\" in failed reply"},
        // Inventory members.
        {reply, inventory(R"(, "track_details": null)"), "invalid type for \"track_details\": null, expected an array"},
        {reply,
         R"({"kind": "inventory", "revision": "r", "tracks": 1, "audio_clips": 0, "midi_regions": 0,
             "midi_notes": 0, "sample_rate": 48000})",
         "missing member \"tempo\" in inventory reply"},
        {reply, inventory("", "65536"), "out of range for \"tempo\": 65536, expected a whole number from 0 to 65535"},
        {reply, inventory("", "120.0"), "invalid type for \"tempo\": a fraction"},
        {reply, inventory("", "-1"), "invalid type for \"tempo\": a negative integer"},
        {reply,
         R"({"kind": "inventory", "revision": "r", "tracks": 1, "audio_clips": -1, "midi_regions": 0,
             "midi_notes": 0, "tempo": 120, "sample_rate": 48000})",
         "invalid type for \"audio_clips\": a negative integer"},
        {reply,
         R"({"kind": "inventory", "revision": "r", "tracks": 1e2, "audio_clips": 0, "midi_regions": 0,
             "midi_notes": 0, "tempo": 120, "sample_rate": 48000})",
         "invalid type for \"tracks\": a fraction"},
        {reply,
         R"({"kind": "inventory", "revision": "r", "tracks": 18446744073709551616, "audio_clips": 0,
             "midi_regions": 0, "midi_notes": 0, "tempo": 120, "sample_rate": 48000})",
         "invalid type for \"tracks\""},
        {reply, inventory(R"(, "notes": "x")"), "unknown member \"notes\" in inventory reply"},
        {reply, inventory(R"(, "processing_advisory": null)"), "invalid type for \"processing_advisory\": null"},
        {reply, inventory(R"(, "revision": "again")"), "duplicate member \"revision\""},
        // Track reviews, instruments and playback tracks.
        {reply,
         inventory(R"(, "track_details": [{)" + track_review + R"(, "supports_audio_capture": true, "colour": 3}])"),
         "track_details[0]: unknown member \"colour\" in TrackReview"},
        {reply, inventory(R"(, "track_details": [{)" + track_review + R"(, "supports_audio_capture": 0}])"),
         "invalid type for \"supports_audio_capture\": an unsigned integer, expected a boolean"},
        {reply, inventory(R"(, "instruments": [{"track_identity": "t", "track_name": "n"}])"),
         "instruments[0]: missing member \"slot_name\" in InstrumentTarget"},
        {reply, inventory(R"(, "audio_playback": [{"track_identity": "t", "track_name": "n", "x": 1}])"),
         "audio_playback[0]: unknown member \"x\" in AudioPlayback"},
        // Volume reviews.
        {reply, volume(R"({"kind": "available", "advisory": "a"})"),
         "volume: missing member \"tracks\" in available VolumeReview"},
        {reply, volume(R"({"kind": "absent", "advisory": "a", "tracks": []})"),
         "volume: unknown member \"tracks\" in absent VolumeReview, expected one of \"advisory\""},
        {reply, volume(R"({"kind": "partial", "advisory": "a"})"),
         R"(unknown kind "partial" of VolumeReview, expected one of "absent", "available", "unavailable")"},
        {reply, volume(R"({"kind": 1, "tracks": [], "advisory": "a"})"), "volume: invalid type for \"kind\""},
        {reply, volume(R"({"advisory": "a"})"), "volume: missing member \"kind\" in VolumeReview"},
        {reply, volume(R"({"kind": "unavailable", "detail": "d"})"),
         "missing member \"recovery\" in unavailable VolumeReview"},
        {reply, volume(R"("absent")"), "invalid type for \"VolumeReview\": a string"},
        // Plug-in reviews and lines.
        {reply, inventory(plugin_line_head + R"({"name": "EQ", "format": "vst3", "role": "audio_effect",
                                           "outcome": "not_carried", "why": "Format"}]}})"),
         R"(unknown value "Format" for "why", expected one of "destination", "built_in", "format", "role", "no_settings")"},
        {reply,
         inventory(plugin_line_head + R"({"name": "EQ", "format": "vst3", "role": "audio_effect", "outcome": 2}]}})"),
         "invalid type for \"outcome\": an unsigned integer, expected one of \"kept_with_settings\", "
         "\"placed_without_settings\", \"not_carried\""},
        {reply, inventory(plugin_line_head + R"({"name": "EQ", "format": "vst3", "role": "audio_effect"}]}})"),
         "lines[0]: missing member \"outcome\" in Line"},
        {reply,
         inventory(plugin_line_head + R"({"name": "EQ", "format": "vst3", "role": "audio_effect", "outcome": "kept",
                                           "vendor": "x"}]}})"),
         "unknown value \"kept\" for \"outcome\""},
        {reply, inventory(plugin_line_head + R"(], "elsewhere": 1, "elsewhere": 2}})"),
         "duplicate member \"elsewhere\""},
        {reply, inventory(plugin_line_head + R"(], "unreadable": null}})"), "invalid type for \"unreadable\": null"},
        {reply, inventory(R"(, "plugins": {"source": "Logic Pro", "destination": "REAPER", "review": {}})"),
         "review: missing member \"lines\" in PluginReview"},
        {reply, inventory(R"(, "plugins": {"source": "Logic Pro", "destination": "REAPER"})"),
         "plugins: missing member \"review\" in PluginsFound"},
        {reply, inventory(R"(, "plugins": {"source": "Logic Pro", "destination": "REAPER", "review": {"lines": []},
                       "vendor": "x"})"),
         "plugins: unknown member \"vendor\" in PluginsFound"},
        {reply, inventory(R"(, "plugins": {"source": "Logic Pro", "destination": "REAPER", "editing_alternative": null,
                       "review": {"lines": []}})"),
         "invalid type for \"editing_alternative\": null"},
        // The issue of a failed reply.
        {reply, issue_head + "}}", "issue: missing member \"recovery\" in Failure"},
        {reply, issue_head + R"(, "recovery": "r", "cause": null}})",
         "invalid type for \"cause\": null, expected a string"},
        {reply, issue_head + R"(, "recovery": "r", "code": "REFUSED"}})",
         R"(unknown member "code" in Failure, expected one of "status", "operation", "item", "detail", "recovery", "cause")"},
        {reply, issue_head + R"(, "recovery": 5}})", "invalid type for \"recovery\": an unsigned integer"},
        {reply, R"({"kind": "failed", "issue": ["REFUSED", "o", "i", "d", "r"]})",
         "issue: invalid type for \"Failure\": an array, expected an object"},
    };

    // Routes each case to its reader; an accepted text is recorded with ADD_FAILURE and skipped,
    // so one bad case does not hide the rest.
    for (const auto& c : cases) {
        auto error = c.reader == Reader::request ? refusal_of(parse_request(c.text)) : refusal_of(parse_reply(c.text));
        if (!error) {
            ADD_FAILURE() << "accepted: " << c.text;
            continue;
        }
        // On failure, prints the input and the full error beside the expected fragment.
        EXPECT_NE(error->find(c.error_fragment), std::string::npos) << c.text << "\n  error: " << *error;
    }
}

// Builds ten track reviews, each missing a different member, and requires each one to be refused
// with that member named.
TEST(RecordRefusals, TrackReviewWithoutAnyOneOfItsTenMembersRefusesTheReply) {
    const char* names[] = {"track_identity",
                           "track_number",
                           "track_name",
                           "muted",
                           "audio_clips",
                           "midi_regions",
                           "midi_notes",
                           "processing_names",
                           "requires_playback_choice",
                           "supports_audio_capture"};
    // values[i] holds the valid JSON for names[i]; the two arrays must keep the same order and
    // length.
    const char* values[] = {"\"t1\"", "1", "\"Bass\"", "false", "1", "0", "0", "[]", "false", "true"};
    for (std::size_t left_out = 0; left_out < std::size(names); ++left_out) {
        std::string track;
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (i == left_out) continue;
            // The separator is added only before the second and later members, so the text stays
            // valid whichever member is left out, including the first.
            if (!track.empty()) track += ", ";
            track += "\"" + std::string(names[i]) + "\": " + values[i];
        }
        auto read = parse_reply(inventory(R"(, "track_details": [{)" + track + "}]"));
        ASSERT_FALSE(read.has_value()) << names[left_out];
        EXPECT_NE(read.error().find("missing member \"" + std::string(names[left_out]) + "\" in TrackReview"),
                  std::string::npos)
            << read.error();
    }
}

}  // namespace
}  // namespace porterly::desktop

namespace porterly::desktop {
namespace {

// The 400,000-deep array is refused at the 256-level nesting limit, whatever member holds it; the
// 250-deep one is parsed in full and then judged by the record that holds it.
TEST(RecordRefusals, NestingIsBoundedAndPassedOverWithinTheBound) {
    // Nesting past 256 levels is refused while parsing, before any record reads it.
    const std::string too_deep = std::string(400'000, '[') + std::string(400'000, ']');
    // The array is about 800,000 characters long, far past the limit, so the refusal is expected
    // to come from the depth check itself.
    auto refused = parse_reply(R"({"kind": "converted", "result": "/r", "report": "{}", "extra": )" + too_deep + "}");
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("nested deeper than 256 levels"), std::string::npos) << refused.error();

    const std::string deep = std::string(250, '[') + std::string(250, ']');
    auto unknown = parse_reply(R"({"kind": "converted", "result": "/r", "report": "{}", "extra": )" + deep + "}");
    ASSERT_FALSE(unknown.has_value());
    // Within the limit, the converted reply still refuses "extra" because it declares no such
    // member.
    EXPECT_NE(unknown.error().find("unknown member \"extra\""), std::string::npos);

    // A plug-in line passes over what it does not declare, however deep within the bound.
    auto skipped = parse_reply(inventory(plugin_line_head + R"({"name": "EQ", "format": "vst3", "role": "audio_effect",
                                                                "outcome": "kept_with_settings", "vendor": )" +
                                         deep + "}]}}"));
    // A plug-in line skips its unknown "vendor" member even when it is 250 levels deep, unlike the
    // reply objects above, which refuse unknown members.
    ASSERT_TRUE(skipped.has_value()) << skipped.error();

    auto request = parse_request(R"({"kind": "inspect", "source": "/a", "media_folder": )" + deep + "}");
    ASSERT_FALSE(request.has_value());
    // Within the limit, media_folder fails on its type; past it, the request is refused as well.
    EXPECT_NE(request.error().find("invalid type for \"media_folder\": an array"), std::string::npos);
    EXPECT_FALSE(parse_request(R"({"kind": "inspect", "source": "/a", "media_folder": )" + too_deep + "}").has_value());
}

}  // namespace
}  // namespace porterly::desktop
