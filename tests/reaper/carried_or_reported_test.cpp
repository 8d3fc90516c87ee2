// One small REAPER project per kind of content the session model may not hold as REAPER plays it:
// each is either carried into the session or left out with a report note that says so and counts
// it. Nothing is both changed and silent.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entry_printer.h"
#include "reaper/project_reader.h"
#include "support/temp_dir.h"
#include "support/wav_fixture.h"

namespace porterly::reaper {
namespace {

using core::Element;
using core::Entry;
using core::Fate;
using core::NoteItem;

// This entry is expected whenever a case has no audio items. The report is compared as a whole
// vector, so its place in each list matters.
const Entry no_audio{Element::audio_regions, Fate::not_in_source, "No audio regions are in the source."};

// Builds an ITEM chunk from the caller's field lines, which must be indented and end with a
// newline, followed by a WAVE source. The file path is relative to the project, and the default
// a.wav is written by the tests.
std::string audio_item(std::string_view fields, std::string_view file = "a.wav") {
    return "    <ITEM\n" + std::string(fields) + "      <SOURCE WAVE\n        FILE \"" + std::string(file) +
           "\"\n      >\n    >\n";
}

// The MIDI source declares 960 ticks a quarter. The event lines are passed through as given, and
// their first field is a delay from the previous event.
std::string midi_item(std::string_view fields, std::string_view events) {
    return "    <ITEM\n" + std::string(fields) + "      <SOURCE MIDI\n        HASDATA 1 960 QN\n" + std::string(events) +
           "      >\n    >\n";
}

// Every track is named T. Track-level field lines go before the items.
std::string track(std::string_view items, std::string_view fields = "") {
    return "  <TRACK\n    NAME T\n" + std::string(fields) + std::string(items) + "  >\n";
}

// One bar at 120 bpm and 960 ticks a quarter: notes at 0 and 1920, the source ends at 3840.
constexpr std::string_view one_bar =
    "        E 0 90 3c 60\n        E 960 80 3c 00\n        E 960 90 3e 60\n        E 960 80 3e 00\n"
    "        E 960 b0 7b 00\n";

// The head is inserted at project level after the TEMPO line, and the body holds the tracks. notes
// is the exact ordered report expected. check runs extra assertions on the model, and a null check
// skips them.
struct Case {
    std::string_view name;
    std::string head;
    std::string body;
    std::vector<Entry> notes;
    std::function<void(const core::SessionModel&)> check;
};

std::vector<Case> cases() {
    return {
        {"item and take volume, pan and polarity", "",
         track(audio_item("      POSITION 0\n      LENGTH 1\n      VOLPAN 0.5 0.25 -2 -1\n") +
               audio_item("      POSITION 1\n      LENGTH 1\n      VOLPAN 0.5 0 1 -1\n      <SOURCE WAVE\n"
                          "        FILE \"a.wav\"\n      >\n      TAKE SEL\n      TAKEVOLPAN 0 3 -1\n")),
         {{Element::audio_regions, Fate::approximated,
           "1 take that does not play in REAPER is not carried over; each item keeps only the take that plays."},
          {Element::audio_regions, Fate::approximated,
           "1 audio item plays with its polarity flipped in REAPER, which is not carried over."},
          {Element::pan, Fate::approximated,
           "1 audio item has its own pan in REAPER, which is not carried over; it plays with the track's pan only."}},
         [](const core::SessionModel& session) {
             // Both items are carried as clips. The report counts the first take of the second
             // item, which does not play, the first item's negative take value as flipped
             // polarity, and the first item's pan of 0.25.
             ASSERT_EQ(session.audio_clips.size(), 2u);
             // The sign of -2 is dropped from the gain: 0.5 × 2 = 1.0.
             EXPECT_EQ(session.audio_clips[0].gain, 1.0);  // item 0.5 times take 2
             // TAKE SEL makes the take after it the playing one, so its TAKEVOLPAN value 3
             // applies: 0.5 × 3 = 1.5.
             EXPECT_EQ(session.audio_clips[1].gain, 1.5);  // item 0.5 times the playing take's 3
         }},
        {"a looped MIDI item repeats its source up to its end", "",
         track(midi_item("      POSITION 0\n      LENGTH 4\n      LOOP 1\n", one_bar)),
         {no_audio,
          {Element::midi_notes, Fate::transferred,
           "1 looped MIDI item is written out as repeated notes (2 notes in the repeats)."}},
         [](const core::SessionModel& session) {
             // At 120 bpm, 1 s is 1,920 ticks, so the 4 s item is 7,680 ticks. The 3,840-tick
             // source plays twice, which adds copies of both notes at 3,840 and 5,760.
             EXPECT_EQ(session.tracks[0].notes,
                       (std::vector<NoteItem>{{0, 960, 1, 60, 96}, {1920, 960, 1, 62, 96}, {3840, 960, 1, 60, 96},
                                              {5760, 960, 1, 62, 96}}));
         }},
        {"a MIDI item placed later, offset into its source and cut at its end", "",
         track(midi_item("      POSITION 2\n      LENGTH 1\n      LOOP 0\n      SOFFS 0.25\n",
                         "        E 0 90 3b 60\n        E 240 80 3b 00\n        E 240 90 3c 60\n"
                         "        E 960 80 3c 00\n        E 480 90 3e 60\n        E 960 80 3e 00\n"
                         "        E 0 90 40 60\n        E 960 80 40 00\n")),
         {no_audio,
          {Element::midi_notes, Fate::transferred,
           "2 MIDI notes lie outside their item's bounds, where REAPER does not play them, so they were left out."},
          {Element::midi_notes, Fate::transferred,
           "1 MIDI note is cut short where its item or loop ends, as REAPER plays it."}},
         [](const core::SessionModel& session) {
             // Trace: the item starts at 2 s = 3,840 and lasts 1,920 ticks. The offset of 0.25 s =
             // 480 skips into the source, so the source window is [480, 2,400). Pitch 59 (0–240)
             // ends before the window and pitch 64 (2,880–3,840) starts after it; these are the
             // two left out. Pitch 60 (480–1,440) lands at 3,840. Pitch 62 starts at 1,920, lands
             // at 3,840 + 1,440, and is cut from 960 to 480.
             EXPECT_EQ(session.tracks[0].notes,
                       (std::vector<NoteItem>{{3840, 960, 1, 60, 96}, {3840 + 1440, 480, 1, 62, 96}}));
         }},
        {"silence before the file, a loop past its end, a channel mode", "",
         track(audio_item("      POSITION 1\n      LENGTH 1\n      FADEIN 1 0.75 0\n      SOFFS -0.5\n      LOOP 1\n") +
               audio_item("      POSITION 3\n      LENGTH 1.5\n      LOOP 1\n      CHANMODE 3\n")),
         {{Element::audio_regions, Fate::approximated,
           "1 audio item plays its file's channels mixed, swapped or one of them alone in REAPER, which is not "
           "carried over."},
          {Element::audio_regions, Fate::approximated,
           "1 audio item loops its file in REAPER; the new project plays it once, with silence after its end."}},
         [](const core::SessionModel& session) {
             // The second item is 1.5 s long and loops, so it passes its file's end and is
             // reported. The first item also loops but plays only part of its file, so it is not
             // reported.
             ASSERT_EQ(session.audio_clips.size(), 2u);
             // The file starts half a second into the item: so does the clip, and its fade-in is what is left.
             EXPECT_EQ(session.audio_clips[0].position, 1920u + 960u);
             // The 1 s item is 1,920 ticks, less the 960 ticks of silence before the file.
             EXPECT_EQ(session.audio_clips[0].length, 960u);
             // The 0.75 s fade is 1,440 ticks, less the 960 ticks that fall before the file
             // begins.
             EXPECT_EQ(session.audio_clips[0].fade_in, 480u);
             EXPECT_EQ(session.audio_clips[0].file_offset, 0u);
         }},
        {"a pitch shift at the original rate", "",
         track(audio_item("      POSITION 0\n      LENGTH 1\n      PLAYRATE 1 1 2 -1 0 0.0025\n")),
         {{Element::time_stretch, Fate::lost,
           "1 audio region is pitch-shifted in REAPER, which is not carried over; it plays at its original pitch."}},
         [](const core::SessionModel& session) { EXPECT_EQ(session.audio_clips.size(), 1u); }},
        {"places off the grid", "",
         track(audio_item("      POSITION 0.0001\n      LENGTH 0.5\n") +
               audio_item("      POSITION 1\n      LENGTH 0.5\n      FADEIN 1 0.25 0\n")),
         {{Element::audio_regions, Fate::approximated,
           "2 places of audio items (edges and fades) did not fall on the grid of 1/960 of a beat, so they moved to "
           "it by at most 0.1 ms."}},
         [](const core::SessionModel& session) {
             // Only the first item is off the grid, at both its start of 0.0001 s and its end of
             // 0.5001 s. Those are the two places the report counts.
             ASSERT_EQ(session.audio_clips.size(), 2u);
             // 0.0001 s is 0.192 ticks, which moves to 0.
             EXPECT_EQ(session.audio_clips[0].position, 0u);
             // The second item's 0.25 s fade is already on the grid and stays at 480.
             EXPECT_EQ(session.audio_clips[1].fade_in, 480u);
         }},
        {"a MIDI item at a changed rate, and take envelopes", "",
         track(midi_item("      PLAYRATE 2 1 0 -1 0 0.0025\n      <VOLENV\n        PT 0 1 0\n      >\n",
                         "        IGNTEMPO 1 100 4 4\n" + std::string(one_bar)) +
               audio_item("      LENGTH 1\n      <PANENV\n        PT 0 0 0\n      >\n      <PITCHENV\n"
                          "        PT 0 0 0\n      >\n")),
         {{Element::midi_notes, Fate::approximated,
           "1 MIDI item plays at a changed rate in REAPER, which is not carried over; its notes keep the timing of its "
           "source."},
          {Element::midi_notes, Fate::approximated,
           "1 MIDI item keeps its own tempo in REAPER, which is not carried over; its notes follow the project's "
           "tempo."},
          {Element::automation, Fate::approximated,
           "3 take envelopes (volume, pan or pitch changes within an item) are not carried over."}},
         nullptr},
        {"a MIDI item off the grid", "", track(midi_item("      POSITION 0.0001\n", one_bar)),
         {no_audio,
          {Element::midi_notes, Fate::approximated,
           "1 MIDI item place (a start, an end or an offset) did not fall on the grid of 1/960 of a beat, so it moved "
           "to it by at most 0.1 ms, and its notes with it."}},
         [](const core::SessionModel& session) { EXPECT_EQ(session.tracks[0].notes.front().start, 0u); }},
        {"a tempo change off the grid",
         "  <TEMPOENVEX\n    PT 0 120 1\n    PT 2 90 1 262147\n    PT 3.0001 120 1\n  >\n", track(""),
         {no_audio,
          {Element::tempo_map, Fate::approximated,
           "1 tempo or time signature change did not fall on the grid of 1/960 of a beat, so it moved to it by at "
           "most 0.1 ms."}},
         nullptr},
        {"the master track's own mix, a track's polarity", "  MASTER_VOLUME 0.537 0.1 -1 -1 1\n  MASTERMUTESOLO 1\n",
         track("", "    IPHASE 1\n") + track("", "    IPHASE 0\n"),
         {no_audio,
          {Element::volume, Fate::approximated, "The master track's volume (-5.4 dB) is not carried over."},
          {Element::volume, Fate::approximated,
           "1 track plays with its polarity flipped in REAPER, which is not carried over."},
          {Element::pan, Fate::approximated, "The master track's pan is not carried over."},
          {Element::track_states, Fate::approximated,
           "The master track is muted in REAPER; that is not carried over."}},
         nullptr},
        {"regions, folders, sends and the master send",
         "  MARKER 1 1 \"Verse one\" 1\n  MARKER 1 3.0002 \"\" 1\n  MARKER 2 4 Drop 0\n  MARKER 3 5.0001 Off 0\n",
         track("", "    ISBUS 1 1\n") +
             track("", "    ISBUS 2 -1\n    MAINSEND 0 0\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"),
         {no_audio,
          {Element::markers, Fate::approximated,
           "1 REAPER region has only its start carried, as a marker; its end is not carried over."},
          {Element::markers, Fate::approximated,
           "1 marker place did not fall on the grid of 1/960 of a beat, so it moved to it by at most 0.1 ms."},
          {Element::folders, Fate::lost,
           "1 folder track becomes a plain track, so its volume, pan and effects no longer reach the tracks inside "
           "it."},
          {Element::routing, Fate::lost, "1 send between tracks is not carried over."},
          {Element::routing, Fate::lost,
           "1 track does not play through the master in REAPER; in the new project it does."}},
         nullptr},
        {"MIDI events the session cannot hold", "",
         track(midi_item("",
                         "        E 0 e0 00 40\n        E 0 c0 05 00\n        E 0 d0 20 00\n        E 0 90 3c 60\n"
                         "        Em 0 90 40 60\n        E 480 80 3c 00\n        Em 0 80 40 00\n"
                         "        <X 0 0\n          8AAA9w==\n        >\n        MIDIEDITORSETTING 7\n"
                         "        e 0 b0 40 7f\n")),
         {no_audio,
          {Element::midi_notes, Fate::approximated,
           "1 controller change (sustain pedal and similar) is not carried over."},
          {Element::midi_notes, Fate::approximated,
           "4 other MIDI events (pitch bend, program change, aftertouch, system or text data) are not carried over."},
          {Element::midi_notes, Fate::approximated, "1 muted note is left out, as REAPER does not play it."}},
         [](const core::SessionModel& session) {
             // Only the pitch-60 note from 0 to 480 remains. The muted Em note and the other
             // counted events yield no notes.
             EXPECT_EQ(session.tracks[0].notes, (std::vector<NoteItem>{{0, 480, 1, 60, 96}}));
         }},
        {"a forced rate, empty and text items, an item's own name, a Windows path",
         "  SAMPLERATE 96000 1 0\n",
         track(audio_item("      POSITION 0\n      LENGTH 1\n      NAME \"Guitar take\"\n", "Audio\\take.wav") +
               "    <ITEM\n      POSITION 2\n    >\n    <ITEM\n      <NOTES\n        |words\n      >\n    >\n"),
         {{Element::audio_regions, Fate::approximated,
           "2 empty or text items have no audio or MIDI, so they were left out."},
          {Element::audio_regions, Fate::approximated, "1 audio item name is not carried over."},
          {Element::audio_regions, Fate::approximated,
           "This project is set to run at 96000 Hz in REAPER; that setting is not carried over."}},
         [](const core::SessionModel& session) {
             // The empty item and the text-only item are dropped, leaving one clip.
             ASSERT_EQ(session.audio_clips.size(), 1u);
             // The backslash path must resolve to the Audio/take.wav that the test writes.
             EXPECT_EQ(session.audio_clips[0].file->path.filename(), "take.wav");
         }},
    };
}

// Every case writes the same song.rpp in one directory next to the audio files its items name. The
// project is built from a header line, TEMPO 120 4 4, the case's head and then its body.
// SCOPED_TRACE names the failing case.
TEST(ReaperCarriedOrReported, EachKindIsCarriedOrCountedInTheReport) {
    porterly::testing::TempDir dir;
    porterly::testing::write_file(dir / "a.wav", testing::wav_file(48000, 1, 48000));
    porterly::testing::write_file(dir / "Audio/take.wav", testing::wav_file(48000, 1, 48000));
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        porterly::testing::write_file(dir / "song.rpp",
                                      "<REAPER_PROJECT 0.1 \"7.0\"\n  TEMPO 120 4 4\n" + c.head + c.body + ">\n");
        auto session = read_reaper_project(dir / "song.rpp");
        ASSERT_TRUE(session) << session.error().message << " / " << session.error().item;
        // Counts, wording and order must all match. PrintTo in entry_printer.h shows each entry in
        // words on failure.
        EXPECT_EQ(session->notes, c.notes);
        if (c.check) c.check(*session);
    }
}

// What plays exactly as saved, on the grid and at unity, adds no note at all.
TEST(ReaperCarriedOrReported, APlainProjectHasNothingToReport) {
    porterly::testing::TempDir dir;
    porterly::testing::write_file(dir / "a.wav", testing::wav_file(48000, 1, 48000));
    // Each field is present but set to a value the reader must not report. The audio loop stays
    // within its file. The MIDI item's 2 s length is 3,840 ticks, exactly one pass of its source,
    // so looping adds no repeats.
    porterly::testing::write_file(
        dir / "song.rpp",
        "<REAPER_PROJECT 0.1 \"7.0\"\n  TEMPO 120 4 4\n  SAMPLERATE 48000 0 0\n  MASTER_VOLUME 1 0 -1 -1 1\n" +
            track(audio_item("      POSITION 0.5\n      LENGTH 1\n      LOOP 1\n      NAME T\n      VOLPAN 1 0 1 -1\n"
                             "      FADEIN 1 0.25 0\n      PLAYRATE 1 1 0 -1 0 0.0025\n") +
                  midi_item("      POSITION 2\n      LENGTH 2\n      LOOP 1\n", one_bar)) +
            ">\n");
    auto session = read_reaper_project(dir / "song.rpp");
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_TRUE(session->notes.empty());
    // The MIDI item starts at 2 s = 3,840 ticks, which puts its notes at 3,840 and 3,840 + 1,920.
    EXPECT_EQ(session->tracks[0].notes, (std::vector<NoteItem>{{3840, 960, 1, 60, 96}, {5760, 960, 1, 62, 96}}));
}

}  // namespace
}  // namespace porterly::reaper
