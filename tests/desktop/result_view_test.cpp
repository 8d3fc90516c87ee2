/*
 * Checks build_result_view, which turns a worker reply into the view object the desktop shows: a
 * headline, kind, tone and detail, plus details, issue or offer members when they apply. converted
 * wraps a report in a converted reply. body_of cuts away the output path and reminder that open
 * every converted detail, so each test compares only the text drawn from the report. Comp, summary
 * and handoff reports are tested both well formed and with unreadable parts, followed by failed,
 * recovered and unknown replies.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/text/json.h"
#include "desktop/views/job_views.h"

namespace porterly::desktop {
namespace {

using core::Json;

// check is also the reminder that follows the output path in every converted detail.
constexpr std::string_view kept = "The conversion and its output folder are kept.";
constexpr std::string_view check = "Check playback in the destination DAW.";

Json converted(const Json& report) {
    Json reply = Json::object();
    reply["kind"] = "converted";
    reply["result"] = "/out/Song/session.rpp";
    // The report travels as text. A string is passed through unchanged, so text that is not JSON
    // can be tested; anything else is dumped.
    reply["report"] = report.is_string() ? report.get<std::string>() : core::dump_json(report);
    return reply;
}

// Dereferences without checking, so it is only for literals known to parse.
Json json(std::string_view text) { return *core::parse_json(text); }

// The report body: what follows the output path and the playback reminder.
std::string body_of(const Json& view) {
    // A detail is the path, a blank line, the reminder and, if the report adds anything, another
    // blank line and the body. The +2 skips that second separator. A detail equal to the prefix
    // gives an empty body.
    std::string detail = view["detail"];
    std::string prefix = "/out/Song/session.rpp\n\n" + std::string(check);
    EXPECT_TRUE(detail.starts_with(prefix)) << detail;
    if (detail.size() == prefix.size()) return {};
    return detail.substr(prefix.size() + 2);
}

std::string unreadable_part(std::string_view part) {
    return "Porterly could not read the " + std::string(part) + " in this conversion's report. " + std::string(kept) +
           " Update Porterly to read it.";
}

TEST(ResultView, ReportThatIsNotJsonStillShowsTheProject) {
    Json view = build_result_view(converted(Json("not json {")));
    EXPECT_EQ(view["detail"], "/out/Song/session.rpp\n\n" + std::string(check) +
                                  "\n\nPorterly could not read this conversion's report. " + std::string(kept) +
                                  " Update Porterly to read it.");
    // Taking the dump from "headline" onward pins the headline, kind, path and tone values, and
    // that no member follows them.
    EXPECT_EQ(core::dump_json(view).substr(core::dump_json(view).find("\"headline\"")),
              R"("headline":"Project ready","kind":"result","path":"/out/Song/session.rpp","tone":"complete"})");
}

TEST(ResultView, CompReportListsLimitationsAndTracks) {
    Json report = json(R"({"content_review":{"scope":"s","native_verification":"not_performed_by_conversion",
        "limitations":["Fades are rendered.","Plugins stay behind."],
        "tracks":[{"name":"Vox","presence":"rendered_as_audio","advice":[]},
                  {"name":"Gtr","presence":"left_out","advice":["Restore its media","Retry"]}]}})");
    // The body opens with the reminder, then one line per limitation. Each track follows on its
    // own line, with its presence written using spaces for underscores and its advice joined by "
    // · ".
    EXPECT_EQ(body_of(build_result_view(converted(report))),
              std::string(check) +
                  "\nFades are rendered.\nPlugins stay behind.\nVox: rendered as audio\nGtr: left out · Restore its "
                  "media · Retry");
}

TEST(ResultView, CompReportPartsThatCannotBeReadAreNamed) {
    struct Case {
        const char* review;
        std::string body;
    };
    // The status is shown as given, a missing one as "missing", and non-text JSON as its dump.
    auto unknown = [](std::string_view value) {
        return "The report gives a playback verification status this version does not know (\"" + std::string(value) +
               "\"). " + std::string(kept) +
               " Check playback in the destination DAW, and update Porterly to read the full report.";
    };
    // Missing or non-text limitations, or tracks that are not an array, make the content review
    // unreadable. An unknown presence names the track part instead. Any native_verification other
    // than not_performed_by_conversion gives the unknown-status message.
    const Case cases[] = {
        {R"({"native_verification":"not_performed_by_conversion","tracks":[]})", unreadable_part("content review")},
        {R"({"native_verification":"not_performed_by_conversion","limitations":["a",1],"tracks":[]})",
         unreadable_part("content review")},
        {R"({"native_verification":"not_performed_by_conversion","limitations":[],"tracks":{}})",
         unreadable_part("content review")},
        {R"({"native_verification":"verified","limitations":[],"tracks":[]})", unknown("verified")},
        {R"({"limitations":[],"tracks":[]})", unknown("missing")},
        {R"({"native_verification":{"a":1},"limitations":[],"tracks":[]})", unknown(R"({"a":1})")},
        {R"({"native_verification":"not_performed_by_conversion","limitations":[],"tracks":[{"name":"A","presence":"x"}]})",
         unreadable_part("track content review")},
        {R"("not an object")", unreadable_part("content review")},
    };
    for (const Case& c : cases) {
        Json report = Json::object();
        report["content_review"] = json(c.review);
        EXPECT_EQ(body_of(build_result_view(converted(report))), c.body) << c.review;
    }
}

TEST(ResultView, SummaryReportGivesParagraphsAndDetailGroups) {
    Json report = json(R"({"loss_summary":{"safe":"Your original is unchanged.","not_carried_over_count":4,
        "kept_exactly":{"reason":"Kept exactly","shown":["Tracks","Notes"],"more":0,"details":["3 tracks","12 notes"]},
        "kept_approximately":null,
        "not_carried_over":{"reason":"Not carried over","shown":[],"more":3,"details":[]}},
        "notice":"Open it in REAPER 7.","one_way":"This copy is one-way.","how_to_open":"Double-click session.rpp."})");
    Json view = build_result_view(converted(report));
    // Each group gives its reason as a heading and its shown items as "- " lines, adding "- and N
    // more" when more is above zero. The null group is skipped, and not_carried_over_count does
    // not appear.
    EXPECT_EQ(body_of(view),
              "Your original is unchanged.\n\nKept exactly\n- Tracks\n- Notes\n\nNot carried over\n- and 3 more\n\n"
              "Open it in REAPER 7.\n\nThis copy is one-way.\n\nDouble-click session.rpp.");
    // Only groups with detail items enter details, so not_carried_over, whose details are empty,
    // is left out.
    EXPECT_EQ(core::dump_json(view["details"]), R"([{"group":"Kept exactly","items":["3 tracks","12 notes"]}])");
    std::vector<std::string> keys;
    for (const auto& [key, value] : view.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"detail", "details", "headline", "kind", "path", "tone"}));

    // The registry route calls it fidelity_summary; non-text shown items and details are left out.
    Json fidelity = json(R"({"fidelity_summary":{"safe":"Safe.","kept_exactly":{"reason":"R","shown":["a",2],
        "more":1,"details":[5,"x"]}}})");
    Json fidelity_view = build_result_view(converted(fidelity));
    // The 2 among the shown items is dropped but does not change more, so the list ends with "-
    // and 1 more".
    EXPECT_EQ(body_of(fidelity_view), "Safe.\n\nR\n- a\n- and 1 more");
    EXPECT_EQ(core::dump_json(fidelity_view["details"]), R"([{"group":"R","items":["x"]}])");
}

TEST(ResultView, SummaryWithoutSafeTextIsNotUsed) {
    Json view = build_result_view(converted(json(R"({"loss_summary":{"safe":"","kept_exactly":{"reason":"R",
        "shown":["a"],"details":["d"]}},"fidelity_summary":{"safe":"Other."}})")));
    // An empty safe text drops loss_summary entirely, and the fidelity_summary beside it is not
    // used in its place.
    EXPECT_EQ(view["detail"], "/out/Song/session.rpp\n\n" + std::string(check));
    EXPECT_FALSE(view.contains("details"));
}

TEST(ResultView, HandoffReportDescribesCapturedAudioAndMidiOnlyTracks) {
    Json report = json(R"({"midi_only_tracks":["Bass","Keys"],"sound_references":[
        {"track":"Piano","status":"REFERENCE_COLLECTED_SOURCE_MATCH_UNVERIFIED","advisory":"Check it."},
        {"track":"Pad","status":"REFERENCE_RETAINED","advisory":"Kept."},
        {"track":"Lead","status":"STALE_REFERENCE_RETAINED_EXPLICITLY","advisory":"Replace it."}]})");
    // Each reference gives "track: status text" with its advisory on the next line, and references
    // are separated by blank lines. MIDI-only names come last, joined by " · ".
    EXPECT_EQ(body_of(build_result_view(converted(report))),
              "Piano: Audio attached. Check source match.\nCheck it.\n\nPad: Captured audio kept\nKept.\n\n"
              "Lead: MIDI changed. The earlier recording no longer matches.\nReplace it.\n\n"
              "MIDI only (no instrument sound): Bass · Keys");
}

TEST(ResultView, HandoffReportPartsThatCannotBeReadReplaceTheWholeBody) {
    struct Case {
        const char* report;
        std::string body;
    };
    // An unknown status replaces the body even when MIDI-only tracks are listed. A missing
    // sound_references is accepted. Empty lists, or a report that is not an object, give an empty
    // body.
    const Case cases[] = {
        {R"({"midi_only_tracks":["Bass"],"sound_references":[{"track":"P","status":"REFERENCE_MOVED","advisory":"a"}]})",
         "The report describes captured audio in a way this version does not know (\"REFERENCE_MOVED\"). " +
             std::string(kept) + " Check playback in the destination DAW, and update Porterly to read the full report."},
        {R"({"midi_only_tracks":"Bass","sound_references":[]})", unreadable_part("instrument playback")},
        {R"({"midi_only_tracks":null})", unreadable_part("instrument playback")},
        {R"({"midi_only_tracks":["Bass"],"sound_references":{}})", unreadable_part("sound references")},
        {R"({"midi_only_tracks":["Bass"]})", "MIDI only (no instrument sound): Bass"},
        {R"({"midi_only_tracks":[],"sound_references":[]})", ""},
        {R"([1,2])", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(body_of(build_result_view(converted(json(c.report)))), c.body) << c.report;
}

Json failed(std::string_view status, std::string_view operation) {
    Json issue = Json::object();
    issue["status"] = status;
    issue["operation"] = operation;
    issue["item"] = "/a/Song.logicx";
    issue["detail"] = "Some audio regions use Flex";
    issue["recovery"] = "Turn Flex off, or convert anyway.";
    Json reply = Json::object();
    reply["kind"] = "failed";
    reply["issue"] = std::move(issue);
    return reply;
}

TEST(ResultView, FailureShowsTheIssueAndOffersFlexConversionWhenItApplies) {
    struct Case {
        std::string_view status, operation, headline;
        bool offer;
    };
    // REFUSED uses the operation as its headline, except for the Logic audio timing review, which
    // has its own headline. CANCELLED always reads "Conversion cancelled". The offer depends on
    // the operation alone.
    const Case cases[] = {
        {"REFUSED", "read REAPER project", "read REAPER project", false},
        {"REFUSED", "review Logic audio timing", "Some audio uses Flex timing", true},
        {"CANCELLED", "review Logic audio timing", "Conversion cancelled", true},
        {"CANCELLED", "convert project", "Conversion cancelled", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        Json view = build_result_view(failed(c.status, c.operation));
        EXPECT_EQ(view["headline"], c.headline);
        EXPECT_EQ(view["kind"], "failure");
        EXPECT_EQ(view["tone"], "error");
        // The detail is item and detail on separate lines, a blank line, then recovery. The issue
        // member keeps only those three fields.
        EXPECT_EQ(view["detail"], "/a/Song.logicx\nSome audio regions use Flex\n\nTurn Flex off, or convert anyway.");
        EXPECT_EQ(core::dump_json(view["issue"]),
                  R"({"detail":"Some audio regions use Flex","item":"/a/Song.logicx","recovery":"Turn Flex off, or convert anyway."})");
        ASSERT_EQ(view.contains("offer"), c.offer);
        if (c.offer) {
            EXPECT_EQ(core::dump_json(view["offer"]),
                      R"({"id":"unstretched_flex","label":"Convert anyway, without time-stretching","note":"Your project )"
                      R"(is not changed. Audio that uses Flex plays at its original timing, so it may not line up with )"
                      R"(the beat as it did in Logic."})");
        }
    }
    Json bare = build_result_view(json(R"({"kind":"failed"})"));
    // With no issue, each field reads as empty, leaving only the separators and an empty headline.
    EXPECT_EQ(bare["detail"], "\n\n\n");
    EXPECT_EQ(bare["headline"], "");
}

TEST(ResultView, RecoveredAndUnknownRepliesShowTheRecoveryCheck) {
    Json view = build_result_view(json(R"({"kind":"recovered","output":"/out/Song","detail":"The finished output was checked."})"));
    // The detail is the reply's detail, a newline, then the output folder; no path member is
    // written.
    EXPECT_EQ(core::dump_json(view),
              R"({"detail":"The finished output was checked.\n/out/Song","headline":"Recovery checked",)"
              R"("kind":"recovered","tone":"advisory"})");
    // An unknown kind falls back to the recovered view.
    EXPECT_EQ(build_result_view(json(R"({"kind":"teleported"})"))["headline"], "Recovery checked");
}

}  // namespace
}  // namespace porterly::desktop
