/*
 * Checks compose_reaper_project, which turns a session, its audio clips, timing, automation lanes
 * and plug-in chains into a REAPER project plan or an error. The plan holds the project text, the
 * media files to copy and notes on approximations. A shared Fixture builds one session that
 * touches every part. Tests then compare the whole text line for line, read it back with the
 * program's own readers, or change one field and expect a refusal. Separate checks cover media
 * file naming and which Audio Unit effects can be written.
 */
#include "reaper/project_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reaper/midi_source.h"
#include "reaper/project_text.h"
#include "reaper/tempo_map.h"
#include "reaper/text_writing.h"

namespace porterly::reaper {
namespace {

using core::AudioClip;
using core::AutomationLane;
using core::AutomationPoint;
using core::PluginEntry;
using core::SessionModel;
using core::TimingSet;

// The entry has a four-character maker, a two-part identifier and present settings, which
// is_writable_au_effect accepts. Other tests change one field from this base.
PluginEntry au_effect(std::string name) {
    PluginEntry entry;
    entry.maker = "appl";
    entry.identifier = "aufx/dcmp";
    entry.name = std::move(name);
    entry.settings = std::vector<std::uint8_t>{1, 2, 3};
    entry.format = core::PluginFormat::audio_unit;
    entry.role = core::PluginRole::audio_effect;
    return entry;
}

// Every clip gets the same 64-character string in its file reference, and the plan's media copies
// carry it along. Every clip is 960 ticks long.
AudioClip clip_of(std::string path, std::uint64_t track, std::uint32_t rate = 44'100) {
    AudioClip clip;
    clip.file = core::AudioFileRef{std::move(path), std::string(64, 'a'), 0, rate, 2};
    clip.track = track;
    clip.length = 960;
    return clip;
}

// Two tracks with notes on two channels, an audio clip, tempo and meter changes, a marker, mix
// states, three kinds of envelope and an effect chain whose first entry cannot be written.
struct Fixture {
    SessionModel session;
    std::vector<AudioClip> clips;
    TimingSet timing;
    std::vector<AutomationLane> lanes;
    core::PluginSet plugins;

