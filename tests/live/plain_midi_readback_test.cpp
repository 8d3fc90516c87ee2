/*
 * Tests read_back_plain_midi_set, which takes the compressed bytes of a set written in plain-MIDI
 * mode and the session it came from. It names a setting or part the plain-note route would not
 * carry, or a mismatch in tracks, tempo or notes. Each case starts from the plain_set fixture,
 * changes one value or appends one child through edited, and compares the error's item and
 * message. The last test covers unpack_live_template, which refuses uncompressed text, a different
 * minor version or a missing one.
 */
#include "live/writing/plain_midi_readback.h"

#include <gtest/gtest.h>

#include <string>

#include "live/container/gzip_member.h"
#include "live/container/live_template.h"
#include "live/container/tree_access.h"
#include "live/container/xml_writer.h"

namespace porterly::live {
namespace {

// A set as the writer makes it in plain-MIDI mode: one MIDI track "Keys" with one clip from beat
// 0 to 2 holding a note at beat 0.5 (key 60) and one at beat 1 (key 62); tempo 120.
constexpr std::string_view plain_set = R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="12.0_12120" Creator="Ableton Live 12.1.5"><LiveSet><Tracks>
<MidiTrack Id="0"><Name><EffectiveName Value="Keys" /></Name><TrackDelay><Value Value="0" /></TrackDelay>
 <TrackGroupId Value="-1" /><Freeze Value="false" /><AutomationEnvelopes><Envelopes /></AutomationEnvelopes>
 <TakeLanes><TakeLanes /></TakeLanes>
 <DeviceChain><Mixer><Speaker><Manual Value="true" /></Speaker><SoloSink Value="false" /></Mixer>
  <MainSequencer><On><Manual Value="true" /></On><ClipSlotList><ClipSlot><ClipSlot><Value /></ClipSlot></ClipSlot></ClipSlotList>
   <ClipTimeable><ArrangerAutomation><Events>
    <MidiClip Id="0" Time="0"><CurrentStart Value="0" /><CurrentEnd Value="2" />
     <Loop><LoopStart Value="0" /><LoopOn Value="false" /><StartRelative Value="0" /></Loop><Disabled Value="false" />
     <GrooveSettings><GrooveId Value="-1" /></GrooveSettings><VelocityAmount Value="0" />
     <BankSelectCoarse Value="-1" /><BankSelectFine Value="-1" /><ProgramChange Value="-1" />
     <Envelopes><Envelopes /></Envelopes>
     <Notes><KeyTracks>
      <KeyTrack Id="0"><Notes><MidiNoteEvent Time="0.5" Duration="0.25" Velocity="100" VelocityDeviation="0" OffVelocity="64" Probability="1" IsEnabled="true" NoteId="1" /></Notes><MidiKey Value="60" /></KeyTrack>
      <KeyTrack Id="1"><Notes><MidiNoteEvent Time="1" Duration="1" Velocity="90" VelocityDeviation="0" OffVelocity="64" Probability="1" IsEnabled="true" NoteId="2" /></Notes><MidiKey Value="62" /></KeyTrack>
     </KeyTracks><PerNoteEventStore><EventLists /></PerNoteEventStore><NoteProbabilityGroups /></Notes>
    </MidiClip>
   </Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>
<ReturnTrack Id="1"><Name><EffectiveName Value="A-Reverb" /></Name></ReturnTrack>
</Tracks><MainTrack>
 <AutomationEnvelopes><Envelopes>
  <AutomationEnvelope Id="0"><EnvelopeTarget><PointeeId Value="8" /></EnvelopeTarget><Automation><Events><FloatEvent Id="1" Time="-63072000" Value="120" /></Events></Automation></AutomationEnvelope>
  <AutomationEnvelope Id="1"><EnvelopeTarget><PointeeId Value="10" /></EnvelopeTarget><Automation><Events><EnumEvent Id="2" Time="-63072000" Value="201" /></Events></Automation></AutomationEnvelope>
 </Envelopes></AutomationEnvelopes>
 <DeviceChain><Mixer><Tempo><Manual Value="120" /><AutomationTarget Id="8" /></Tempo>
  <TimeSignature><Manual Value="201" /><AutomationTarget Id="10" /></TimeSignature></Mixer></DeviceChain>
</MainTrack></LiveSet></Ableton>)";

// The two fixture notes at 960 ticks per quarter are key 62 at beat 1 for one beat and key 60 at
// beat 0.5 for a quarter beat. They are listed opposite to the set's key tracks, and the check
// passes regardless of that order.
core::SessionModel written_session() {
    core::SessionModel session;
    session.tempo = 120;
    session.ticks_per_quarter = 960;
    session.tracks = {{"Keys", {{960, 960, 1, 62, 90}, {480, 240, 1, 60, 100}}}};
    return session;
}

// The fixture with one edit, compressed as the writer hands it over.
std::string edited(std::string_view path, std::string_view value, std::string_view append_below = "") {
    LiveDocument document = *parse_live_xml(plain_set);
    Element live_set = *find_live_element(document.root(), "LiveSet");
    // An empty path means no value edit and an empty append_below means no extra child, so
    // edited("", "") returns the fixture merely reserialized and compressed.
    if (!path.empty()) {
        // EXPECT is used because gtest's ASSERT cannot appear in a function returning a value. A
        // failed write is reported and the unedited bytes are still returned.
        EXPECT_TRUE(write_live_value(live_set, path, value)) << path;
    }
    // The appended Extra element is empty, which is enough to make a part that must stay empty
    // non-empty.
    if (!append_below.empty()) append_element(*find_live_element(live_set, append_below), "Extra");
    // The reader is handed gzip bytes, as the writer produces them.
    return *gzip_member(*serialize_live_xml(document.root()));
}

std::string problem_of(const core::Status& status) {
    // Joins item and message, or gives an empty string on success, so each case compares a single
    // text.
    return status ? "" : status.error().item + ": " + status.error().message;
}

TEST(PlainMidiReadBack, TheSetAsWrittenPasses) {
    EXPECT_EQ(problem_of(read_back_plain_midi_set(edited("", ""), written_session())), "");
}

TEST(PlainMidiReadBack, EachSettingOutsidePlainNotesIsNamed) {
    constexpr std::string_view clip = "Tracks/MidiTrack/DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events/MidiClip/";
    struct Case {
        std::string path;
        std::string value;
        std::string problem;
    };
    const std::string track = "Tracks/MidiTrack/";
    // Each case moves one value away from its plain setting. Tempo 400.5 lies outside the accepted
    // range and nan is not finite. CurrentStart 0.0000001 is off the destination grid, and
    // CurrentEnd 0 lies at the clip start. CurrentEnd 1.5 cuts the key-62 note, which starts at
    // beat 1 and lasts one beat, ending at 2. MidiKey 128 is one past the MIDI range. Renaming the
    // track to Lead keeps the set valid but no longer equal to the session.
    const Case cases[] = {
        {"MainTrack/DeviceChain/Mixer/TimeSignature/Manual", "200",
         "project meter: A time signature other than 4/4 cannot yet be preserved in this MIDI transfer"},
        {"MainTrack/DeviceChain/Mixer/Tempo/Manual", "400.5", "project tempo: Tempo is outside the qualified native range"},
        {"MainTrack/DeviceChain/Mixer/Tempo/Manual", "nan", "project tempo: A musical value is missing, nonnumeric or nonfinite"},
        {track + "TrackDelay/Value", "5", "Keys: Track delay cannot yet be preserved in this MIDI transfer"},
        {track + "TrackGroupId", "3", "Keys: Grouped tracks cannot yet be preserved in this MIDI transfer"},
        {track + "Freeze", "true", "Keys: Frozen tracks cannot yet be preserved in this MIDI transfer"},
        {track + "DeviceChain/Mixer/Speaker/Manual", "false", "Keys: Muted tracks cannot yet be preserved in this MIDI transfer"},
        {track + "DeviceChain/Mixer/SoloSink", "true", "Keys: Soloed tracks cannot yet be preserved in this MIDI transfer"},
        {track + "DeviceChain/MainSequencer/On/Manual", "false",
         "Keys: Disabled MIDI playback cannot yet be preserved in this MIDI transfer"},
        {std::string(clip) + "Loop/LoopOn", "true", "Keys: Looped clips cannot yet be preserved in this MIDI transfer"},
        {std::string(clip) + "Loop/LoopStart", "1", "Keys: Trimmed clip starts cannot yet be preserved in this MIDI transfer"},
        {std::string(clip) + "Disabled", "true", "Keys: Muted clips cannot yet be preserved in this MIDI transfer"},
        {std::string(clip) + "GrooveSettings/GrooveId", "0", "Keys: Groove timing cannot yet be preserved in this MIDI transfer"},
        {std::string(clip) + "VelocityAmount", "0.5",
         "Keys: Clip velocity adjustments cannot yet be preserved in this MIDI transfer"},
        {std::string(clip) + "ProgramChange", "3",
         "Keys: Instrument bank or program changes cannot yet be preserved in this MIDI transfer"},
        {std::string(clip) + "CurrentStart", "0.0000001",
         "Keys: The note timing cannot be represented exactly on the destination musical grid"},
        {std::string(clip) + "CurrentEnd", "0", "Keys: Clip start/end values disagree"},
        {std::string(clip) + "CurrentEnd", "1.5",
         "Keys: A note crosses its clip boundary or has no duration; keep the source and use a conversion that supports "
         "this trim"},
        {std::string(clip) + "Notes/KeyTracks/KeyTrack/MidiKey", "128", "Keys: A note pitch or velocity is outside MIDI range"},
        {track + "Name/EffectiveName", "Lead",
         "native write validation: The written project did not retain the reviewed tracks, tempo or notes; no "
         "destination was published"},
    };
    // The path is streamed so a failing case names the setting it edited.
    for (const Case& c : cases)
        EXPECT_EQ(problem_of(read_back_plain_midi_set(edited(c.path, c.value), written_session())), c.problem) << c.path;
}

TEST(PlainMidiReadBack, PartsThatMustBeEmpty) {
    const std::string track = "Tracks/MidiTrack/";
    const std::string clip = track + "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events/MidiClip/";
    // Each listed part is empty in the fixture, and appending one Extra child under it must give
    // the named refusal.
    const std::pair<std::string, std::string> cases[] = {
        {track + "AutomationEnvelopes/Envelopes", "Keys: Automation cannot yet be recreated by this MIDI arrangement transfer"},
        {track + "TakeLanes/TakeLanes", "Keys: Alternate takes cannot yet be recreated by this MIDI arrangement transfer"},
        {track + "DeviceChain/MainSequencer/ClipSlotList/ClipSlot/ClipSlot/Value",
         "Keys: Session-view clips outside the arrangement cannot yet be recreated by this MIDI arrangement transfer"},
        {clip + "Notes/PerNoteEventStore/EventLists",
         "Keys: Per-note expression cannot yet be recreated by this MIDI arrangement transfer"},
        {clip + "Notes/NoteProbabilityGroups",
         "Keys: Randomized note groups cannot yet be recreated by this MIDI arrangement transfer"},
        {clip + "Notes/KeyTracks/KeyTrack/Notes", "Keys: An unknown note event would be omitted"},
        {track + "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events",
         "Keys: An unknown arrangement event would be omitted"},
        {"MainTrack/AutomationEnvelopes/Envelopes/AutomationEnvelope/Automation/Events",
         "project automation: Tempo, meter or main-track automation needs a richer conversion route"},
        {"Tracks", "Extra: Grouped or unknown track types cannot be mapped to independent MIDI tracks"},
    };
    for (const auto& [below, problem] : cases) {
        std::string bytes = edited("", "", below);
        // The bytes from edited are replaced here with a GroupTrack whose EffectiveName is Extra,
        // appended under Tracks so the message can name that track.
        if (below == "Tracks") {
            LiveDocument document = *parse_live_xml(plain_set);
            Element extra = append_element(*find_live_element(document.root(), "LiveSet/Tracks"), "GroupTrack");
            set_attribute(append_element(append_element(extra, "Name"), "EffectiveName"), "Value", "Extra");
            bytes = *gzip_member(*serialize_live_xml(document.root()));
        }
        EXPECT_EQ(problem_of(read_back_plain_midi_set(bytes, written_session())), problem) << below;
    }
}

TEST(PlainMidiReadBack, NotesAreComparedAsFractionsOfABeat) {
    core::SessionModel fine = written_session();
    // At 960,000 ticks per quarter, 480,000 is still beat 0.5 and 960,000 is beat 1, so the same
    // set matches. Notes are compared as beat positions, not raw ticks.
    fine.ticks_per_quarter = 960'000;
    fine.tracks[0].notes = {{480'000, 240'000, 1, 60, 100}, {960'000, 960'000, 1, 62, 90}};
    EXPECT_EQ(problem_of(read_back_plain_midi_set(edited("", ""), fine)), "");

    core::SessionModel moved = written_session();
    // Start 961 is one tick past beat 1 at 960 per quarter, so the set no longer matches; tempo
    // 121 fails the same final comparison.
    moved.tracks[0].notes[0].start = 961;
    EXPECT_NE(problem_of(read_back_plain_midi_set(edited("", ""), moved)).find("native write validation"), std::string::npos);
    core::SessionModel faster = written_session();
    faster.tempo = 121;
    EXPECT_NE(problem_of(read_back_plain_midi_set(edited("", ""), faster)).find("native write validation"), std::string::npos);
}

TEST(PlainMidiReadBack, NoteAttributesOutsidePlainNotes) {
    // Each attribute in turn is set to 0.5. Its first occurrence in the text is on the key-60
    // note, which the message names.
    for (std::string_view attribute : {"Probability=\"1\"", "IsEnabled=\"true\"", "OffVelocity=\"64\"", "VelocityDeviation=\"0\""}) {
        std::string text(plain_set);
        std::string name(attribute.substr(0, attribute.find('=')));
        text.replace(text.find(attribute), attribute.size(), name + "=\"0.5\"");
        EXPECT_EQ(problem_of(read_back_plain_midi_set(*gzip_member(text), written_session())),
                  "Keys: Note 60 uses " + name + ", which the plain-note route cannot preserve");
    }
    std::string silent(plain_set);
    // The 14 characters replaced are Velocity="100" on the key-60 note, leaving a zero velocity in
    // its place.
    silent.replace(silent.find("Velocity=\"100\""), 14, "Velocity=\"0\"");
    EXPECT_EQ(problem_of(read_back_plain_midi_set(*gzip_member(silent), written_session())),
              "Keys: A zero-velocity note needs an explicit playback policy");
}

TEST(LiveTemplate, UnpackingChecksCompressionAndVersions) {
    // Uncompressed text is refused even though it is a valid set, with the advice to export again.
    auto plain = unpack_live_template(plain_set);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().operation, "convert Live arrangement MIDI");
    EXPECT_EQ(plain.error().message, "The compressed project could not be read. Export it again from your DAW");

    std::string other_version(plain_set);
    // Only the minor version changes, from 12.0_12120 to 12.0_12300, both 10 characters, and that
    // alone is refused.
    other_version.replace(other_version.find("12.0_12120"), 10, "12.0_12300");
    auto newer = unpack_live_template(*gzip_member(other_version));
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().item, "Live Set version");
    EXPECT_EQ(newer.error().message, "Porterly does not support this kind of project yet. Nothing was created");

    std::string no_minor(plain_set);
    // The 26 characters removed are the leading space and the whole MinorVersion attribute, so the
    // root keeps no minor version.
    no_minor.replace(no_minor.find(" MinorVersion=\"12.0_12120\""), 26, "");
    auto missing = unpack_live_template(*gzip_member(no_minor));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().item, "Ableton/MinorVersion");

    auto ok = unpack_live_template(*gzip_member(plain_set));
    ASSERT_TRUE(ok);
    // Creator is the last attribute in the fixture, so finding it first shows the unpacked tree
    // has been reordered.
    EXPECT_EQ(std::string(ok->root().first_attribute().name()), "Creator");  // attributes in name order
}

}  // namespace
}  // namespace porterly::live
