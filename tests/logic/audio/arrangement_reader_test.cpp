/*
 * Tests `read_logic_audio_arrangement`, which reads raw project data with a tempo and a sample
 * rate. It returns the placed audio clips, the files they use, and the event types it leaves
 * alone. It refuses arrangements, timing anchors, files or references it cannot place. Alongside,
 * it checks `require_whole_tempo`, the review step that ties saved bytes to an earlier intake,
 * track-channel lookup, and media folder names. The project builder adds records to the
 * arrangement sequence in the order of the calls, so that order decides how anchors are judged.
 */
#include <gtest/gtest.h>

#include "core/bytes/sha256.h"
#include "logic/audio/native_audio.h"
#include "logic/intake/logic_intake.h"
#include "logic/project_builder.h"
#include "support/temp_dir.h"

namespace porterly::logic {
namespace {

using testing::AudioFileSpec;
using testing::LogicProjectBuilder;

// One quarter in wide units; the tests add it to event positions.
constexpr std::uint64_t quarter = wide_units_per_quarter;

// Two tracks; file group 1 ("Kick.wav") with region index 5 of one second on track 2.
LogicProjectBuilder audio_project(AudioFileSpec file = {}) {
    // Region key (1, 5) starts 100 samples into the file and plays 48,000 samples; no event places
    // it yet.
    LogicProjectBuilder project;
    project.add_track({.name = "Synth"});
    project.add_track({.name = "Drums", .instrument = false});
    project.add_chunk("AuFl", testing::audio_file_body(file), {.number = 1});
    project.add_chunk("AuRg", testing::audio_region_body("Kick 1", 100, 48'000, 9), {.number = 1, .id = 5});
    return project;
}

// Passes the track count plus one as the expected row count, which picks the track list's
// arrangement when two sequences look alike.
core::Result<NativeAudio> read(const LogicProjectBuilder& project, bool flex = false, std::uint16_t tempo = 120) {
    ByteBuffer bytes = project.project_data();
    return read_logic_audio_arrangement(bytes, tempo, 48'000, {}, project.tracks().size() + 1, flex);
}

// Folds success and failure into one string so each case compares with a single `EXPECT_EQ`.
std::string refusal(const LogicProjectBuilder& project, bool flex = false) {
    auto audio = read(project, flex);
    return audio ? std::string("accepted") : audio.error().message;
}

TEST(ArrangementReaderTest, PlacesRegionsInSampleFrames) {
    LogicProjectBuilder project = audio_project();
    project.add_region(1, "Riff", 0, 960);
    // The event starts one quarter in, on track 2, uses region key (1, 5), and is muted.
    project.add_arrangement_record(testing::audio_event_record(quarter, 2, 1, 5, true));
    ByteBuffer bytes = project.project_data();
    // Without an expected row count, this project has only one sequence to choose.
    auto audio = read_logic_audio_arrangement(bytes, 120, 48'000, {}, std::nullopt, false);
    ASSERT_TRUE(audio) << audio.error().message;
    EXPECT_EQ(audio->sample_rate, 48'000U);
    EXPECT_EQ(audio->tempo, 120);
    EXPECT_EQ(audio->project_sha256, core::sha256_hex(as_text(bytes)));
    EXPECT_EQ(audio->midi_regions, 1U);
    EXPECT_EQ(audio->untouched_event_types, (std::vector<std::uint8_t>{0x20, 0x24}));
    ASSERT_EQ(audio->clips.size(), 1U);
    const Placement& clip = audio->clips[0];
    auto chunks = parse_project_data(bytes).value();
    const ProjectDataChunk* arrangement = nullptr;
    for (const ProjectDataChunk& chunk : chunks)
        if (chunk.has_tag("EvSq") && chunk.id == project.arrangement_id) arrangement = &chunk;
    ASSERT_NE(arrangement, nullptr);
    // The identity joins the arrangement body offset, the file group, the region index and the
    // region's trailing value 9.
    EXPECT_EQ(clip.identity, std::to_string(arrangement->body_offset) + ":1:5:9");
    // The "Riff" region record fills the first 80 bytes of the arrangement, so the audio event
    // starts at byte 80.
    EXPECT_EQ(clip.event_offset, arrangement->body_offset + 80);
    EXPECT_EQ(clip.track, 2U);
    EXPECT_EQ(clip.name, "Kick 1");
    EXPECT_EQ(clip.media, "Kick.wav");
    EXPECT_EQ(clip.source_offset, 100U);
    EXPECT_EQ(clip.duration, 48'000U);
    // One quarter at 120 beats a minute is half a second, 24,000 frames at 48 kHz.
    EXPECT_EQ(clip.position, 24'000U);
    EXPECT_EQ(clip.native_position, 0x87000000 + quarter);
    EXPECT_TRUE(clip.muted);
    EXPECT_EQ(audio->files, (std::vector<NativeFile>{{"Kick.wav", "Audio Files", 0, 0, 48'000, 1, 24}}));
}

TEST(ArrangementReaderTest, RefusesUnusableArguments) {
    // The bytes are too short to parse, so the refusals show that tempo and sample rate are
    // checked before any reading.
    const ByteBuffer garbage(3, 0);
    auto slow = read_logic_audio_arrangement(garbage, 19, 48'000, {}, std::nullopt, false);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().item, "tempo");
    // 19 and 401 lie outside the accepted tempo range; 120 is inside it.
    EXPECT_FALSE(read_logic_audio_arrangement(garbage, 401, 48'000, {}, std::nullopt, false));
    auto zero = read_logic_audio_arrangement(garbage, 120, 0, {}, std::nullopt, false);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().message, "Source sample rate must be positive");
}

TEST(ArrangementReaderTest, JudgesTimingAnchors) {
    // One second at 48 kHz and 120 bpm is two quarters: units << 16 = 1920 × 2^32.
    ByteBuffer plain = testing::timing_anchor(3, 48'000, 0, 1920);
    ByteBuffer off = testing::timing_anchor(3, 48'000, 0, 1921);

    // The anchor stands before any audio event.
    LogicProjectBuilder first = audio_project();
    first.add_arrangement_record(plain);
    first.add_arrangement_record(testing::audio_event_record(0, 2, 1, 5));
    EXPECT_EQ(refusal(first), "An audio timing extension has no preceding audio region");
    LogicProjectBuilder after_midi = audio_project();
    after_midi.add_arrangement_record(testing::audio_event_record(0, 2, 1, 5));
    // The MIDI region record goes ahead of the records added by hand, so the anchor still directly
    // follows the audio event.
    after_midi.add_region(1, "Riff", 0, 960);  // its record stands before the extra records
    after_midi.add_arrangement_record(plain);
    EXPECT_EQ(refusal(after_midi), "accepted");  // the anchor follows the audio event here
    LogicProjectBuilder midi_first = audio_project();
    midi_first.add_region(1, "Riff", 0, 960);
    midi_first.add_arrangement_record(plain);
    midi_first.add_arrangement_record(testing::audio_event_record(0, 2, 1, 5));
    EXPECT_EQ(refusal(midi_first), "An audio timing extension has no preceding audio region");

    LogicProjectBuilder one = audio_project();
    one.add_arrangement_record(testing::audio_event_record(0, 2, 1, 5));
    one.add_arrangement_record(plain);
    EXPECT_EQ(refusal(one), "accepted");

    // A second anchor after the same event is sent to review, with the region's name as the item.
    LogicProjectBuilder twice = audio_project();
    twice.add_arrangement_record(testing::audio_event_record(0, 2, 1, 5));
    twice.add_arrangement_record(plain);
    twice.add_arrangement_record(plain);
    auto stretched = read(twice);
    ASSERT_FALSE(stretched);
    EXPECT_EQ(stretched.error().operation, "review Logic audio timing");
    EXPECT_EQ(stretched.error().item, "Kick 1");

    // The 1921 anchor does not match one second of plain playback. It is refused unless flex is
    // allowed, and then the clip's identity is listed as flexed.
    LogicProjectBuilder flexed = audio_project();
    flexed.add_arrangement_record(testing::audio_event_record(0, 2, 1, 5));
    flexed.add_arrangement_record(off);
    EXPECT_NE(refusal(flexed), "accepted");
    auto listed = read(flexed, true);
    ASSERT_TRUE(listed) << listed.error().message;
    ASSERT_EQ(listed->clips.size(), 1U);
    EXPECT_EQ(listed->flexed, std::vector{listed->clips[0].identity});

    ByteBuffer bytes = flexed.project_data();
    // Listing track 2 in the fourth argument skips judging its clip, so the mismatched anchor
    // passes even without flex.
    EXPECT_TRUE(read_logic_audio_arrangement(bytes, 120, 48'000, {2}, std::nullopt, false));  // track 2 not examined
}

TEST(ArrangementReaderTest, AdmitsOnlyDecodableFilesThatArePlaced) {
    // An MP3 file is refused once an event places it; an unplaced MP3 fails only because no audio
    // event exists.
    LogicProjectBuilder mp3 = audio_project({.name = "Kick.mp3"});
    mp3.add_arrangement_record(testing::audio_event_record(0, 2, 1, 5));
    auto refused = read(mp3);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().operation, "review Logic source audio format");

    LogicProjectBuilder unused = audio_project({.name = "Kick.mp3"});
    auto ignored = read(unused);
    ASSERT_FALSE(ignored);  // no audio event: the arrangement has no candidate record
    // The extension check ignores case.
    LogicProjectBuilder upper = audio_project({.name = "KICK.WAV"});
    upper.add_arrangement_record(testing::audio_event_record(0, 2, 1, 5));
    EXPECT_EQ(refusal(upper), "accepted");

    // A name containing a separator is refused even though no event uses it.
    LogicProjectBuilder slash = audio_project({.name = "a/Kick.wav"});
    EXPECT_EQ(refusal(slash), "The saved media filename is empty or contains directory separators");
}

TEST(ArrangementReaderTest, RefusesEventsWithoutTheirDescriptors) {
    struct Case {
        ByteBuffer record;
        std::string_view message;
    };
    // The first event names region 6, which does not exist; the second uses track 0.
    for (const Case& c : {Case{testing::audio_event_record(0, 2, 1, 6), "Audio event references absent region"},
                          Case{testing::audio_event_record(0, 0, 1, 5), "Unsupported mute/track/empty region state"}}) {
        LogicProjectBuilder project = audio_project();
        project.add_arrangement_record(c.record);
        EXPECT_EQ(refusal(project), c.message);
    }
    LogicProjectBuilder no_file = audio_project();
    // Region key (2, 5) exists, but file group 2 does not.
    no_file.add_chunk("AuRg", testing::audio_region_body("Other", 0, 10, 1), {.number = 2, .id = 5});
    no_file.add_arrangement_record(testing::audio_event_record(0, 2, 2, 5));
    EXPECT_EQ(refusal(no_file), "Audio region references absent file");
    LogicProjectBuilder duplicate = audio_project();
    // A second region under key (1, 5) is refused while the chunks are read, before any event is
    // needed.
    duplicate.add_chunk("AuRg", testing::audio_region_body("Again", 0, 10, 1), {.number = 1, .id = 5});
    EXPECT_EQ(refusal(duplicate), "Duplicate region key");
}

TEST(ArrangementReaderTest, ChoosesOneArrangement) {
    // A second audio sequence with the same number of rows: nothing tells them apart.
    LogicProjectBuilder ambiguous = audio_project();
    ambiguous.add_arrangement_record(testing::audio_event_record(0, 2, 1, 5));
    ambiguous.chunks_after = [](testing::ProjectDataBuilder& doc) {
        // Sequence 9 holds one event row plus 16 padding bytes, laid out like the real
        // arrangement.
        doc.add("EvSq", testing::concat({testing::audio_event_record(0, 1, 1, 5), ByteBuffer(16)}), {.number = 9});
    };
    auto refused = read_logic_audio_arrangement(ambiguous.project_data(), 120, 48'000, {}, std::nullopt, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Expected one unambiguous supported audio arrangement");
    // The expected row count singles out the track list's arrangement.
    EXPECT_TRUE(read(ambiguous));

    // A sequence that a region record of the arrangement refers to is nested, not a rival.
    LogicProjectBuilder nested = audio_project();
    nested.add_arrangement_record(testing::audio_event_record(0, 2, 1, 5));
    // An 80-byte record of type 0x20 with 9 written at byte 32 points at sequence 9, which makes
    // that sequence part of the arrangement.
    ByteBuffer folder_record(80);
    folder_record[0] = 0x20;
    testing::put_le(folder_record, 32, 9, 4);
    nested.add_arrangement_record(folder_record);
    nested.chunks_after = [](testing::ProjectDataBuilder& doc) {
        doc.add("EvSq", testing::concat({testing::audio_event_record(0, 1, 1, 5), ByteBuffer(16)}), {.number = 9});
    };
    auto outer = read_logic_audio_arrangement(nested.project_data(), 120, 48'000, {}, std::nullopt, false);
    ASSERT_TRUE(outer) << outer.error().message;
    EXPECT_EQ(outer->clips.size(), 1U);
    EXPECT_EQ(outer->clips[0].track, 2U);
}

TEST(ArrangementReaderTest, WholeTempoAndReview) {
    // A single whole tempo passes as an integer. A fraction fails the inspection step, and a count
    // of 2 goes to review.
    EXPECT_EQ(require_whole_tempo(1, 120.0).value(), 120);
    auto decimals = require_whole_tempo(1, 92.5);
    ASSERT_FALSE(decimals);
    EXPECT_EQ(decimals.error().operation, "inspect native Logic session");
    auto changing = require_whole_tempo(2, 120.0);
    ASSERT_FALSE(changing);
    EXPECT_EQ(changing.error().operation, "review Logic tempo");
    EXPECT_FALSE(require_whole_tempo(0, 401.0));

    porterly::testing::TempDir dir;
    LogicProjectBuilder project = audio_project();
    project.add_arrangement_record(testing::audio_event_record(0, 2, 1, 5));
    project.write(dir / "song.logicx");
    // The intake comes from the written bundle; later calls compare the given bytes against what
    // it read.
    LogicIntake intake = read_logic_intake_any_rate(dir / "song.logicx").value();
    ByteBuffer bytes = project.project_data();
    EXPECT_TRUE(review_logic_audio_timing(bytes, intake).value().empty());
    auto reviewed = read_reviewed_logic_audio(bytes, intake, false);
    ASSERT_TRUE(reviewed) << reviewed.error().message;
    EXPECT_EQ(reviewed->clips.size(), 1U);
    // Flipping one bit of the saved data makes the review refuse the bytes as a different
    // revision.
    bytes.back() ^= 1;
    auto changed = review_logic_audio_timing(bytes, intake);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().item, "audio timing review");

    // A track whose channel offset matches nothing in the saved chunks cannot be found again.
    LogicTrack gone;
    gone.name = "Gone";
    gone.channel_offset = 1;
    auto chunks = parse_project_data(project.project_data()).value();
    auto missing = find_track_channel(chunks, gone);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "The reviewed channel no longer exists in this saved revision");
}

TEST(ArrangementReaderTest, MediaLocationNames) {
    // The name ends at the first zero byte of the field.
    ByteBuffer field(8, 0);
    testing::put_bytes(field, 0, "Audio");
    EXPECT_EQ(read_media_location_name(field, "k.wav").value(), "Audio");
    // Four bytes with no zero have no end, so no name is read.
    EXPECT_EQ(read_media_location_name(ByteBuffer(4, 'a'), "k.wav").error().message,
              "The saved directory field has no terminator");
    ByteBuffer bad{0xFF, 0};
    EXPECT_EQ(read_media_location_name(bad, "k.wav").error().message, "A folder name in the saved project cannot be read");
}

}  // namespace
}  // namespace porterly::logic