    Fixture() {
        // The session tempo of 100 is not used here, because a tempo point sits at tick 0. With
        // 120 BPM from tick 0 and 960 ticks per quarter, tick 960 is 0.5 s and tick 1920 is 1 s,
        // as MARKER 0.5 and POSITION 1 show in the expected text.
        session.tempo = 100.0;
        session.ticks_per_quarter = 960;
        // From the expected MIDI events, each note is start, length, channel, pitch and strength.
        // Channel 1 with pitch 60 and strength 100 becomes "90 3c 64", and channel 3 becomes
        // status 92. The first name holds a double quote.
        session.tracks = {{"Ke\"ys", {{0, 960, 1, 60, 100}, {480, 480, 3, 64, 90}}}, {"Drums", {}}};
        // At 60 BPM after tick 1920, the 960-tick clip lasts 1 s and the 480- and 240-tick fades
        // last 0.5 s and 0.25 s. The 22,050-sample offset at 44.1 kHz is SOFFS 0.5, and gain 0.5
        // becomes the item VOLPAN 0.5.
        AudioClip clip = clip_of("/media in/My take.wav", 1);
        clip.position = 1920;
        clip.file_offset = 22'050;
        clip.gain = 0.5;
        clip.fade_in = 480;
        clip.fade_out = 240;
        clips = {clip};
        timing.tempo_points = {{0, 120.0}, {1920, 60.0}};
        timing.time_signatures = {{0, 4, 4}, {1920, 7, 8}};
        timing.markers = {{"Verse", 960}};
        // There is one mix state per track, in track order. They appear as each track's VOLPAN and
        // MUTESOLO lines.
        timing.mix_states = {{0.5, -0.25, false, true, false}, {1.0, 0.0, false, false, true}};
        timing.levels_read = true;
        // The pan point at tick 960 plus 32768/65536 of a tick is written at 0.5 + 0.5 × 0.5/960 =
        // 0.500260416667 s. Pan values come out negated (0.5 becomes -0.5).
        lanes = {
            {{{{0, 0}, 0.5, true}, {{960, 32'768}, -1.0, false}}, core::PanTarget{}, 0},
            {{{{0, 0}, 1.0, true}}, core::MuteTarget{}, 1},
            {{{{1920, 0}, highest_volume(), true}}, core::VolumeTarget{}, 1},
        };
        PluginEntry vst3 = au_effect("Verb");
        vst3.format = core::PluginFormat::vst3;
        PluginEntry compressor = au_effect("Comp");
        compressor.switch_state = core::SwitchState::switched_off;
        // The VST3 entry cannot be written, so only Comp is written. Its FXID digest still uses
        // index 1, its place in the chain, and its switched-off state is written as BYPASS 1.
        plugins.chains = {{std::nullopt, {vst3, compressor}, 0}};
    }

    // This is the largest volume the writer accepts, 12 dB above unity as the refusal message puts
    // it. Refusals moves one step above it.
    static double highest_volume() { return 3.9810717055349727; }

    core::Result<ReaperProjectPlan> compose() const {
        return compose_reaper_project(session, clips, timing, lanes, plugins);
    }
};

TEST(ReaperProjectWriter, TooManyMarkersAreRefusedAsMarkers) {
    // Long names fill the text as a huge marker count would, with few markers.
    Fixture fixture;
    // Seventy one-mebibyte names make about 70 MiB of marker text from only 70 markers.
    for (std::uint64_t i = 0; i < 70; ++i) fixture.timing.markers.push_back({std::string(1'048'576, 'm'), i * 960});
    auto plan = fixture.compose();
    // The Result converts to false on error, and error() then holds the operation, item, message
    // and advice.
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().item, "markers");
    EXPECT_TRUE(plan.error().message.starts_with("This session has more markers than Porterly can put in one REAPER "
                                                 "project"))
        << plan.error().message;
}

TEST(ReaperProjectWriter, WritesEveryPartInItsLineForm) {
    auto plan = Fixture().compose();
    ASSERT_TRUE(plan) << plan.error().message;
    // Times are seconds taken from the tempo map, not ticks. Automation PT lines use fixed 12 and
    // 17 decimal places, while the other numbers are written in their shortest form. Each GUID
    // comes from guid_from_digest of a text built from an index and a name or identifier, so the
    // expected text can be built ahead.
    const std::string expected =
        "<REAPER_PROJECT 0.1 \"7.80\" 0\n"
        "  TEMPO 120 4 4 0\n"
        "  SAMPLERATE 44100 0 0\n"
        "  MARKER 1 0.5 \"Verse\" 0 0 1 B " + guid_from_digest(std::string_view("marker:0:Verse")) + " 0\n"
        "  <TEMPOENVEX\n"
        "    ACT 1 -1\n"
        "    VIS 1 0 1\n"
        "    LANEHEIGHT 0 0\n"
        "    ARM 0\n"
        "    DEFSHAPE 1 -1 -1\n"
        "    PT 0 120 1 262148\n"
        "    PT 1 60 1 524295\n"
        "  >\n"
        "  <TRACK\n"
        "    NAME 'Ke\"ys'\n"
        "    VOLPAN 0.5 -0.25 -1 -1 1\n"
        "    MUTESOLO 0 1 0\n"
        "    <PANENV2\n"
        "      ACT 1 -1\n"
        "      VIS 1 1 1\n"
        "      LANEHEIGHT 0 0\n"
        "      ARM 1\n"
        "      DEFSHAPE 0 -1 -1\n"
        "      PT 0.000000000000 -0.50000000000000000 0\n"
        "      PT 0.500260416667 1.00000000000000000 1\n"
        "    >\n"
        "    <FXCHAIN\n"
        "      SHOW 0\n"
        "      LASTSEL 0\n"
        "      DOCKED 0\n"
        "      BYPASS 1 0 0\n"
        "      <AU \"AU: Comp (appl)\" \"appl: Comp\" \"\" 1635083896 1684237680 1634758764\n"
        "        6QMAAAAAAAACAAAAAQAAAAAAAAACAAAAAAAAAAIAAAABAAAAAAAAAAIAAAAAAAAABAAAAAECAwoBAAAAAAAAAAAA\n"
        "      >\n"
        "      FXID " + guid_from_digest(std::string_view("fx:0:1:aufx/dcmp")) + "\n"
        "      WAK 0 0\n"
        "    >\n"
        "    <ITEM\n"
        "      POSITION 0\n"
        "      LENGTH 0.5\n"
        "      NAME 'Ke\"ys'\n"
        "      <SOURCE MIDI\n"
        "        HASDATA 1 960 QN\n"
        "        E 0 90 3c 64\n"
        "        E 480 92 40 5a\n"
        "        E 480 80 3c 00\n"
        "        E 0 82 40 00\n"
        "        E 0 b0 7b 00\n"
        "      >\n"
        "    >\n"
        "  >\n"
        "  <TRACK\n"
        "    NAME \"Drums\"\n"
        "    VOLPAN 1 0 -1 -1 1\n"
        "    MUTESOLO 1 0 0\n"
        "    <MUTEENV\n"
        "      ACT 1 -1\n"
        "      VIS 1 1 1\n"
        "      LANEHEIGHT 0 0\n"
        "      ARM 1\n"
        "      DEFSHAPE 0 -1 -1\n"
        "      PT 0.000000000000 0.00000000000000000 1\n"
        "    >\n"
        "    <VOLENV2\n"
        "      ACT 1 -1\n"
        "      VIS 1 1 1\n"
        "      LANEHEIGHT 0 0\n"
        "      ARM 1\n"
        "      DEFSHAPE 0 -1 -1\n"
        "      VOLTYPE 0\n"
        "      PT 1.000000000000 3.98107170553497269 0\n"
        "    >\n"
        "    <ITEM\n"
        "      POSITION 1\n"
        "      LENGTH 1\n"
        "      SOFFS 0.5\n"
        "      MUTE 0 0\n"
        "      FADEIN 1 0.5 0 1 0 0 0\n"
        "      FADEOUT 1 0.25 0 1 0 0 0\n"
        "      VOLPAN 0.5 0 1 -1\n"
        "      NAME \"Drums\"\n"
        "      <SOURCE WAVE\n"
        "        FILE \"media/0000-My_take.wav\"\n"
        "      >\n"
        "    >\n"
        "  >\n"
        ">\n";
    EXPECT_EQ(plan->whole_text(), expected);
    // Each media entry pairs the source path with its copy name inside the project folder and the
    // string from the clip's file reference.
    EXPECT_EQ(plan->media, (std::vector<ReaperMediaCopy>{
                               {"/media in/My take.wav", "media/0000-My_take.wav", std::string(64, 'a')}}));
    // A name with a double quote is kept whole between apostrophes, as REAPER saves it.
    EXPECT_TRUE(plan->notes.empty());
}

// The program's own readers take back the timing and every note with its channel.
TEST(ReaperProjectWriter, TimingAndNotesReadBack) {
    Fixture fixture;
    // One note per channel lets each note read back be checked from its own channel.
    fixture.session.tracks[0].notes.clear();
    for (std::uint8_t channel = 1; channel <= 16; ++channel) {
        // The note on channel c starts at tick 100·c, lasts 50 ticks and has pitch 40 + c.
        fixture.session.tracks[0].notes.push_back({channel * 100u, 50, channel, static_cast<std::uint8_t>(40 + channel), 100});
    }
    fixture.timing.markers.push_back({"Out\\ro \"B\"", 3840});
    fixture.timing.markers.push_back({"all \"three' `kinds", 4800});
    // This name holds all three quote marks plus a tab and a line break. The expected text shows
    // the double quote turned into an apostrophe and both control characters turned into blanks,
    // with the result written between double quotes.
    fixture.session.tracks[1].name = "Dr\"u'm`s\tnew\nline";
    auto plan = fixture.compose();
    ASSERT_TRUE(plan) << plan.error().message;

    const std::string text = plan->whole_text();
    // read_reaper_tempo_map rebuilds tempo points, meters, markers and mix states from the text
    // alone.
    auto timing = read_reaper_tempo_map(text);
    ASSERT_TRUE(timing) << timing.error().message;
    // Exact equality means ticks converted to seconds and back must land on the same integers.
    EXPECT_EQ(timing->tempo_points, fixture.timing.tempo_points);
    EXPECT_EQ(timing->time_signatures, fixture.timing.time_signatures);
    // Backslashes and quote marks are kept; only a name holding all three kinds of quote mark loses one.
    EXPECT_EQ(timing->markers, (std::vector<core::Marker>{
                                   {"Verse", 960}, {"Out\\ro \"B\"", 3840}, {"all 'three' `kinds", 4800}}));
    EXPECT_EQ(timing->mix_states[0], fixture.timing.mix_states[0]);
    EXPECT_TRUE(timing->mix_states[1].mute);

    std::size_t source = text.find("<SOURCE MIDI\n");
    ASSERT_NE(source, std::string::npos);
    // The body is collected from just past the MIDI source's opening line, the same way the text
    // tests use position().
    ChunkBody body = collect_chunk_body(text, source + std::string_view("<SOURCE MIDI\n").size());
    auto midi = parse_reaper_midi_source(text_lines(body.text), true);
    ASSERT_TRUE(midi) << midi.error().message;
    // The first MIDI source in the text is the first track's, so it must hold all 16 rewritten
    // notes.
    ASSERT_EQ(midi->notes.size(), 16u);
    for (const ReaperNote& note : midi->notes) {
        EXPECT_EQ(note.start, note.channel * 100u);
        EXPECT_EQ(note.pitch, 40 + note.channel);
        EXPECT_EQ(note.length, 50u);
    }
    EXPECT_NE(text.find("NAME 'Ke\"ys'\n"), std::string::npos);
    EXPECT_NE(text.find("NAME \"Dr'u'm`s new line\"\n"), std::string::npos);
    // Each kind of change is reported once per element, with a count, in this order: track quote
    // marks, track control characters, marker quote marks.
    EXPECT_EQ(plan->notes,
              (std::vector<core::Entry>{
                  {core::Element::tracks, core::Fate::approximated,
                   "1 track name had a quote mark changed to an apostrophe, because a REAPER name cannot hold all "
                   "three kinds of quote mark."},
                  {core::Element::tracks, core::Fate::approximated,
                   "1 track name had a control character (such as a line break or a tab) changed to a blank, because "
                   "REAPER names cannot hold one."},
                  {core::Element::markers, core::Fate::approximated,
                   "1 marker name had a quote mark changed to an apostrophe, because a REAPER name cannot hold all "
                   "three kinds of quote mark."},
              }));
}

TEST(ReaperProjectWriter, TempoEnvelopeOnlyWhenTheTimingChanges) {
    struct Case {
        std::vector<core::TempoPoint> tempo;
        std::vector<core::MeterPoint> meters;
        bool envelope;
    };
    // A single 4/4 at tick 0, or no timing at all, leaves only the head TEMPO line. One tempo
    // point, or a second meter, adds the envelope.
    const Case cases[] = {
        {{}, {{0, 4, 4}}, false},
        {{}, {}, false},
        {{{0, 90.0}}, {{0, 4, 4}}, true},
        {{}, {{0, 4, 4}, {3840, 3, 4}}, true},
    };
    for (const Case& c : cases) {
        SessionModel session;
        TimingSet timing;
        timing.tempo_points = c.tempo;
        timing.time_signatures = c.meters;
        // The session is default-built, and clips, lanes and plug-ins are all empty.
        auto plan = compose_reaper_project(session, {}, timing, {}, {});
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->whole_text().find("<TEMPOENVEX") != std::string::npos, c.envelope) << c.tempo.size() << c.meters.size();
        // No clips: the project runs at 48 kHz and copies nothing.
        EXPECT_NE(plan->whole_text().find("  SAMPLERATE 48000 0 0\n"), std::string::npos);
        EXPECT_TRUE(plan->media.empty());
    }
    // The head takes a 3/4 at tick 0 and the session tempo when no point sits at tick 0.
    SessionModel session;
    session.tempo = 97.5;
    TimingSet timing;
    // No tempo point sits at tick 0, so the head and the first envelope point take 97.5. Tick 960
    // at 97.5 BPM is 60/97.5 = 0.6153846153846154 s.
    timing.tempo_points = {{960, 140.0}};
    timing.time_signatures = {{0, 3, 4}};
    auto plan = compose_reaper_project(session, {}, timing, {}, {});
    ASSERT_TRUE(plan);
    EXPECT_NE(plan->whole_text().find("  TEMPO 97.5 3 4 0\n"), std::string::npos);
    EXPECT_NE(plan->whole_text().find("    PT 0 97.5 1 262147\n    PT 0.6153846153846154 140 1\n"), std::string::npos)
        << plan->whole_text();
}

TEST(ReaperProjectWriter, OneCopyPerFileNamedInOrderOfFirstUse) {
    SessionModel session;
    session.tracks = {{"A", {}}, {"B", {}}};
    // The clip list runs b side.wav on track 1, then a.wav and b side.wav on track 0. Copy numbers
    // follow first use in this list, and the repeated path reuses its copy.
    std::vector<AudioClip> clips = {clip_of("/x/b side.wav", 1), clip_of("/x/a.wav", 0), clip_of("/x/b side.wav", 0)};
    auto plan = compose_reaper_project(session, clips, {}, {}, {});
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->media.size(), 2u);
    EXPECT_EQ(plan->media[0].name, "media/0000-b_side.wav");
    EXPECT_EQ(plan->media[1].name, "media/0001-a.wav");
    // Track A plays a.wav then b side.wav, track B b side.wav.
    std::size_t a = plan->whole_text().find("FILE \"media/0001-a.wav\"");
    std::size_t b_on_a = plan->whole_text().find("FILE \"media/0000-b_side.wav\"", a);
    std::size_t track_b = plan->whole_text().find("NAME \"B\"");
    EXPECT_LT(a, b_on_a);
    EXPECT_LT(b_on_a, track_b);
    EXPECT_NE(plan->whole_text().find("FILE \"media/0000-b_side.wav\"", track_b), std::string::npos);
}

TEST(ReaperProjectWriter, MediaNames) {
    // The index is padded to four digits, and a longer index keeps all of its digits. Only the
    // last path part is kept, and blanks and brackets become one underscore each.
    EXPECT_EQ(reaper_media_name(0, "/a/Take 1 (final).wav"), "media/0000-Take_1__final_.wav");
    EXPECT_EQ(reaper_media_name(12345, "/a/b-c.d.aif"), "media/12345-b-c.d.aif");
    // Each multi-byte UTF-8 character becomes one underscore, not one per byte.
    EXPECT_EQ(reaper_media_name(7, "/a/caf\xc3\xa9\xe2\x82\xac.wav"), "media/0007-caf__.wav");
    // A path with no file name part uses "media".
    EXPECT_EQ(reaper_media_name(3, "/a/"), "media/0003-media");
    // Quote marks and backslashes are replaced as well, so the name can sit inside a quoted FILE
    // value.
    EXPECT_EQ(reaper_media_name(3, "/a/\"q\"\\.wav"), "media/0003-_q__.wav");
}

TEST(ReaperProjectWriter, AudioItemTimes) {
    SessionModel session;
    session.tracks = {{"A", {}}};
    AudioClip clip = clip_of("/x/a.wav", 0, 48'000);
    clip.position = 960;
    clip.length = 480;
    clip.fade_out = 960;  // longer than the clip: measured from its start
    clip.file_offset = 12'000;
    clip.muted = true;
    auto plan = compose_reaper_project(session, std::vector<AudioClip>{clip}, {}, {}, {});
    ASSERT_TRUE(plan);
    // With the default session timing, tick 960 is 0.5 s and 480 ticks are 0.25 s. The
    // 12,000-sample offset at 48 kHz is 0.25 s, and the 960-tick fade out is 0.5 s although the
    // clip lasts 0.25 s.
    EXPECT_NE(plan->whole_text().find("      POSITION 0.5\n      LENGTH 0.25\n      SOFFS 0.25\n      MUTE 1 0\n"
                              "      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0.5 0 1 0 0 0\n"),
              std::string::npos)
        << plan->whole_text();
}

TEST(ReaperProjectWriter, EffectChainWithNothingWritableIsLeftOut) {
    SessionModel session;
    session.tracks = {{"A", {}}};
    PluginEntry instrument = au_effect("Synth");
    instrument.role = core::PluginRole::instrument;
    PluginEntry vst3 = au_effect("Verb");
    vst3.format = core::PluginFormat::vst3;
    core::PluginSet plugins;
    // The first chain holds only entries that cannot be written, an instrument and a VST3 effect.
    // The writable Later effect sits in the second chain.
    plugins.chains = {{std::nullopt, {instrument, vst3}, 0}, {std::nullopt, {au_effect("Later")}, 0}};
    auto plan = compose_reaper_project(session, {}, {}, {}, plugins);
    ASSERT_TRUE(plan);
    // Only the first chain of a track counts.
    EXPECT_EQ(plan->whole_text().find("FXCHAIN"), std::string::npos);
}

TEST(ReaperProjectWriter, WritableAudioUnitEffects) {
    // Each change below breaks one condition of the base entry. Empty settings still pass, but
    // absent settings do not.
    EXPECT_TRUE(is_writable_au_effect(au_effect("C")));
    auto changed = [](auto change) {
        PluginEntry entry = au_effect("C");
        change(entry);
        return is_writable_au_effect(entry);
    };
    EXPECT_FALSE(changed([](PluginEntry& e) { e.settings.reset(); }));
    EXPECT_FALSE(changed([](PluginEntry& e) { e.role = core::PluginRole::instrument; }));
    EXPECT_FALSE(changed([](PluginEntry& e) { e.role = core::PluginRole::midi_effect; }));
    EXPECT_FALSE(changed([](PluginEntry& e) { e.format = core::PluginFormat::vst2; }));
    EXPECT_FALSE(changed([](PluginEntry& e) { e.maker = "app"; }));
    EXPECT_FALSE(changed([](PluginEntry& e) { e.identifier = "auf/xdcmp"; }));
    EXPECT_FALSE(changed([](PluginEntry& e) { e.identifier = "aufx/dc/p"; }));
    EXPECT_FALSE(changed([](PluginEntry& e) { e.identifier = "aufxdcmp"; }));
    EXPECT_TRUE(changed([](PluginEntry& e) { e.settings->clear(); }));
}

TEST(ReaperProjectWriter, Refusals) {
    struct Case {
        const char* name;
        void (*change)(Fixture&);
        const char* operation;
        const char* item;
        const char* message;
    };
    // Each case changes one fixture field. There are a 48 kHz clip beside the 44.1 kHz one, a clip
    // on track 2 of a two-track session, a note whose start plus length passes the uint64 maximum,
    // channels outside 1 to 16, a volume just above the limit, and a lane with no points. A null
    // message only asks for some message.
    const Case cases[] = {
        {"mixed rates", [](Fixture& f) { f.clips.push_back(clip_of("/x/b.wav", 0, 48'000)); }, "convert REAPER project",
         "media", "The audio files use different sample rates, which one REAPER project cannot mix here"},
        {"missing track", [](Fixture& f) { f.clips[0].track = 2; }, "convert REAPER project", "audio region",
         "An audio region names a track the session does not have"},
        {"note end overflows",
         [](Fixture& f) { f.session.tracks[0].notes.push_back({std::numeric_limits<std::uint64_t>::max(), 1, 1, 60, 1}); },
         "convert REAPER project", "Ke\"ys", "A note runs past the supported timeline"},
        {"channel 0", [](Fixture& f) { f.session.tracks[0].notes[0].channel = 0; }, "convert REAPER project", "Ke\"ys",
         "A note holds a MIDI channel, pitch or strength a REAPER project cannot hold"},
        {"channel 17", [](Fixture& f) { f.session.tracks[0].notes[0].channel = 17; }, "convert REAPER project",
         "Ke\"ys", "A note holds a MIDI channel, pitch or strength a REAPER project cannot hold"},
        {"volume above +12 dB",
         [](Fixture& f) { f.lanes[2].points[0].value = std::nextafter(Fixture::highest_volume(), 10.0); },
         "write REAPER automation", "automation", "A volume move goes higher than REAPER can hold (12 dB above unity)"},
        {"lane without points", [](Fixture& f) { f.lanes[0].points.clear(); }, "write REAPER automation",
         "automation", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh Fixture for each case keeps the changes from adding up.
        Fixture fixture;
        c.change(fixture);
        auto plan = fixture.compose();
        ASSERT_FALSE(plan) << c.name;
        EXPECT_EQ(plan.error().operation, c.operation) << c.name;
        // For track-level refusals the item is the track's name; for the others it is a kind such
        // as media or automation.
        EXPECT_EQ(plan.error().item, c.item) << c.name;
        if (c.message != nullptr) {
            EXPECT_EQ(plan.error().message, c.message) << c.name;
        } else {
            EXPECT_FALSE(plan.error().message.empty()) << c.name;
        }
        // Every refusal must carry advice as well as a message.
        EXPECT_EQ(plan.error().advice.empty(), false) << c.name;
    }
}

}  // namespace
}  // namespace porterly::reaper
