// Sets written in full mode (audio, timing, mixers, lanes, plug-ins), checked in the written XML
// and read back through the Live reader itself.

#include <gtest/gtest.h>

#include <string>

#include "support/audio_fixtures.h"
#include "core/bytes/sha256.h"
#include "live/container/live_template.h"
#include "live/container/tree_access.h"
#include "live/reading/set_reader.h"
#include "live/templates/template_tree.h"
#include "live/timing/timing_reader.h"
#include "live/writing/set_builder.h"
#include "support/temp_dir.h"

namespace porterly::live {
namespace {

namespace fs = std::filesystem;

// A MIDI track and an audio track at 960 ticks a beat, one clip of a 48 kHz stereo file.
struct FullSet {
    porterly::testing::TempDir dir;
    // Four times 96,000 bytes is 96,000 frames of two 2-byte samples, the frame count the clip's
    // file names below: two seconds at 48 kHz.
    std::string wav = porterly::testing::audio::wav(1, 2, 48'000, 16, std::string(4 * 96'000, '\x22'));
    core::SessionModel session;
    core::TimingSet timing;
    // One mixer state per track, Keys then Drums; the read-back test expects these values exactly.
    std::vector<core::MixState> mix = {{0.5, -0.25, false, true, false}, {1.0, 0.5, true, false, false}};
    std::vector<core::AutomationLane> lanes;
    PlacedMedia media;
    // Audio track and clip prototypes that build hands to the audio context.
    AudioPrototypes prototypes = *load_audio_prototypes();

    FullSet() {
        session.tempo = 120;
        session.ticks_per_quarter = 960;
        // In each note the first two values, position and length in ticks, are the ones scaled on
        // read-back; Keys' notes start at beats 0 and 2, and Drums holds only the clip.
        session.tracks = {{"Keys", {{0, 480, 1, 60, 100}, {1920, 960, 1, 67, 90}}}, {"Drums", {}}};
        core::AudioClip clip;
        // The hash of the WAV bytes lets the read-back clip be matched to the same data.
        clip.file = {dir / "source/loop.wav", core::sha256_hex(wav), 96'000, 48'000, 2};
        clip.track = 1;
        // At 960 ticks a beat the clip starts at beat 2 and lasts 2 beats, one second at 120 bpm,
        // and its 24,000-frame offset is half a second into the file.
        clip.position = 1920;
        clip.length = 1920;
        clip.file_offset = 24'000;
        clip.gain = 0.5;
        clip.fade_in = 480;
        clip.fade_out = 240;
        session.audio_clips = {clip};
        timing.markers = {{"Verse", 3840}, {"Chorus", 7680}};
        timing.time_signatures = {{0, 3, 4}, {3840, 6, 8}};
        // The gathered-media map sends the source path to a path under the saved set and records
        // that file's size for the written reference.
        media.relative_paths[clip.file->path] = "Samples/Imported/0000-loop.wav";
        media.sizes["Samples/Imported/0000-loop.wav"] = wav.size();
    }

    // Each call builds afresh, so a test may change session, timing, mix, lanes or media first.
    core::Result<BuiltSet> build() {
        AudioContext audio{prototypes.track, prototypes.clip, session.audio_clips, &media};
        SetExtras extras{&timing, mix, lanes, {}};
        return build_live_set_xml(session, &audio, extras);
    }

