/*
 * Checks parse_reaper_midi_source against REAPER MIDI source lines, in the full profile and in the
 * stricter profile selected by false. Lines must start with one timing header. E lines carry a
 * delta tick, a status byte and two data bytes, and note-ons pair with note-offs into notes. The
 * full profile also admits a fixed X timing block and some controller events that the strict
 * profile refuses; editor lines pass in both. A loose reader, parse_reaper_midi_loose, keeps what
 * sounds and counts what it leaves out where the strict profiles would refuse.
 */
#include "reaper/midi_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reaper/project_text.h"
#include "support/temp_dir.h"

namespace porterly::reaper {
namespace {

// Splits the body into line views with text_lines and parses them; full picks the profile.
core::Result<ReaperMidiSource> parse(std::string_view body, bool full = true) {
    std::vector<std::string_view> lines = text_lines(body);
    return parse_reaper_midi_source(lines, full);
}

// The message of the refusal, or "" when the source was taken.
std::string refusal(std::string_view body, bool full = true) {
    auto result = parse(body, full);
    return result ? std::string() : result.error().message;
}

const std::string header = "HASDATA 1 960 QN\n";

TEST(MidiSource, HeaderAloneGivesAnEmptySource) {
    auto source = parse(header);
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_TRUE(source->notes.empty());
    EXPECT_TRUE(source->controllers.empty());
    EXPECT_EQ(source->ticks_per_quarter, 960u);
}

TEST(MidiSource, TimingHeaderIsRequiredOnceAndWellFormed) {
    // Events with no timing header get the same refusal as notes left open, and its item names
    // MIDI.
    EXPECT_EQ(refusal("E 0 90 3c 40\nE 480 80 3c 00\n"), "Missing timing header or unfinished notes");
    EXPECT_EQ(parse("E 0 90 3c 40\n").error().item, "MIDI");
    // Zero, negative, fractional, non-numeric and 2^32 resolutions are refused, while 4294967295
    // is accepted, so the resolution must fit 32 unsigned bits.
    for (std::string_view resolution : {"0", "-1", "1.5", "abc", "4294967296"}) {
        EXPECT_EQ(refusal("HASDATA 1 " + std::string(resolution) + " QN\n"),
                  "MIDI resolution must be a positive whole number")
            << resolution;
    }
    EXPECT_EQ(parse("HASDATA 1 4294967295 QN\n")->ticks_per_quarter, 4294967295u);
    // A second header, or one with a missing or different field, counts as a changed profile.
    EXPECT_EQ(refusal(header + header), "MIDI timing profile changed");
    EXPECT_EQ(refusal("HASDATA 1 960\n"), "MIDI timing profile changed");
    EXPECT_EQ(refusal("HASDATA 0 960 QN\n"), "MIDI timing profile changed");
}

TEST(MidiSource, NotesPairWithTheirDurations) {
    // Leading spaces, a lowercase e and a CRLF ending are all accepted. Times are deltas: on at 0
    // and off 480 later gives {0, 480}; the next on is at 480 and its off 240 later gives {480,
    // 240}. Status 0x91 is channel 2 and 0x7f is velocity 127.
    auto source = parse(header + "E 0 90 3c 40\n  e 480 80 3c 00\r\nE 0 91 40 7f\nE 240 91 40 00\n");
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_EQ(source->notes, (std::vector<ReaperNote>{{0, 480, 1, 60, 64}, {480, 240, 2, 64, 127}}));

    // An off at the same tick as its on gives a zero length, and the refusal's item is that line's
    // text.
    auto refused = parse(header + "E 0 90 3c 40\nE 0 80 3c 00\n");
    EXPECT_EQ(refused.error().message, "Empty/reversed note duration");
    EXPECT_EQ(refused.error().item, "E 0 80 3c 00");
    EXPECT_EQ(refused.error().operation, "read REAPER MIDI");
    EXPECT_EQ(refusal(header + "E 0 80 3c 00\n"), "Note-off without note-on");
    // A note-off whose release velocity is not zero is refused.
    EXPECT_EQ(refusal(header + "E 0 90 3c 40\nE 10 80 3c 40\n"), "Changed note-off release velocity is not admitted");
    EXPECT_EQ(refusal(header + "E 0 90 3c 40\n"), "Missing timing header or unfinished notes");
}

TEST(MidiSource, SamePitchNotesPairFirstInFirstOutOnlyInTheFullProfile) {
    // Ticks run 0, 100, 200, 300. First in, first out, the off at 200 closes the note from 0 and
    // the off at 300 closes the note from 100, so both notes last 200.
    std::string body = header + "E 0 90 3c 50\nE 100 90 3c 60\nE 100 80 3c 00\nE 100 80 3c 00\n";
    auto source = parse(body);
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_EQ(source->notes, (std::vector<ReaperNote>{{0, 200, 1, 60, 80}, {100, 200, 1, 60, 96}}));
    EXPECT_EQ(refusal(body, false), "Overlapping same-pitch notes cannot be paired unambiguously");
    // Notes come out sorted by start, then length, channel, pitch, velocity.
    auto sorted = parse(header + "E 0 90 40 10\nE 0 90 3c 10\nE 10 80 3c 00\nE 10 80 40 00\n", false);
    EXPECT_EQ(sorted->notes, (std::vector<ReaperNote>{{0, 10, 1, 60, 16}, {0, 20, 1, 64, 16}}));
}

TEST(MidiSource, ControllersAndOtherEvents) {
    // Controller 7 on status 0xb2 is channel 3 with value 100 at tick 5. The all-notes-off at tick
    // 5, with no note open, adds no controller event.
    auto source = parse(header + "E 5 b2 07 64\nE 0 b0 7b 00\n");
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_EQ(source->controllers, (std::vector<ReaperControllerEvent>{{5, 3, 7, 100}}));
    // The strict profile refuses controller changes but accepts an all-notes-off when nothing
    // sounds; both profiles refuse one while a note is open.
    EXPECT_EQ(refusal(header + "E 5 b2 07 64\n", false), "Non-note MIDI edits are not admitted");
    EXPECT_EQ(refusal(header + "E 0 b0 7b 00\n", false), "");
    EXPECT_EQ(refusal(header + "E 0 90 3c 40\nE 1 b0 7b 00\n", false), "All-notes-off would truncate active notes");
    EXPECT_EQ(refusal(header + "E 0 90 3c 40\nE 1 b0 7b 00\n"), "All-notes-off would truncate active notes");
    // Pitch bend, program change, key pressure, channel pressure, system status and a data byte in
    // the status place are refused alike.
    for (std::string_view event : {"E 0 e0 00 40", "E 0 c0 05 00", "E 0 a0 3c 10", "E 0 d0 10 00", "E 0 f0 00 00",
                                   "E 0 3c 40 00"}) {
        EXPECT_EQ(refusal(header + std::string(event) + "\n"), "Non-note MIDI edits are not admitted") << event;
    }
    // Data bytes of 0x80 or more are refused, and so are lines with three or five fields.
    EXPECT_EQ(refusal(header + "E 0 90 80 40\n"), "MIDI data exceeds7-bit range");
    EXPECT_EQ(refusal(header + "E 0 90 3c 80\n"), "MIDI data exceeds7-bit range");
    EXPECT_EQ(refusal(header + "E 0 90 3c\n"), "Unsupported MIDI event encoding");
    EXPECT_EQ(refusal(header + "E 0 90 3c 40 00\n"), "Unsupported MIDI event encoding");
}

TEST(MidiSource, NumbersThatDoNotParseAreRefusedAsDamaged) {
    // A negative or fractional tick, a bad hex digit and a status above one byte are refused; the
    // item is the whole line and the detail keeps the parse error.
    for (std::string_view event : {"E -1 90 3c 40", "E 1.5 90 3c 40", "E 0 9g 3c 40", "E 0 100 3c 40", "E 0 90 -3 40"}) {
        auto refused = parse(header + std::string(event) + "\n");
        ASSERT_FALSE(refused) << event;
        EXPECT_EQ(refused.error().operation, "read REAPER MIDI");
        EXPECT_EQ(refused.error().item, event);
        EXPECT_FALSE(refused.error().detail.empty()) << event;  // the parse error is kept
    }
    // A leading plus is a number like any other.
    EXPECT_EQ(parse(header + "E +0 +90 3c 40\nE 1 80 +3C 00\n")->notes.size(), 1u);
}

TEST(MidiSource, TickOverflowIsRefused) {
    // A tick at the uint64 maximum plus one more delta wraps and is refused; an X block's delta
    // that wraps gets its own message.
    EXPECT_EQ(refusal(header + "E 18446744073709551615 b0 07 00\nE 1 b0 07 00\n"), "MIDI tick overflow");
    EXPECT_EQ(refusal(header + "E 18446744073709551615 b0 07 00\n<X 1 0 0 0 1 Porterly:time\n"),
              "MIDI timing overflow");
}

TEST(MidiSource, TheTimingMarkerBlockOnlyInTheFullProfile) {
    // The block's delta of 100 moves the running tick, so the note after it starts at 100, and the
    // block's text is kept as an event at that tick.
    std::string marker = "<X 100 0 0 0 1 Porterly:time\n  /wFQb3J0ZXJseTp0aW1l\n>\n";
    auto source = parse(header + marker + "E 0 90 3c 40\nE 10 80 3c 00\n");
    ASSERT_TRUE(source) << source.error().message;
    EXPECT_EQ(source->notes, (std::vector<ReaperNote>{{100, 10, 1, 60, 64}}));
    EXPECT_EQ(source->text_events, (std::vector<ReaperTextEvent>{{100, "Porterly:time"}}));
    // The strict profile does not accept the block at all.
    EXPECT_EQ(refusal(header + marker, false), "Unknown MIDI source property cannot be discarded");

    const std::string changed = "The MIDI timing was changed. Restore the original MIDI before returning";
    // A changed payload, a repeated payload line or a missing payload counts as changed timing,
    // while a block left unclosed counts as unfinished.
    EXPECT_EQ(refusal(header + "<X 0 0 0 0 1 Porterly:time\nAAAA\n>\n"), changed);
    EXPECT_EQ(refusal(header + "<X 0 0 0 0 1 Porterly:time\n/wFQb3J0ZXJseTp0aW1l\n/wFQb3J0ZXJseTp0aW1l\n>\n"), changed);
    EXPECT_EQ(refusal(header + "<X 0 0 0 0 1 Porterly:time\n>\n"), changed);
    EXPECT_EQ(refusal(header + "<X 0 0 0 0 1 Porterly:time\n/wFQb3J0ZXJseTp0aW1l\n"),
              "Missing timing header or unfinished notes");
    // A different text, type field or missing text in the opener makes the block unknown data.
    for (std::string_view opener : {"<X 0 0 0 0 1 Other", "<X 0 0 0 0 2 Porterly:time", "<X 0 0 0 0 1"}) {
        EXPECT_EQ(refusal(header + std::string(opener) + "\n/wFQb3J0ZXJseTp0aW1l\n>\n"),
                  "Unrecognized MIDI text or system data cannot be discarded")
            << opener;
    }
}

TEST(MidiSource, EditorLinesPassAndEverythingElseIsRefused) {
    std::string editor =
        "POOLEDEVTS {C04E622A-1487-48B8-9990-A90AE21BA882}\nGUID {98B591DE-C8F2-48A8-8C33-ECF32C7E41E5}\n"
        "IGNTEMPO 0 120 4 4\nSRCCOLOR 65\nVELLANE -1 100 0\nCFGEDITVIEW 0 0.17 61 12 0 -1 0 0 0 0.5\nKEYSNAP 0\n"
        "TRACKSEL 0\nEVTFILTER 0 -1 -1\nCFGEDIT 1 1 0\nCCINTERP 32\nCHASE_CC_TAKEOFFS 1\n";
    // Editor lines pass in both profiles.
    for (bool full : {true, false}) EXPECT_EQ(refusal(header + editor, full), "") << full;
    // IGNTEMPO passes only with 0 as its first field; a 1 or no fields at all is refused.
    EXPECT_EQ(refusal(header + "IGNTEMPO 1 120 4 4\n"), "MIDI source tempo override changed");
    EXPECT_EQ(refusal(header + "IGNTEMPO\n"), "MIDI source tempo override changed");
    EXPECT_EQ(refusal(header + "SYSEX 0 f0 7e\n"), "Unknown MIDI source property cannot be discarded");
    // A blank line and an unknown chunk opener are refused like any unknown property.
    EXPECT_EQ(refusal(header + "\n"), "Unknown MIDI source property cannot be discarded");
    EXPECT_EQ(refusal(header + "<KEYSNAP\n"), "Unknown MIDI source property cannot be discarded");
}

// The MIDI item of a project REAPER saved: its source ends with KEYSNAP and TRACKSEL.
TEST(MidiSource, SampleProjectSourceParsesInBothProfiles) {
    std::string text = testing::read_file(testing::samples_dir() / "rpp" / "perlence-rpp__vst.RPP");
    std::size_t opener = text.find("<SOURCE MIDI");
    ASSERT_NE(opener, std::string::npos);
    // The body starts on the line after the SOURCE opener; closed reports that its matching
    // closing line was found.
    ChunkBody body = collect_chunk_body(text, text.find('\n', opener) + 1);
    ASSERT_TRUE(body.closed);
    for (bool full : {true, false}) {
        auto source = parse(body.text, full);
        ASSERT_TRUE(source) << source.error().message << " " << source.error().item;
        EXPECT_EQ(source->ticks_per_quarter, 960u);
        EXPECT_EQ(source->notes, (std::vector<ReaperNote>{
                                     {0, 960, 1, 60, 10}, {960, 960, 1, 62, 6}, {1920, 960, 1, 64, 96}, {2880, 960, 1, 65, 96}}));
    }
}

TEST(MidiSource, OwnedLinesParseLikeViews) {
    std::vector<std::string> lines = {"HASDATA 1 480 QN", "E 0 90 3c 40", "E 1 80 3c 00"};
    // An overload taking owned strings through a span reads the same lines as the view-based call.
    auto source = parse_reaper_midi_source(std::span<const std::string>(lines), false);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->ticks_per_quarter, 480u);
    EXPECT_EQ(source->notes.size(), 1u);
}

}  // namespace
}  // namespace porterly::reaper

