/*
 * Checks the ledger that build_ledger makes from a ReportInput and a WrittenProject: one entry per
 * element, each with a fate and a plain sentence, as the source contents, the destination's
 * capabilities and the writer's notes change. The Report fixture wires a FakeDestination into the
 * input and re-reads its capabilities on every ledger() call. A test can therefore flip a field on
 * the fake and ask again within the same test. Standalone tests cover capabilities_of,
 * lineage_sentence, count_plugins and describe_lane_targets.
 */
#include "core/pipeline/route_pipeline_report.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/fake_adapters.h"

namespace porterly::core {
namespace {

using testing::FakeDestination;

// Returns the first entry for the element. On a miss it records a non-fatal failure and returns a
// static empty Entry, so the test keeps running and its later expectations fail against that empty
// entry instead of crashing.
const Entry& entry_of(const std::vector<Entry>& ledger, Element element) {
    for (const Entry& entry : ledger)
        if (entry.element == element) return entry;
    static const Entry none{};
    ADD_FAILURE() << "no entry for " << element_text(element);
    return none;
}

// With a right path the clip gets a separate right-side file, which is how these tests build split
// stereo. The right_file is reset to an empty reference before its path is set.
AudioClip clip_on(const char* file, std::optional<const char*> right = std::nullopt) {
    AudioClip clip;
    clip.file.edit().path = file;
    if (right) {
        clip.right_file = AudioFileRef{};
        clip.right_file.edit().path = *right;
    }
    return clip;
}

class Report : public ::testing::Test {
protected:
    // The input points at the fixture's own destination, so field changes made in a test reach
    // build_ledger. The id is set apart from the fake's format_id.
    Report() {
        input.destination.adapter = &destination;
        input.destination.id = "reaper";
    }
    // Asks the fake afresh, since a test changes what it carries.
    std::vector<Entry> ledger() {
        input.destination.carries = capabilities_of(destination);
        return build_ledger(input, written);
    }

