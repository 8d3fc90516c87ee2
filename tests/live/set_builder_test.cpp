/*
 * Tests for writing a session into a Live set. The built-in templates are checked for the ids and
 * element paths the writer relies on. A plain MIDI session is built, read back and unpacked to
 * check its tracks, clip, key tracks and note ids. Sessions with a bad tempo, bad notes or
 * off-grid timing are refused with fixed messages, and the check for duplicate control ids is run
 * on a small tree. note_session gives the shared two-track session at 120 beats a minute and 960
 * ticks a quarter, and unpack turns built bytes back into a document and its LiveSet element.
 */
#include "live/writing/set_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "live/container/live_template.h"
#include "live/container/tree_access.h"
#include "live/templates/template_tree.h"
#include "live/writing/plain_midi_readback.h"
#include "live/writing/set_parts.h"

namespace porterly::live {
namespace {

core::SessionModel note_session() {
    core::SessionModel session;
    session.tempo = 120;
    session.ticks_per_quarter = 960;
    // Notes hold position, duration, channel, pitch and velocity, the order the checks below use.
    // The Keys notes end at 480, 1440 and 1200 ticks, and the second track has no notes.
    session.tracks = {{"Keys", {{0, 480, 1, 64, 100}, {480, 960, 1, 60, 90}, {960, 240, 1, 64, 80}}}, {"Empty", {}}};
    return session;
}

struct Unpacked {
    LiveDocument document;
    Element live_set;
};

Unpacked unpack(const std::string& bytes) {
    auto document = unpack_live_template(bytes);
    EXPECT_TRUE(document) << (document ? "" : document.error().message);
    Element live_set = *find_live_element(document->root(), "LiveSet");
    return {std::move(*document), live_set};
}

TEST(LiveTemplates, TheBuiltInSetsHoldWhatTheWriterTakes) {
    auto midi = unpack_live_template(*midi_template_bytes());
    ASSERT_TRUE(midi) << midi.error().message;
    Element set = *find_live_element(midi->root(), "LiveSet");
    // NextPointeeId is one past the template's largest id, 22181. The MIDI test below checks that
    // cloned controls are numbered from there.
    EXPECT_EQ(live_value_text(set, "NextPointeeId"), "22182");
    EXPECT_EQ(core::largest_id(midi->root()), 22181u);
    // Ids 8 and 10 are the same tempo and time-signature targets that the test fixtures give their
    // main track.
    EXPECT_EQ(std::string(find_live_element(set, "MainTrack/DeviceChain/Mixer/Tempo/AutomationTarget")->attribute("Id").value()), "8");
    EXPECT_EQ(std::string(find_live_element(set, "MainTrack/DeviceChain/Mixer/TimeSignature/AutomationTarget")->attribute("Id").value()), "10");
    EXPECT_TRUE(find_live_element(set, "Tracks/MidiTrack/DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events/MidiClip/Notes/KeyTracks/KeyTrack/Notes/MidiNoteEvent"));

    auto audio = parse_live_xml(*audio_template_text());
    ASSERT_TRUE(audio);
    EXPECT_EQ(children_named(*find_live_element(audio->root(), "LiveSet/Tracks/AudioTrack/DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events"), "AudioClip").size(), 2u);
}

TEST(LiveSetBuilder, APlainMidiSetIsWrittenAndReadBack) {
    const core::SessionModel session = note_session();
    // With no audio context and default extras the build gives no notes, and
    // read_back_plain_midi_set compares the written bytes with the session.
    auto built = build_live_set_xml(session, nullptr, {});
    ASSERT_TRUE(built) << built.error().operation << " / " << built.error().item << ": " << built.error().message;
    EXPECT_TRUE(built->notes.empty());
    EXPECT_TRUE(read_back_plain_midi_set(built->bytes, session));

    Unpacked set = unpack(built->bytes);
    auto tracks = child_elements(*find_live_element(set.live_set, "Tracks"));
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(live_value_text(tracks[1], "Name/EffectiveName"), "Empty");
    EXPECT_TRUE(child_elements(*find_live_element(tracks[1], "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events")).empty());
    Element clip = *find_live_element(tracks[0], "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events/MidiClip");
    // CurrentEnd is the latest note end in beats: the note at 480 lasting 960 ends at 1440 ticks,
    // and 1440 / 960 = 1.5.
    EXPECT_EQ(live_value_text(clip, "CurrentEnd"), "1.5");
    // Three notes take ids 1 to 3, so NextId is 4. Ids follow time order across keys: tick 0
    // (pitch 64) is 1, tick 480 (pitch 60) is 2 and tick 960 (pitch 64) is 3.
    EXPECT_EQ(live_value_text(clip, "Notes/NoteIdGenerator/NextId"), "4");
    auto key_tracks = child_elements(*find_live_element(clip, "Notes/KeyTracks"));
    ASSERT_EQ(key_tracks.size(), 2u);
    // Key tracks come in rising pitch, 60 before 64, and the second one carries Id 1.
    EXPECT_EQ(live_value_text(key_tracks[0], "MidiKey"), "60");
    EXPECT_EQ(std::string(key_tracks[1].attribute("Id").value()), "1");
    auto high = child_elements(*find_live_element(key_tracks[1], "Notes"));
    ASSERT_EQ(high.size(), 2u);
    // Note times are written in beats, so ticks 0 and 960 become 0 and 1.
    EXPECT_EQ(std::string(high[0].attribute("Time").value()), "0");
    EXPECT_EQ(std::string(high[1].attribute("Time").value()), "1");
    EXPECT_EQ(std::string(high[1].attribute("NoteId").value()), "3");
    // Cloned controls follow the template's largest identifier, and NextPointeeId follows them.
    std::vector<std::uint64_t> ids;
    for (Element track : tracks)
        for (pugi::xpath_node node : track.select_nodes(".//*[@Id]")) {
            std::string_view name = node.node().name();
            if (name.ends_with("Target") || name == "Pointee" || name.starts_with("ControllerTargets."))
                ids.push_back(node.node().attribute("Id").as_ullong());
        }
    ASSERT_FALSE(ids.empty());
    // The first control in document order takes 22182, the template's old NextPointeeId. The
    // written NextPointeeId is that value plus the number of cloned controls.
    EXPECT_EQ(ids.front(), 22182u);
    EXPECT_EQ(*live_value_text(set.live_set, "NextPointeeId"), std::to_string(22182 + ids.size()));
}

TEST(LiveSetBuilder, SessionAndNoteChecks) {
    core::SessionModel slow = note_session();
    // Just under the lowest accepted tempo. The one message covers both an empty arrangement and
    // an unsupported tempo.
    slow.tempo = 19.999;
    EXPECT_EQ(build_live_set_xml(slow, nullptr, {}).error().message,
              "A nonempty MIDI arrangement and supported fixed tempo are required");
    // Each note breaks one rule: channel 2, pitch 128, velocity 0 or duration 0. The error names
    // the track that holds the note.
    for (core::NoteItem bad : {core::NoteItem{0, 1, 2, 60, 100}, core::NoteItem{0, 1, 1, 128, 100},
                               core::NoteItem{0, 1, 1, 60, 0}, core::NoteItem{0, 0, 1, 60, 100}}) {
        core::SessionModel session = note_session();
        session.tracks[0].notes = {bad};
        auto built = build_live_set_xml(session, nullptr, {});
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error().item, "Keys");
        EXPECT_EQ(built.error().message, "This note has an unsupported channel, pitch, velocity or duration");
    }
    core::SessionModel coarse = note_session();
    // At 7 ticks a quarter, the note at tick 1 starts 1/7 of a beat in, and the build refuses it.
    coarse.ticks_per_quarter = 7;
    coarse.tracks[0].notes = {{1, 7, 1, 60, 100}};
    // 1/7 of a beat is written as its nearest double and still reads back as that tick.
    auto seventh = build_live_set_xml(coarse, nullptr, {});
    ASSERT_FALSE(seventh);
    EXPECT_EQ(seventh.error().message, "The note timing cannot be represented exactly on the destination musical grid");
}

TEST(LiveSetBuilder, TwoControlsWithOneIdentifierAreRefused) {
    // AutomationTarget and ControllerTargets.0 share id 5. Pointee and Other share id 6, but Other
    // is not a control name, so only 5 is reported.
    auto document = parse_live_xml(R"(<A><AutomationTarget Id="5" /><B><Pointee Id="6" /><ControllerTargets.0 Id="5" /></B>)"
                                   R"(<Other Id="6" /></A>)");
    ASSERT_TRUE(document);
    auto status = check_unique_control_ids(document->root());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().item, "native project identifiers");
    EXPECT_EQ(status.error().message,
              "Two controls share identifier 5; this project would require host repair and will not be published");
    Element b = *find_live_element(document->root(), "B");
    // Dropping ControllerTargets.0 leaves id 5 used once. The shared 6 of Pointee and Other still
    // passes.
    b.remove_child(b.last_child());
    EXPECT_TRUE(check_unique_control_ids(document->root()));
}

}  // namespace
}  // namespace porterly::live