    // The set saved beside its media, as the destination writer lays it out.
    fs::path save(const BuiltSet& built) {
        // The media goes at the relative path the set names, so the reader finds it beside the
        // set.
        porterly::testing::write_file(dir / "out/Samples/Imported/0000-loop.wav", wav);
        porterly::testing::write_file(dir / "out/session.als", built.bytes);
        return dir / "out/session.als";
    }
};

Element set_of(const LiveDocument& document) { return *find_live_element(document.root(), "LiveSet"); }

TEST(LiveSetBuilderFull, AWrittenSetReadsBackThroughTheLiveReader) {
    FullSet fixture;
    auto built = fixture.build();
    ASSERT_TRUE(built) << built.error().operation << " / " << built.error().item << ": " << built.error().message;
    const fs::path path = fixture.save(*built);

    auto session = read_live_set(path);
    ASSERT_TRUE(session) << session.error().message;
    ASSERT_EQ(session->tracks.size(), 2u);
    EXPECT_EQ(session->tracks[0].name, "Keys");
    EXPECT_EQ(session->tracks[1].name, "Drums");
    EXPECT_EQ(session->tempo, 120);
    // Read-back positions and lengths are 1000 times the written ticks, while the other three note
    // values come back unchanged.
    EXPECT_EQ(session->tracks[0].notes,
              (std::vector<core::NoteItem>{{0, 480'000, 1, 60, 100}, {1'920'000, 960'000, 1, 67, 90}}));
    ASSERT_EQ(session->audio_clips.size(), 1u);
    const core::AudioClip& clip = session->audio_clips[0];
    EXPECT_EQ(clip.file->path, fixture.dir / "out/Samples/Imported/0000-loop.wav");
    EXPECT_EQ(clip.file->sha256, core::sha256_hex(fixture.wav));
    EXPECT_EQ(clip.track, 1u);
    EXPECT_EQ(clip.position, 1'920'000u);
    EXPECT_EQ(clip.length, 1'920'000u);
    // The file offset counts frames, so unlike the tick-based values it is not scaled.
    EXPECT_EQ(clip.file_offset, 24'000u);
    EXPECT_EQ(clip.gain, 0.5);
    EXPECT_EQ(clip.fade_in, 480'000u);
    EXPECT_EQ(clip.fade_out, 240'000u);

    auto timing = read_live_timing(path);
    ASSERT_TRUE(timing) << timing.error().message;
    EXPECT_EQ(timing->markers, (std::vector<core::Marker>{{"Verse", 3'840'000}, {"Chorus", 7'680'000}}));
    EXPECT_EQ(timing->time_signatures, (std::vector<core::MeterPoint>{{0, 3, 4}, {3'840'000, 6, 8}}));
    EXPECT_EQ(timing->mix_states, fixture.mix);
    // A single tempo with no changes gives no tempo points on reading.
    EXPECT_TRUE(timing->tempo_points.empty());
    // One gzip member with no name, time 0 and operating system 255.
    EXPECT_EQ(built->bytes.substr(0, 10), std::string("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10));
}

TEST(LiveSetBuilderFull, TempoChangesReadBackAsTheSameSteps) {
    FullSet fixture;
    fixture.session.tempo = 100;
    // Steps at beats 0, 2 and 4 must read back as the same steps, with no gradual change counted,
    // even though they are written as short ramps.
    fixture.timing.tempo_points = {{0, 100}, {1920, 140}, {3840, 90}};
    auto built = fixture.build();
    ASSERT_TRUE(built) << built.error().message;
    auto timing = read_live_timing(fixture.save(*built));
    ASSERT_TRUE(timing) << timing.error().message;
    EXPECT_EQ(timing->tempo_points,
              (std::vector<core::TempoPoint>{{0, 100}, {1'920'000, 140}, {3'840'000, 90}}));
    EXPECT_EQ(timing->gradual_tempo_changes, 0u);
}

TEST(LiveSetBuilderFull, TempoChangesBecomeShortRampsInOrder) {
    FullSet fixture;
    fixture.session.tempo = 100;
    fixture.timing.tempo_points = {{0, 100}, {1920, 140}};
    auto built = fixture.build();
    ASSERT_TRUE(built) << built.error().message;
    auto document = unpack_live_template(built->bytes);
    ASSERT_TRUE(document);
    Element main = *find_live_element(set_of(*document), "MainTrack");
    EXPECT_EQ(live_value_text(main, "DeviceChain/Mixer/Tempo/Manual"), "100");
    EXPECT_EQ(live_value_text(main, "DeviceChain/Mixer/TimeSignature/Manual"), "200");
    std::vector<std::pair<std::string, std::string>> events;
    // The main track's first envelope holds the tempo automation, listed as time in beats and
    // value.
    for (Element event : child_elements(*find_live_element(main, "AutomationEnvelopes/Envelopes/AutomationEnvelope/Automation/Events")))
        events.emplace_back(event.attribute("Time").value(), event.attribute("Value").value());
    EXPECT_EQ(events, (std::vector<std::pair<std::string, std::string>>{
                          {"-63072000", "100"}, {"1.999999", "100"}, {"2", "140"}}));
    EXPECT_EQ(built->notes.at(0).plain,
              "1 tempo changes are written as very short ramps, because Live ramps between its tempo points.");

    // Points closer than the ramp keep their events in time order.
    FullSet close;
    // At 10,000,000 ticks a beat the last two points are 0.0000005 beats apart, closer than the
    // ramp, yet event times must still rise strictly.
    close.session.ticks_per_quarter = 10'000'000;
    close.session.tracks[0].notes.clear();
    close.session.audio_clips.clear();
    close.timing = {};
    close.timing.tempo_points = {{0, 120}, {10'000'000, 130}, {10'000'005, 140}};
    auto close_built = close.build();
    ASSERT_TRUE(close_built) << close_built.error().message;
    auto close_set = unpack_live_template(close_built->bytes);
    double last = -1e12;
    for (Element event : child_elements(*find_live_element(
             set_of(*close_set), "MainTrack/AutomationEnvelopes/Envelopes/AutomationEnvelope/Automation/Events"))) {
        double time = std::stod(event.attribute("Time").value());
        EXPECT_GT(time, last);
        last = time;
    }
}

TEST(LiveSetBuilderFull, MetersWithoutALiveCodeAreRefused) {
    // Neither a zero denominator nor a denominator of 3 has a Live code; each build fails on the
    // time signature item.
    for (std::uint32_t denominator : {0u, 3u}) {
        FullSet fixture;
        fixture.timing.time_signatures = {{0, 4, denominator}};
        auto built = fixture.build();
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error().item, "time signature");
    }
}

TEST(LiveSetBuilderFull, ClipAndMixerValuesAreHeldWithNotes) {
    FullSet fixture;
    // A gain of 20, a 5000-tick fade in longer than the 1920-tick clip, volume 3 on Keys and a
    // switched-off Drums each go beyond what the set can hold.
    fixture.session.audio_clips[0].gain = 20;
    fixture.session.audio_clips[0].fade_in = 5000;
    fixture.mix[0].volume = 3;
    fixture.mix[1].switched_off = true;
    auto built = fixture.build();
    ASSERT_TRUE(built) << built.error().message;
    auto document = unpack_live_template(built->bytes);
    Element tracks = *find_live_element(set_of(*document), "Tracks");
    Element clip = *find_live_element(child_elements(tracks)[1], "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events/AudioClip");
    // The gain of 20 is held at 15.848931924611135, which is 10 to the power 1.2.
    EXPECT_EQ(live_value_text(clip, "SampleVolume"), "15.848931924611135");
    EXPECT_EQ(live_value_text(clip, "Fades/FadeInLength"), "1");  // the whole clip: 2 beats at 120
    EXPECT_EQ(live_value_text(clip, "SampleRef/FileRef/RelativePath"), "Samples/Imported/0000-loop.wav");
    EXPECT_EQ(live_value_text(clip, "SampleRef/FileRef/OriginalFileSize"), std::to_string(fixture.wav.size()));
    // Volume 3 is held at 1.9952623149688795, 10 to the power 0.3, the 6 dB ceiling named by the
    // lane error below.
    EXPECT_EQ(live_value_text(child_elements(tracks)[0], "DeviceChain/Mixer/Volume/Manual"), "1.9952623149688795");
    // A switched-off track is written with its Speaker off, that is, muted.
    EXPECT_EQ(live_value_text(child_elements(tracks)[1], "DeviceChain/Mixer/Speaker/Manual"), "false");
    std::vector<std::string> texts;
    for (const core::Entry& note : built->notes) texts.push_back(note.plain);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "1 tracks are louder than Live's fader allows, so they were set to its loudest.",
                         "1 switched-off tracks are written muted, because Live has no switched-off state in this file.",
                     }));

    // With no gathered path for the clip's file the build is refused, and the error names the
    // clip's track, Drums.
    FullSet ungathered;
    ungathered.media.relative_paths.clear();
    auto refused = ungathered.build();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().operation, "write Live Set");
    EXPECT_EQ(refused.error().item, "Drums");
    EXPECT_EQ(refused.error().message, "An audio region names a file that was not gathered");
}

// Builds a lane from its target, its points and a track index, where 0 is Keys.
core::AutomationLane lane(core::AutomationTarget target, std::vector<core::AutomationPoint> points, std::uint64_t track = 0) {
    return core::AutomationLane{std::move(points), std::move(target), track};
}

TEST(LiveSetBuilderFull, VolumePanAndMuteLanes) {
    FullSet fixture;
    // Points fall at beats 0, 1 and 2; the final volume of 0 lies below Live's range, the mute
    // lane goes on Drums, and the send lane is one more lane for the build to carry.
    fixture.lanes = {lane(core::VolumeTarget{}, {{{0, 0}, 1.0, false}, {{960, 0}, 1.995, false}, {{1920, 0}, 0.0, true}}),
                     lane(core::MuteTarget{}, {{{0, 0}, 0.0, false}, {{960, 0}, 1.0, false}}, 1),
                     lane(core::SendLevelTarget{1}, {{{0, 0}, 0.5, false}})};
    auto built = fixture.build();
    ASSERT_TRUE(built) << built.error().message;
    auto document = unpack_live_template(built->bytes);
    auto tracks = child_elements(*find_live_element(set_of(*document), "Tracks"));
    // Reads only a track's first envelope, as element name, time in beats and value.
    auto events_of = [](Element track) {
        std::vector<std::string> texts;
        Element envelope = *find_live_element(track, "AutomationEnvelopes/Envelopes/AutomationEnvelope");
        for (Element event : child_elements(*find_live_element(envelope, "Automation/Events")))
            texts.push_back(std::string(event.name()) + " " + event.attribute("Time").value() + " " + event.attribute("Value").value());
        return texts;
    };
    EXPECT_EQ(events_of(tracks[0]), (std::vector<std::string>{
                                        "FloatEvent -63072000 1", "FloatEvent 0.999999 1", "FloatEvent 1 1.995",
                                        "FloatEvent 1.999999 1.995", "FloatEvent 2 0.0003162277571"}));
    // A mute value of 1 is written as false, and this on-off lane changes in a single event at
    // beat 1 with no ramp.
    EXPECT_EQ(events_of(tracks[1]), (std::vector<std::string>{"BoolEvent -63072000 true", "BoolEvent 1 false"}));
    EXPECT_EQ(built->notes.back().plain,
              "1 automation values were quieter than Live's fader can hold, so they were raised to its quietest.");

    FullSet loud;
    loud.lanes = {lane(core::VolumeTarget{}, {{{0, 0}, 2.0, false}})};
    // Unlike the mixer volume above, a lane value of 2.0, above the ceiling of about 1.995, is
    // refused rather than capped.
    EXPECT_EQ(loud.build().error().message, "A volume move goes higher than Live can hold (6 dB above unity)");
    FullSet missing;
    missing.lanes = {lane(core::PanTarget{}, {{{0, 0}, 0.5, false}}, 5)};
    // Track 5 is past the two tracks, so the lane is refused.
    EXPECT_EQ(missing.build().error().message, "A lane belongs to a track the session does not have");
}

}  // namespace
}  // namespace porterly::live