    // Starts from picky_destination(); each test then flips single fields on it.
    FakeDestination destination{testing::picky_destination()};
    ReportInput input;
    WrittenProject written;
};

TEST_F(Report, StartsWithOneEntryPerElement) {
    auto entries = ledger();
    // The ledger always holds exactly element_count entries, even with an empty source and an
    // empty written project.
    ASSERT_EQ(entries.size(), element_count);
    EXPECT_EQ(entries[0].plain, "Names and order are kept.");
    EXPECT_EQ(entry_of(entries, Element::meter_map).fate, Fate::approximated);
    EXPECT_EQ(entry_of(entries, Element::routing).plain, "This conversion does not carry these, if your session has any.");
}

TEST_F(Report, DescribesAudioAsTheDestinationCarriesIt) {
    // Three regions and four files: a, b and c on the left, plus one right-side file on the first
    // clip. With split stereo off, the sentence counts 3 regions and reports the 1 right side as
    // dropped.
    input.source.clips = {clip_on("/a.wav", "/a-R.wav"), clip_on("/b.wav"), clip_on("/c.wav")};
    auto entries = ledger();
    const Entry& audio = entry_of(entries, Element::audio_regions);
    EXPECT_EQ(audio.fate, Fate::approximated);
    EXPECT_EQ(audio.plain,
              "3 audio regions keep their track, place, length, start point inside the file and mute; each audio "
              "file is copied and checked to be identical. 1 audio region has a separate right side file this program cannot hold, so only "
              "the left side is kept.");
    EXPECT_EQ(entry_of(entries, Element::volume).plain, "Track faders are not carried; region gain is.");
    EXPECT_EQ(entry_of(entries, Element::fades).plain, "Fade lengths are carried; their curve shape is not.");

    // With split stereo carried, the sentence counts every file, 3 left plus 1 right, giving 4.
    destination.split_stereo = true;
    EXPECT_EQ(entry_of(ledger(), Element::audio_regions).plain,
              "3 audio regions keep their track, place, length, start point inside the file and mute; each of the 4 "
              "audio files is copied and checked to be identical.");

    // A destination note replaces the audio sentence word for word. Volume then becomes lost with
    // the generic sentence, because the fake has no volume note.
    destination.note = DestinationNote{Fate::approximated, "Audio is rendered to one file per track for you to import into Pro Tools."};
    entries = ledger();
    EXPECT_EQ(entry_of(entries, Element::audio_regions).plain, destination.note->text);
    EXPECT_EQ(entry_of(entries, Element::volume).fate, Fate::lost);
    EXPECT_EQ(entry_of(entries, Element::volume).plain, generic_ledger_sentence);

    destination.audio = false;
    // Shrinking to 2 clips while audio is off shows that the sentence uses the current clip count.
    input.source.clips.resize(2);
    EXPECT_EQ(entry_of(ledger(), Element::audio_regions).plain,
              "2 audio regions are not carried because this format's writer does not carry audio yet.");

    input.source.clips.clear();
    // With no clips and the reader's no-audio note, the element is marked absent from the source
    // rather than lost.
    input.source.notes = {no_audio_regions_note()};
    EXPECT_EQ(entry_of(ledger(), Element::audio_regions).fate, Fate::not_in_source);
}

// A reader's note about fades or volume says more about what the copy holds; it never turns a
// carried element into a lost one, and a reader that read none keeps it lost.
TEST_F(Report, ReaderNotesJoinWhatTheDestinationCarries) {
    input.source.clips = {clip_on("/a.wav"), clip_on("/b.wav")};
    const std::string fades_read = "2 audio clips have fades. Their lengths are carried at the set's first tempo.";
    input.source.notes = {{Element::fades, Fate::approximated, fades_read}};
    const Entry fades = entry_of(ledger(), Element::fades);
    EXPECT_EQ(fades.fate, Fate::approximated);
    EXPECT_EQ(fades.plain, fades_read);

    // A lost note from the reader passes through unchanged, with its fate and text.
    input.source.notes = {{Element::fades, Fate::lost, "Fades are not read yet."}};
    EXPECT_EQ(entry_of(ledger(), Element::fades), (Entry{Element::fades, Fate::lost, "Fades are not read yet."}));

    // Rendered into the audio: heard, but no longer settings, and a track without audio has
    // nothing to carry its level.
    destination.note = DestinationNote{Fate::approximated, "Audio is rendered."};
    destination.fades = DestinationNote{Fate::approximated, "Fades are applied into the audio."};
    destination.volume = DestinationNote{Fate::approximated, "Volume is applied into the audio."};
    input.source.notes = {{Element::fades, Fate::approximated, fades_read}};
    // Two tracks: the first has its volume moved away from 0 dB and the second has default mix
    // state. With levels_read set, the volume note alone stands.
    input.source.timing.mix_states = {{0.5, 0.0, false, false, false}, {}};
    input.source.timing.levels_read = true;
    auto entries = ledger();
    EXPECT_EQ(entry_of(entries, Element::fades),
              (Entry{Element::fades, Fate::approximated, "Fades are applied into the audio. " + fades_read}));
    EXPECT_EQ(entry_of(entries, Element::volume),
              (Entry{Element::volume, Fate::approximated, "Volume is applied into the audio."}));

    // Both clips now sit on track 0, and the three mix states put levels of 0.5 and 0.25 on tracks
    // 1 and 2. Those are 2 tracks with no audio to carry their level, so volume turns lost and the
    // count is appended.
    input.source.clips[1].track = 0;
    input.source.timing.mix_states = {{}, {0.5, 0.0, false, false, false}, {0.25, 0.0, false, false, false}};
    EXPECT_EQ(entry_of(ledger(), Element::volume),
              (Entry{Element::volume, Fate::lost,
                     "Volume is applied into the audio. 2 tracks without audio have their volume set away from 0 dB, "
                     "which is not carried over."}));
}

TEST_F(Report, DescribesTempoMeterMarkersAndMix) {
    TimingSet& timing = input.source.timing;
    // Two tempo points give one change. The four mix states put one track muted and the last
    // switched off, which the mute, solo and switched-off sentences count.
    timing.tempo_points = {{0, 120.0}, {960, 100.0}};
    timing.time_signatures = {{0, 3, 4}};
    timing.markers = {{"A", 0}};
    timing.mix_states = {{1.0, 0.0, true, false, false}, {}, {}, {1.0, 0.0, false, false, true}};
    timing.levels_read = true;
    auto entries = ledger();
    EXPECT_EQ(entry_of(entries, Element::tempo_map).plain, "1 tempo change is kept.");
    EXPECT_EQ(entry_of(entries, Element::meter_map).plain, "Your song's time signature (3/4) is kept.");
    EXPECT_EQ(entry_of(entries, Element::markers).plain, "1 marker is kept with its name and place.");
    EXPECT_EQ(entry_of(entries, Element::volume).plain, "The volume of 4 tracks is kept.");
    EXPECT_EQ(entry_of(entries, Element::pan).plain, "The pan of 4 tracks is kept.");
    EXPECT_EQ(entry_of(entries, Element::track_states).plain, "Mute and solo are kept (1 muted, 0 soloed).");
    EXPECT_EQ(entry_of(entries, Element::deactivated_tracks).plain,
              "1 switched-off track is written muted, because the program has no switched-off state.");

    // A single point gives "0 tempo changes", with the 2 gradual changes reported as steps in
    // their own sentence.
    timing.tempo_points = {{0, 120.0}};
    timing.gradual_tempo_changes = 2;
    EXPECT_EQ(entry_of(ledger(), Element::tempo_map).plain, "0 tempo changes are kept. 2 gradual tempo changes are written as steps.");

    // Without timing, the tempo changes and markers are lost, while the meter stays approximated.
    destination.timing = false;
    timing.tempo_points = {{0, 120.0}, {960, 100.0}};
    timing.gradual_tempo_changes = 0;
    timing.markers = {{"A", 0}, {"B", 1}, {"C", 2}};
    entries = ledger();
    EXPECT_EQ(entry_of(entries, Element::tempo_map).plain, "1 tempo change is not carried over; the first tempo is used throughout.");
    EXPECT_EQ(entry_of(entries, Element::meter_map).fate, Fate::approximated);
    EXPECT_EQ(entry_of(entries, Element::markers).plain, "3 markers are not carried over.");
    EXPECT_EQ(entry_of(entries, Element::markers).fate, Fate::lost);
    EXPECT_EQ(entry_of(entries, Element::track_states).plain, "Mute and solo are not carried over.");
}

TEST_F(Report, DescribesAutomationAndTheGrid) {
    AutomationLane volume{{{{0, 0}, 1.0, false}}, VolumeTarget{}, 0};
    AutomationLane send{{{{0, 0}, 1.0, false}}, SendLevelTarget{1}, 0};
    // The source has three lanes, the writer kept the two volume lanes and the send lane was
    // refused. The two counts in the left-out pair show up as lanes that could not be read.
    input.source.extras.lanes = {volume, volume, send};
    input.writer.lanes = {volume, volume};
    input.changes.refused_lanes = {send};
    input.source.extras.sloped_segments = 3;
    input.source.extras.automation_left_out = {{"tempo automation", 2}};
    // Of the moved counts, the first becomes the 5 note positions and the fourth the 1 tempo
    // position; 960 is the grid written as 1/960 of a beat.
    input.changes.grid = {true, 960, {5, 0, 0, 1, 0, 0}};
    input.changes.numbered_tracks = 2;
    // Two numbered tracks and one named track each add a sentence after "Names and order are
    // kept."
    input.changes.named_tracks = 1;
    auto entries = ledger();
    EXPECT_EQ(entry_of(entries, Element::automation).plain,
              "2 automation lanes are kept. 3 automation segments are drawn as straight lines in the original "
              "program's own units, so they are kept approximately. 1 automation lane is not carried over (1 send "
              "level). 2 automation lanes could not be read and are not carried over (tempo automation 2).");
    EXPECT_EQ(entry_of(entries, Element::midi_notes).plain,
              "Place, length and strength are kept. 5 note positions were moved to the nearest 1/960 of a beat, which "
              "this program's grid can hold.");
    EXPECT_EQ(entry_of(entries, Element::tempo_map).plain,
              "One steady tempo is kept. 1 tempo change position was moved to the nearest 1/960 of a beat, which this "
              "program's grid can hold.");
    EXPECT_EQ(entry_of(entries, Element::tracks).plain,
              "Names and order are kept. 2 tracks that shared a name were given a number so the program keeps them "
              "apart. 1 track had no name and was called \"Track\" followed by its place because the program needs one.");

    // With automation off, all 3 source lanes are reported lost, grouped by target kind.
    destination.automation = false;
    input.writer.lanes.clear();
    input.changes.refused_lanes.clear();
    EXPECT_TRUE(entry_of(ledger(), Element::automation)
                    .plain.starts_with("3 automation lanes are not carried over (2 volume, 1 send level)."));
}

TEST_F(Report, DescribesPlugins) {
    PluginEntry au{"Manu", "aufx/abcd", "Verb", std::vector<std::uint8_t>{1}, 0, SwitchState::switched_off,
                   PluginRole::audio_effect, PluginFormat::audio_unit};
    PluginEntry aax{"Avid", "x", "Comp", std::nullopt, 1, SwitchState::on, PluginRole::audio_effect, PluginFormat::aax};
    PluginEntry stock{"", "eq", "EQ", std::nullopt, 2, SwitchState::on, PluginRole::audio_effect, PluginFormat::built_in};
    // The same chain appears twice but is counted once: one Audio Unit that is switched off with
    // saved settings, one AAX plugin and one built-in effect.
    input.source.extras.plugins.chains = {{1, {au, aax, stock}, 0}, {1, {au, aax, stock}, 0}};  // one chain listed twice
    input.source.extras.plugins.elsewhere_built_in = 2;
    input.writer.plugins.chains = input.source.extras.plugins.chains;
    auto entries = ledger();
    EXPECT_EQ(entry_of(entries, Element::plugin_state).fate, Fate::approximated);
    EXPECT_EQ(entry_of(entries, Element::plugin_state).plain,
              "1 plugin by another maker is placed in order. Saved settings are not carried. 1 of them was switched off "
              "in your original and is written switched off. 1 AAX plugin is not carried over, because Porterly does "
              "not write that kind of plugin to this program yet. Add it in the new program and set it again.");
    EXPECT_EQ(entry_of(entries, Element::stock_plugins).plain,
              "1 built-in effect is kept. 2 more built-in effects are used somewhere other than a carried track's own "
              "effects, and they are not carried over.");

    // With plugins off, the sentence counts by format and how many have saved settings, and the
    // built-in effect is lost too.
    destination.plugins = false;
    input.writer.plugins = {};
    entries = ledger();
    EXPECT_EQ(entry_of(entries, Element::plugin_state).plain,
              "1 Audio Unit and 1 AAX plugin are not carried over, 1 with saved settings. Add them in the new program "
              "and set them again.");
    EXPECT_EQ(entry_of(entries, Element::stock_plugins).plain,
              "1 built-in effect is not carried over. 2 more built-in effects are used somewhere other than a carried "
              "track's own effects, and they are not carried over.");
}

TEST_F(Report, WriterNotesReplaceOnlyWhatWasSaidToBeKept) {
    // Tracks was reported as kept, so the writer's note replaces its sentence. Meter was already
    // approximated, so its note is appended after the existing sentence, and the note's fate still
    // wins.
    written.notes = {{Element::tracks, Fate::lost, "Folders are flattened."},
                     {Element::meter_map, Fate::lost, "Odd meters are dropped."}};
    auto entries = ledger();
    EXPECT_EQ(entry_of(entries, Element::tracks).plain, "Folders are flattened.");
    EXPECT_EQ(entry_of(entries, Element::meter_map).fate, Fate::lost);
    EXPECT_TRUE(entry_of(entries, Element::meter_map).plain.ends_with(" Odd meters are dropped."));
}

// Each capability comes from its own question: one answer changed changes one capability.
TEST(DestinationCapabilities, EachIsAskedOfItsOwnQuestion) {
    // Every answer starts off; each case turns on one answer and expects exactly one matching
    // capability to change.
    testing::FakeDestinationScript none{.audio = false, .split_stereo = false, .timing = false,
                                        .automation = false, .plugins = false, .keeps_settings = false};
    const DestinationNote note{Fate::approximated, "Applied into the audio."};
    struct Case {
        std::function<void(testing::FakeDestinationScript&)> answer;
        std::function<void(DestinationCapabilities&)> expected;
    };
    const std::vector<Case> cases = {
        {[](auto& s) { s.audio = true; }, [](auto& c) { c.audio = true; }},
        {[](auto& s) { s.split_stereo = true; }, [](auto& c) { c.split_stereo = true; }},
        {[](auto& s) { s.timing = true; }, [](auto& c) { c.timing = true; }},
        {[](auto& s) { s.automation = true; }, [](auto& c) { c.automation = true; }},
        {[](auto& s) { s.plugins = true; }, [](auto& c) { c.plugins = true; }},
        {[](auto& s) { s.keeps_settings = true; }, [](auto& c) { c.plugin_settings = true; }},
        {[&](auto& s) { s.fades = note; }, [&](auto& c) { c.fades_note = note; }},
        {[&](auto& s) { s.volume = note; }, [&](auto& c) { c.volume_note = note; }},
    };
    // The all-off script must give default capabilities, so that each case below differs from the
    // default in one field only.
    EXPECT_EQ(capabilities_of(FakeDestination(none)), DestinationCapabilities{});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        testing::FakeDestinationScript script = none;
        cases[i].answer(script);
        DestinationCapabilities expected;
        cases[i].expected(expected);
        EXPECT_EQ(capabilities_of(FakeDestination(script)), expected) << "case " << i;
    }
}

TEST(LineageSentence, CountsOnlyTheConversionsBeforeThisOne) {
    // After one conversion from Logic Pro to REAPER, writing to REAPER has no earlier step to
    // report, so the result is empty.
    Lineage first = extend_lineage(start_lineage("logic", std::nullopt), "reaper", {});
    EXPECT_EQ(lineage_sentence(first, "reaper"), std::nullopt);

    // A second step into Logic Pro counts 1 earlier conversion and points back to the original
    // session.
    Lineage second = extend_lineage(first, "logic", {});
    EXPECT_EQ(lineage_sentence(second, "logic"),
              "This project was converted 1 time before: Logic Pro, then REAPER. Each step can leave things out. Some "
              "things were left out in earlier conversions. Your original Logic Pro session still has everything.");

    // With 2 earlier conversions the closing sentence changes to advising a fresh conversion from
    // the original.
    Lineage third = extend_lineage(second, "live", {});
    EXPECT_EQ(lineage_sentence(third, "live"),
              "This project was converted 2 times before: Logic Pro, then REAPER, then Logic Pro. Each step can leave "
              "things out. Convert again from your original session when you can.");
}

TEST(PluginCounting, CountsARepeatedChainOnce) {
    PluginEntry other{"M", "i", "n", std::vector<std::uint8_t>{}, 0, SwitchState::on, PluginRole::instrument, PluginFormat::vst3};
    PluginEntry stock{"", "eq", "EQ", std::nullopt, 1, SwitchState::on, PluginRole::audio_effect, PluginFormat::built_in};
    PluginSet set;
    // The two chains keyed 7 are the same chain listed twice and count once; the chain with no key
    // counts on its own. The 4 unreadable plugins pass through as the last count.
    set.chains = {{7, {other, stock}, 0}, {7, {other, stock}, 1}, {std::nullopt, {other}, 2}};
    set.unreadable = 4;
    EXPECT_EQ(count_plugins(set), (PluginCounts{2, 1, 2, 4}));
    // Target kinds come out in a fixed order, volume before pan, whatever order the lanes are
    // given in.
    std::vector<AutomationLane> lanes = {{{}, PanTarget{}, 0}, {{}, VolumeTarget{}, 1}, {{}, PluginSettingTarget{"a", "b"}, 0}};
    EXPECT_EQ(describe_lane_targets(lanes), "1 volume, 1 pan, 1 plug-in setting");
}

}  // namespace
}  // namespace porterly::core