namespace porterly::reaper {
namespace {

// The loose reading keeps what sounds and counts the rest; the strict profiles refuse the same lines.
TEST(MidiSourceLoose, KeepsNotesAsTheyPlayAndCountsTheRest) {
    // Ticks run: on 60 at 0; a lone off of 62 at 240; off 60 at 480, kept despite its release
    // velocity; on 64 at 480; a muted Em on 65 at 480; pitch bend; system data; muted off at 600;
    // 67 on and off at 600; a nested chunk; and all-notes-off at 960.
    const std::string body = header +
                             "E 0 90 3c 60\nE 240 80 3e 00\nE 240 80 3c 40\nE 0 90 40 50\nEm 0 90 41 50\n"
                             "E 0 e0 00 40\nx 0 0 f0 7e f7\nEm 120 80 41 00\nE 0 90 43 50\nE 0 80 43 00\n"
                             "<SOMETHING\n  E 0 90 45 50\n>\nE 360 b0 7b 00\n";
    std::vector<std::string_view> lines = text_lines(body);
    auto source = parse_reaper_midi_loose(lines);
    ASSERT_TRUE(source) << source.error().message;
    // A note-off alone and a note of no length sound nothing; a note still sounding stops at the end.
    EXPECT_EQ(source->notes, (std::vector<ReaperNote>{{0, 480, 1, 60, 96}, {480, 480, 1, 64, 80}}));
    EXPECT_EQ(source->end_tick, 960u);
    EXPECT_EQ(source->muted_notes, 1u);
    // The nested chunk adds no note and no left-out count.
    EXPECT_EQ(source->left_out_events, 3u);  // pitch bend, system data, the note of no length
    // The strict full-profile parse refuses this same body.
    EXPECT_FALSE(parse(body));
    // Without a timing header even the loose reading refuses, and its advice tells the user how to
    // recover.
    auto broken = parse_reaper_midi_loose(std::vector<std::string_view>{"E 0 90 3c 60"});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message, "Missing timing header or unfinished notes");
    EXPECT_EQ(broken.error().advice,
              "Your project is unchanged. Open it in REAPER, check the MIDI item this names and save it again, then "
              "retry");
}

}  // namespace
}  // namespace porterly::reaper
