// The review view of an inspect job's inventory: figures, track rows, volume, choices, plug-in panel.

#include <string>

#include <gtest/gtest.h>

#include "core/text/json.h"
#include "desktop/views/job_views.h"
#include "desktop/views/review_view.h"

namespace porterly::desktop {
namespace {

using core::Json;

// The helper dereferences the parse result, so the JSON it is given must be valid.
Json json(std::string_view text) { return *core::parse_json(text); }

Json inventory(std::string_view members) {
    // The base inventory has 1 track, 0 clips, 120 notes, 44100 Hz and tempo 0. The members passed
    // in are added before the closing brace.
    return json(R"({"kind":"inventory","revision":"r-9","tracks":1,"audio_clips":0,"midi_notes":120,"sample_rate":44100,"tempo":0)" +
                std::string(members) + "}");
}

Json plugins(std::string_view review, bool editing = false) {
    // A plugin panel is added with fixed source and destination. The editing flag and the review
    // object vary between tests.
    return inventory(R"(,"plugins":{"source":"Logic Pro","destination":"REAPER","editing_alternative":)" +
                     std::string(editing ? "true" : "false") + R"(,"review":)" + std::string(review) + "}");
}

TEST(ReviewView, FiguresHeadlineAndMemberOrder) {
    auto view = *build_review_view(inventory(""));
    // 44100 Hz is shown as 44.1 in the "kHz sample rate" stat. Tempo 0 adds no BPM stat, so there
    // are only four figures.
    EXPECT_EQ(view["stats"], json(R"([{"label":"track","value":1},{"label":"audio clips","value":0},
        {"label":"MIDI notes","value":120},{"label":"kHz sample rate","value":44.1}])"));
    // The dumped text fixes the member order and the value form 44.1.
    EXPECT_EQ(core::dump_json(view["stats"][3]), R"({"label":"kHz sample rate","value":44.1})");
    EXPECT_EQ(view["headline"], "Project reviewed");
    EXPECT_EQ(view["detail"], "Review options, then choose a new folder.");
    EXPECT_EQ(view["revision"], "r-9");
    EXPECT_TRUE(view["volume"].is_null());
    // An inventory without plugins gets no plugin panel, but volume is present as null.
    EXPECT_FALSE(view.contains("plugins"));
    std::string names;
    for (const auto& [name, value] : view.items()) names += name + " ";
    // The view's members come out in sorted name order. The view keeps the inventory's own
    // members, such as kind and revision, alongside the built ones.
    EXPECT_EQ(names, "audio_playback detail headline instruments kind processing_advisory revision stats tracks volume ");

    auto rich = *build_review_view(json(R"({"kind":"inventory","tracks":3,"audio_clips":1,"midi_notes":1,
        "sample_rate":48000,"tempo":128,"processing_advisory":"Plug-ins stay behind."})"));
    // Labels follow the count: 3 gives "tracks", while 1 gives "audio clip" and "MIDI note".
    EXPECT_EQ(rich["stats"][0]["label"], "tracks");
    EXPECT_EQ(rich["stats"][1]["label"], "audio clip");
    EXPECT_EQ(rich["stats"][2]["label"], "MIDI note");
    // 48000 Hz divides evenly, so the value is dumped as 48 with no decimal part.
    EXPECT_EQ(core::dump_json(rich["stats"][3]["value"]), "48");
    // A nonzero tempo adds a fifth stat labelled "BPM".
    EXPECT_EQ(rich["stats"][4], json(R"({"label":"BPM","value":128})"));
    // processing_advisory is added after the fixed detail, separated by a blank line.
    EXPECT_EQ(rich["detail"], "Review options, then choose a new folder.\n\nPlug-ins stay behind.");
}

TEST(ReviewView, TrackRowsKeepTheirMembersAndGainSummaryAndNote) {
    auto view = *build_review_view(inventory(R"(,"track_details":[
        {"track_identity":"a","track_name":"Keys","muted":true,"audio_clips":0,"midi_regions":1,"midi_notes":1,
         "processing_names":["Chorus",3,"Space Designer"],"requires_playback_choice":true},
        {"track_identity":"b","audio_clips":2,"midi_regions":0,"midi_notes":0,"muted":"yes"}])"));
    const Json& keys = view["tracks"][0];
    // 0 gets the plural "clips" and 1 gets the singular "region" and "note". muted set to true
    // adds "Muted in source".
    EXPECT_EQ(keys["summary"], "0 audio clips · 1 MIDI region · 1 note · Muted in source");
    EXPECT_EQ(keys["processing_note"],
              "Source processing: Chorus · Space Designer. The report after converting says what was carried.");
    EXPECT_EQ(keys["requires_playback_choice"], true);
    EXPECT_EQ(keys["track_name"], "Keys");
    const Json& other = view["tracks"][1];
    // muted given as the string "yes" is not true, so no muted part is added. A missing
    // processing_names list gives the fixed no-slots note.
    EXPECT_EQ(other["summary"], "2 audio clips · 0 MIDI regions · 0 notes");
    EXPECT_EQ(other["processing_note"], "No source processing slots were reported for this track.");
}

TEST(ReviewView, VolumeByKind) {
    struct Case {
        std::string_view review;
        bool available;
        std::string_view text;
    };
    const Case cases[] = {
        {R"({"kind":"available","tracks":["Bass","Keys"],"advisory":"Steps are editable."})", true,
         "Bass · Keys\nSteps are editable."},
        {R"({"kind":"available","tracks":[],"advisory":"Nothing to edit."})", false, "Nothing to edit."},
        {R"({"kind":"unavailable","detail":"Lanes unreadable.","recovery":"Save again."})", false,
         "Lanes unreadable.\nSave again."},
        {R"({"kind":"absent","advisory":"No volume lanes."})", false, "No volume lanes."},
    };
    for (const auto& c : cases) {
        auto view = *build_review_view(inventory(R"(,"volume":)" + std::string(c.review)));
        EXPECT_EQ(view["volume"]["available"], c.available) << c.review;
        EXPECT_EQ(view["volume"]["text"], c.text) << c.review;
    }
}

TEST(ReviewView, PlaybackChoices) {
    auto view = *build_review_view(inventory(R"(,"instruments":[{"track_identity":"k","track_name":"Keys","slot_name":"Alchemy"}],
        "audio_playback":[{"track_identity":"d","track_name":"Drums"}])"));
    // An instrument row is labelled "track · slot" and keeps only track_identity next to the
    // label.
    EXPECT_EQ(view["instruments"], json(R"([{"label":"Keys · Alchemy","track_identity":"k"}])"));
    // An audio-playback row always adds "source clips locked" after the track name.
    EXPECT_EQ(view["audio_playback"], json(R"([{"label":"Drums · source clips locked","track_identity":"d"}])"));
}

TEST(ReviewView, PluginRowsAndTheirNotes) {
    auto view = *build_review_view(plugins(R"({"lines":[
        {"name":"Pro-Q","format":"aax","outcome":"not_carried","why":"format"},
        {"name":"ChromaVerb","format":"built_in","outcome":"not_carried","why":"built_in"},
        {"name":"Serum","format":"vst3","outcome":"not_carried","why":"role"},
        {"name":"Decapitator","format":"audio_unit","outcome":"not_carried","why":"no_settings"},
        {"name":"Valhalla","format":"vst2","outcome":"not_carried","why":"destination"},
        {"name":"ReaComp","format":"jsfx","outcome":"kept_with_settings"},
        {"name":"Pultec","format":"vst3","outcome":"placed_without_settings"}],"elsewhere":0,"unreadable":0})"));
    const Json& rows = view["plugins"]["keep"]["rows"];
    // Each not-carried reason gives its own sentence. The format is shown capitalised, and a
    // format the panel does not name becomes "Other".
    EXPECT_EQ(rows[0], json(R"({"carried":false,"format":"AAX","name":"Pro-Q",
        "outcome":"AAX plugins are not written to REAPER yet. Add it in REAPER and set it again."})"));
    EXPECT_EQ(rows[1]["outcome"], "Built-in tools are never recreated. Rebuild the sound in REAPER.");
    EXPECT_EQ(rows[2]["outcome"], "REAPER takes audio effects only here. Add it in REAPER and set it again.");
    EXPECT_EQ(rows[3]["outcome"],
              "Its saved settings could not be read, and REAPER needs them. Add it in REAPER and set it again.");
    EXPECT_EQ(rows[4]["outcome"], "REAPER takes no plugins from other programs. Add it in REAPER and set it again.");
    EXPECT_EQ(rows[5], json(R"({"carried":true,"format":"Other","name":"ReaComp","outcome":"Kept with its settings."})"));
    EXPECT_EQ(rows[6]["outcome"], "Placed in order without its settings. Set it again in REAPER.");
    // There are seven lines, so the heading reads "7 plugins found". The tally counts 1 kept, 1
    // placed without settings and 5 not carried.
    EXPECT_EQ(view["plugins"]["heading"], "7 plugins found");
    EXPECT_EQ(view["plugins"]["keep"]["what"],
              "Of 7 plugins: 1 kept with its settings, 1 placed without its settings, 5 not carried.");
    EXPECT_EQ(view["plugins"]["keep"]["title"], "Plugins in the new copy");
    EXPECT_EQ(view["plugins"]["keep"]["warning"],
              "This copy is one-way. Edits you make in REAPER cannot return into your original.");
    // editing_alternative is false, so there is no editing panel, and the warning ends without
    // naming the source project.
    EXPECT_FALSE(view["plugins"].contains("editing"));
}

TEST(ReviewView, PluginsElsewhereUnreadableAndEditing) {
    auto view = *build_review_view(plugins(R"({"lines":[],"elsewhere":2,"unreadable":1})", true));
    const Json& panel = view["plugins"];
    // With no lines, the count is elsewhere 2 plus unreadable 1, which gives "3 plugins found",
    // all of them not carried.
    EXPECT_EQ(panel["heading"], "3 plugins found");
    EXPECT_EQ(panel["keep"]["what"], "Of 3 plugins: 3 not carried.");
    EXPECT_EQ(panel["keep"]["extra"], json(R"([
        "2 more plugins are used on buses or the main output and are not carried.",
        "1 plugin could not be read and is not carried. Your project is not changed. Save it again in Logic Pro, then review it again to see it."])"));
    EXPECT_EQ(panel["keep"]["title"], "Keep plugins");
    // When an editing alternative exists, the warning names the source program and points to
    // converting for editing.
    EXPECT_EQ(panel["keep"]["warning"],
              "This copy is one-way. Edits you make in REAPER cannot return into your original Logic Pro project. "
              "To return edits, convert for editing instead.");
    EXPECT_EQ(panel["editing"], json(R"({"title":"Convert for editing","what":"Your edits return into your original. Your plugins stay safe in your original Logic Pro project and are not in the REAPER copy."})"));

    auto one = *build_review_view(plugins(R"({"lines":[],"elsewhere":1,"unreadable":2})"));
    // A count of 1 switches the extra sentences to the singular, for example "plugin", "is" and "a
    // bus".
    EXPECT_EQ(one["plugins"]["keep"]["extra"][0], "1 more plugin is used on a bus or the main output and is not carried.");
    EXPECT_EQ(one["plugins"]["keep"]["extra"][1],
              "2 plugins could not be read and are not carried. Your project is not changed. Save it again in Logic "
              "Pro, then review it again to see them.");

    // A plugins member without a review gives the "No plugins found" heading and an empty row
    // list.
    auto none = *build_review_view(inventory(R"(,"plugins":{"source":"REAPER","destination":"Live"})"));
    EXPECT_EQ(none["plugins"]["heading"], "No plugins found");
    EXPECT_EQ(none["plugins"]["keep"]["what"], "There are no plugins to keep.");
    EXPECT_TRUE(none["plugins"]["keep"]["rows"].empty());
}

TEST(ReviewView, OnlyInventoriesAndTheResultViewUsesIt) {
    // Only objects whose kind is "inventory" produce a review view. Other kinds, and values that
    // are not objects, give none.
    EXPECT_FALSE(build_review_view(json(R"({"kind":"converted","result":"/o"})")));
    EXPECT_FALSE(build_review_view(json(R"([1,2])")));
    auto shown = build_result_view(inventory(""));
    EXPECT_EQ(shown["kind"], "review");
    // For an inventory, the result view is exactly the review view with kind set to "review".
    EXPECT_EQ(shown, *build_review_view(inventory("")));

    JobSummary summary;
    // A summary whose result is an Inventory reply is built the same way, so 96000 Hz shows as 96.
    summary.result = Reply{Reply::Inventory{.revision = "r-1", .tracks = 2, .sample_rate = 96000}};
    auto saved = *build_review_view(summary);
    EXPECT_EQ(saved["revision"], "r-1");
    EXPECT_EQ(core::dump_json(saved["stats"][3]["value"]), "96");
    // A summary without a result gives no view.
    EXPECT_FALSE(build_review_view(JobSummary{}));
}

}  // namespace
}  // namespace porterly::desktop
