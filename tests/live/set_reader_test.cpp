/*
 * Tests for reading a saved Live set into a session model. The helpers build set XML from strings:
 * MIDI and audio tracks, clips, key tracks and notes. read_parts gzips that XML into a temporary
 * folder through the shared fixture and reads it with read_live_set. Each test checks what is
 * kept, in ticks at 960,000 a quarter, and the plain-text notes that count what was left out or
 * changed. Audio tests also write real WAV files beside the set so that clip file references
 * resolve.
 */
#include "live/reading/set_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/audio_fixtures.h"
#include "core/bytes/sha256.h"
#include "set_fixtures.h"

namespace porterly::live {
namespace {

using porterly::testing::TempDir;
using porterly::testing::write_file;
using testing::SetParts;

// extra goes between the name and the device chain, which is where the tests put mixer controls,
// automation envelopes, devices and clip slots.
std::string midi_track(std::string_view name, std::string_view clips, std::string_view extra = "") {
    return "<MidiTrack><Name><EffectiveName Value=\"" + std::string(name) + "\" /></Name>" + std::string(extra) +
           "<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>" + std::string(clips) +
           "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>";
}

std::string audio_track(std::string_view clips) {
    return "<AudioTrack><Name><EffectiveName Value=\"Audio\" /></Name><DeviceChain><MainSequencer><Sample>"
           "<ArrangerAutomation><Events>" +
           std::string(clips) + "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>";
}

// Start and end are arrangement beats. extra goes after Loop and before Notes, which is where the
// tests add loop or clip-envelope content.
std::string midi_clip(std::string_view start, std::string_view end, std::string_view key_tracks,
                      std::string_view extra = "") {
    return "<MidiClip><CurrentStart Value=\"" + std::string(start) + "\" /><CurrentEnd Value=\"" + std::string(end) +
           "\" /><Loop><LoopStart Value=\"0\" /></Loop>" + std::string(extra) + "<Notes><KeyTracks>" +
           std::string(key_tracks) + "</KeyTracks></Notes></MidiClip>";
}

std::string key_track(int key, std::string_view notes) {
    return "<KeyTrack><Notes>" + std::string(notes) + "</Notes><MidiKey Value=\"" + std::to_string(key) +
           "\" /></KeyTrack>";
}

std::string note(std::string_view attributes) { return "<MidiNoteEvent " + std::string(attributes) + " />"; }

// The defaults describe a 4-beat unwarped clip at beat 0 that uses Samples/a.wav at 48 kHz. Tests
// copy the defaults and change single fields.
struct AudioClipSpec {
    std::string start = "0";
    std::string end = "4";
    std::string loop_start = "0";
    std::string warped = "false";
    std::string warp_markers;
    std::string file_ref = R"(<RelativePath Value="Samples/a.wav" />)";
    std::string rate = "48000";
    std::string fades;
    std::string extra;
};

std::string audio_clip(const AudioClipSpec& c) {
    return "<AudioClip><CurrentStart Value=\"" + c.start + "\" /><CurrentEnd Value=\"" + c.end +
           "\" /><Loop><LoopStart Value=\"" + c.loop_start + "\" /></Loop><IsWarped Value=\"" + c.warped +
           "\" /><WarpMarkers>" + c.warp_markers + "</WarpMarkers><SampleRef><FileRef>" + c.file_ref +
           "</FileRef><DefaultSampleRate Value=\"" + c.rate + "\" /></SampleRef><Fades>" + c.fades + "</Fades>" +
           c.extra + "</AudioClip>";
}

// Two 16-bit channels take 4 bytes a frame, so the data holds 96,000 frames. That is the frame
// count the AudioFileRef below expects.
std::string wav_48k(std::uint32_t rate = 48'000) {
    return porterly::testing::audio::wav(1, 2, rate, 16, std::string(4 * 96'000, '\0'));
}

core::Result<core::SessionModel> read_parts(const TempDir& dir, const SetParts& parts) {
    return read_live_set(testing::write_set(dir, parts));
}

std::vector<std::string> note_texts(const core::SessionModel& session) {
    std::vector<std::string> texts;
    for (const core::Entry& entry : session.notes) texts.push_back(entry.plain);
    return texts;
}

bool has_note(const core::SessionModel& session, std::string_view text) {
    auto texts = note_texts(session);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(LiveSetReader, TempoMustLieFrom20To400) {
    struct Case {
        std::string tempo;
        bool accepted;
    };
    // Both ends of the range are accepted, while values just outside it and text are refused.
    // Accepted sets also report 960,000 ticks a quarter.
    for (const Case& c : {Case{"92.5", true}, Case{"20", true}, Case{"400", true}, Case{"19.99", false},
                          Case{"400.01", false}, Case{"fast", false}}) {
        TempDir dir;
        SetParts parts;
        parts.tempo = c.tempo;
        parts.tracks = midi_track("A", "");
        auto session = read_parts(dir, parts);
        ASSERT_EQ(static_cast<bool>(session), c.accepted) << c.tempo;
        if (c.accepted) {
            EXPECT_EQ(session->tempo, std::stod(c.tempo));
            EXPECT_EQ(session->ticks_per_quarter, 960'000u);
        } else {
            EXPECT_EQ(session.error().message, "The set has no tempo between 20 and 400 beats a minute");
            EXPECT_EQ(session.error().item, "tempo");
        }
    }
}

TEST(LiveSetReader, ASetOfOnlyReturnAndGroupTracksIsRefused) {
    TempDir dir;
    SetParts parts;
    parts.tracks = "<ReturnTrack /><GroupTrack />";
    auto session = read_parts(dir, parts);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().message, "The set has no audio or MIDI tracks");
    EXPECT_EQ(session.error().item, "tracks");
    EXPECT_EQ(session.error().operation, "read Live Set");
}

TEST(LiveSetReader, NotesOfArrangementClips) {
    TempDir dir;
    SetParts parts;
    // The clip spans beats 4 to 8, so each note time is offset by 4 and then multiplied by 960,000
    // to give ticks. For example, Time 1 becomes 4,800,000 and Time 2 becomes 5,760,000.
    const std::string notes =
        note(R"(Time="2" Duration="0.25" Velocity="0.2")") + note(R"(Time="1" Duration="0.5" Velocity="100.4")") +
        note(R"(Time="4" Duration="1" Velocity="100")") +                             // at the clip length
        note(R"(Time="1" Duration="0" Velocity="100")") +                             // no duration
        note(R"(Time="1" Duration="1" Velocity="100" IsEnabled="false")") +           // switched off
        note(R"(Time="1" Velocity="100")") +                                          // unreadable
        note(R"(Time="3.5" Duration="0.50000001" Velocity="90" Probability="0.5")") + // past the end, chance
        note(R"(Time="3" Duration="1.0000000001" Velocity="90" VelocityDeviation="0")");
    parts.tracks = midi_track("Lead", midi_clip("4", "8", key_track(60, notes) + key_track(128, note(R"(Time="0" Duration="1" Velocity="1")"))));
    auto session = read_parts(dir, parts);
    ASSERT_TRUE(session) << session.error().message;
    ASSERT_EQ(session->tracks.size(), 1u);
    EXPECT_EQ(session->tracks[0].name, "Lead");
    // Notes come back in time order, not file order. Velocity 100.4 rounds to 100 and 0.2 rises to
    // 1. The durations just off 0.5 and 1 land on 480,000 and 960,000. The key-128 note is
    // dropped.
    EXPECT_EQ(session->tracks[0].notes, (std::vector<core::NoteItem>{
                                            {4'800'000, 480'000, 1, 60, 100},
                                            {5'760'000, 240'000, 1, 60, 1},
                                            {6'720'000, 960'000, 1, 60, 90},
                                            {7'200'000, 480'000, 1, 60, 90},
                                        }));
    // Five notes are left out: the one at the clip length, the zero-length one, the disabled one,
    // the one with no Duration and the one on key 128. The note at 3.5 lasting 0.5 ends past beat
    // 4 and is kept whole. Only the Probability note counts as chance, because VelocityDeviation 0
    // does not.
    EXPECT_EQ(note_texts(*session),
              (std::vector<std::string>{
                  "1 note has chance or velocity range settings that are not carried; they play at their set strength.",
                  "1 notes run past the end of their clip and are kept whole.",
                  "5 switched-off, unreadable or out-of-range notes were left out.",
                  "No audio regions are in the source.",
              }));
}

TEST(LiveSetReader, WhatIsNotCarriedIsCounted) {
    TempDir dir;
    SetParts parts;
    const std::string looped_curved =
        R"(<MidiClip><CurrentStart Value="0" /><CurrentEnd Value="4" /><Loop><LoopOn Value="true" /></Loop>)"
        R"(<Envelopes><Envelopes><ClipEnvelope /></Envelopes></Envelopes></MidiClip>)";
    const std::string extras =
        R"(<AutomationEnvelopes><Envelopes><AutomationEnvelope /><AutomationEnvelope /></Envelopes></AutomationEnvelopes>)"
        R"(<DeviceChain><DeviceChain><Devices><Reverb /><Eq8 /></Devices></DeviceChain></DeviceChain>)"
        R"(<ClipSlotList><ClipSlot><ClipSlot><Value><MidiClip /></Value></ClipSlot></ClipSlot>)"
        R"(<ClipSlot><ClipSlot><Value /></ClipSlot></ClipSlot></ClipSlotList>)";
    // The first track holds a looped clip with an envelope and a zero-length clip. The last
    // track's clip sits only in FreezeSequencer and adds nothing, so two tracks are read.
    parts.tracks = midi_track("A", looped_curved + midi_clip("2", "2", ""), extras) +
                   "<GroupTrack /><ReturnTrack /><ReturnTrack />" +
                   "<MidiTrack><FreezeSequencer><ArrangerAutomation><Events><MidiClip /></Events></ArrangerAutomation>"
                   "</FreezeSequencer></MidiTrack>";
    auto session = read_parts(dir, parts);
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_EQ(session->tracks.size(), 2u);
    // The counts are: one filled Session slot (the empty Value is not counted), one curved clip,
    // one zero-length clip, two devices, two automation envelopes, one group plus two return
    // tracks, and one looped clip.
    EXPECT_EQ(note_texts(*session),
              (std::vector<std::string>{
                  "1 clips in Session View were not carried. Only what sits on the Arrangement timeline is.",
                  "1 clip has a curve inside it (volume, controller or pitch bend) that is not carried.",
                  "1 clip was left out because they have no length.",
                  "2 instruments and effects on the tracks are not carried.",
                  "2 lanes of automation are not carried.",
                  "3 group and return tracks are not carried.",
                  "1 looped clips play once, not repeated.",
                  "No audio regions are in the source.",
              }));
}

TEST(LiveSetReader, Live9ParameterAutomationIsCountedAsLanesNotClips) {
    TempDir dir;
    SetParts parts;
    // Volume holds only its event at -63072000 and is not counted. Pan also changes at beat 4, so
    // only Pan counts as a lane.
    const std::string parameter = "<Volume><ArrangerAutomation><Events><FloatEvent Time=\"-63072000\" Value=\"1\" />"
                                  "</Events></ArrangerAutomation></Volume>";
    const std::string automated = "<Pan><ArrangerAutomation><Events><FloatEvent Time=\"-63072000\" Value=\"0\" />"
                                  "<FloatEvent Time=\"4\" Value=\"0.5\" /></Events></ArrangerAutomation></Pan>";
    parts.tracks = midi_track("A", midi_clip("0", "4", ""), "<Mixer>" + parameter + automated + "</Mixer>");
    auto session = read_parts(dir, parts);
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_EQ(note_texts(*session), (std::vector<std::string>{"1 lanes of automation are not carried.",
                                                              "No audio regions are in the source."}));
}

TEST(LiveSetReader, AudioClipsWithOffsetsWarpAndFades) {
    TempDir dir;
    const std::string bytes = wav_48k();
    std::filesystem::create_directories(dir / "Samples");
    write_file(dir / "Samples" / "a.wav", bytes);

    AudioClipSpec unwarped;
    // An unwarped clip's loop start is read as seconds: 1.5 s at 48 kHz is 72,000 frames.
    unwarped.loop_start = "1.5";
    // Fade lengths are taken at the first tempo of 120, so 0.5 becomes one beat, 960,000 ticks.
    // The 100 fade-out is held to the clip length.
    unwarped.fades = R"(<FadeInLength Value="0.5" /><FadeOutLength Value="100" />)";
    AudioClipSpec warped;
    warped.start = "8";
    warped.end = "12";
    warped.warped = "true";
    warped.loop_start = "2";
    // These markers put beat 2 at 1 second, so a loop start of 2 beats maps to 48,000 frames.
    warped.warp_markers = R"(<WarpMarker SecTime="0" BeatTime="0" /><WarpMarker SecTime="1" BeatTime="2" />)";
    AudioClipSpec single_marker = warped;
    single_marker.warp_markers = R"(<WarpMarker SecTime="0" BeatTime="0" />)";
    // With a single marker the offset is taken at the set tempo instead, as the check on third
    // shows. These extras mark the clip as pitch-shifted, muted and at half gain.
    single_marker.extra = R"(<PitchCoarse Value="3" /><Disabled Value="true" /><SampleVolume Value="0.5" />)";

    SetParts parts;
    parts.tracks = audio_track(audio_clip(unwarped) + audio_clip(warped) + audio_clip(single_marker));
    auto session = read_parts(dir, parts);
    ASSERT_TRUE(session) << session.error().message;
    ASSERT_EQ(session->audio_clips.size(), 3u);
    const core::AudioFileRef file{dir / "Samples/a.wav", core::sha256_hex(bytes), 96'000, 48'000, 2};
    const core::AudioClip& first = session->audio_clips[0];
    EXPECT_EQ(first.file, file);
    EXPECT_EQ(first.file_offset, 72'000u);
    // The length is the clip's 4 beats in ticks: 4 × 960,000.
    EXPECT_EQ(first.length, 3'840'000u);
    EXPECT_EQ(first.fade_in, 960'000u);
    EXPECT_EQ(first.fade_out, 3'840'000u);  // held to the clip's length
    EXPECT_EQ(session->audio_clips[1].file_offset, 48'000u);
    // A start of 8 beats gives a position of 8 × 960,000 = 7,680,000.
    EXPECT_EQ(session->audio_clips[1].position, 7'680'000u);
    const core::AudioClip& third = session->audio_clips[2];
    EXPECT_EQ(third.file_offset, 48'000u);  // 2 beats at 0.5 seconds a beat
    EXPECT_TRUE(third.muted);
    EXPECT_EQ(third.gain, 0.5);
    EXPECT_EQ(note_texts(*session),
              (std::vector<std::string>{
                  "1 audio clip is shifted in pitch that is not carried.",
                  "1 audio clips are stretched by Live to follow the tempo. They keep their place and length and play "
                  "at their original speed.",
                  "1 audio clip has fades. Their lengths are carried at the set's first tempo; their curve shape is not.",
              }));
}

TEST(LiveSetReader, FilesAreCheckedAgainstTheClipRateAndUnreadableOnesCounted) {
    TempDir dir;
    write_file(dir / "a.wav", wav_48k());
    // The file holds only AIFF header text, so it cannot be read.
    write_file(dir / "b.aif", "FORM0000AIFF");
    AudioClipSpec wrong_rate;
    wrong_rate.file_ref = R"(<RelativePath Value="a.wav" />)";
    // The clip claims 44.1 kHz but the file is 48 kHz, so this clip is left out.
    wrong_rate.rate = "44100";
    AudioClipSpec right_rate = wrong_rate;
    right_rate.rate = "48000";
    AudioClipSpec no_rate = wrong_rate;
    no_rate.rate = "";  // once the file is known, any clip may use it
    AudioClipSpec aiff;
    aiff.file_ref = R"(<RelativePath Value="b.aif" />)";
    AudioClipSpec missing;
    // Neither path exists, so this clip is left out. The next clip's relative path also fails, but
    // its absolute Path points at a.wav and is used.
    missing.file_ref = R"(<RelativePath Value="nowhere.wav" /><Path Value="/nowhere/either.wav" />)";
    AudioClipSpec absolute;
    absolute.file_ref = R"(<RelativePath Value="nowhere.wav" /><Path Value=")" + (dir / "a.wav").string() + "\" />";

    SetParts parts;
    parts.tracks = audio_track(audio_clip(wrong_rate) + audio_clip(right_rate) + audio_clip(no_rate) +
                               audio_clip(aiff) + audio_clip(missing) + audio_clip(absolute));
    auto session = read_parts(dir, parts);
    ASSERT_TRUE(session) << session.error().message;
    // Kept: the right-rate, no-rate and absolute-path clips. Left out: the wrong-rate, AIFF and
    // missing clips. Because the source has audio clips, the no-audio note does not appear.
    EXPECT_EQ(session->audio_clips.size(), 3u);
    EXPECT_TRUE(has_note(*session, "3 audio clips were left out because their files could not be found or read."));
    EXPECT_FALSE(has_note(*session, "No audio regions are in the source."));
}

TEST(LiveSetReader, AllClipsUnreadableGivesNoNoAudioNote) {
    TempDir dir;
    SetParts parts;
    // The default spec points at Samples/a.wav, which is not written in this test.
    parts.tracks = audio_track(audio_clip(AudioClipSpec{}));
    auto session = read_parts(dir, parts);
    ASSERT_TRUE(session);
    // The only note counts the unreadable clip. The source does hold audio clips, so no-audio is
    // not reported.
    EXPECT_EQ(note_texts(*session),
              (std::vector<std::string>{"1 audio clips were left out because their files could not be found or read."}));
}

TEST(LiveSetReader, Live9And10SamplePathsAreFolderStepsAndAName) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Project" / "Sets");
    std::filesystem::create_directories(dir / "Samples" / "Recorded");
    write_file(dir / "Samples" / "Recorded" / "take.wav", wav_48k());
    AudioClipSpec stepped;
    // Each empty Dir steps one folder up from the set's folder, Project/Sets, to the temporary
    // root. Samples and Recorded then lead down to the file given by Name.
    stepped.file_ref = R"(<HasRelativePath Value="true" /><RelativePath><RelativePathElement Dir="" />)"
                       R"(<RelativePathElement Dir="" /><RelativePathElement Dir="Samples" />)"
                       R"(<RelativePathElement Dir="Recorded" /></RelativePath><Name Value="take.wav" />)";
    SetParts parts;
    parts.tracks = audio_track(audio_clip(stepped));
    porterly::testing::write_file(dir / "Project" / "Sets" / "set.als", *gzip_member(testing::set_xml(parts)));
    auto session = read_live_set(dir / "Project" / "Sets" / "set.als");
    ASSERT_TRUE(session) << session.error().message;
    ASSERT_EQ(session->audio_clips.size(), 1u);
    // Both sides go through weakly_canonical so that differently spelled paths to the same file
    // compare equal.
    EXPECT_EQ(std::filesystem::weakly_canonical(session->audio_clips[0].file->path),
              std::filesystem::weakly_canonical(dir / "Samples" / "Recorded" / "take.wav"));
}

}  // namespace
}  // namespace porterly::live
