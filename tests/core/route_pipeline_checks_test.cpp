/*
 * Tests the checks a route runs before it writes anything: edition limits, track counting and
 * session splitting, timing and mix ranges, and working-copy naming and tick rescaling. It also
 * covers output size estimates and free space, cloud placeholders in the source, and the
 * unchanged-project advice prefix. Most checks return the accepted value or a Problem whose item,
 * message and advice are pinned word for word.
 */
#include "core/pipeline/route_pipeline_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/pipeline/route_pipeline_working.h"
#include "support/fake_adapters.h"

namespace porterly::core {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Finds the registry row whose format and edition both match, or returns nullptr if there is none.
const Edition* row_of(const AdapterRegistry& registry, std::string_view format, std::string_view edition) {
    for (const Edition& row : registry.editions)
        if (row.format == format && row.edition == edition) return &row;
    return nullptr;
}

// The unknown edition takes the smallest stated limits: 8 tracks in all, with no separate audio
// limit. A named edition without a row, such as enterprise, is refused with "format edition" as
// its item. A format with no unknown row of its own is refused too.
TEST(EditionLimits, UnknownTakesTheSmallestStatedLimitsAndOthersMustBeListed) {
    const AdapterRegistry registry = new_adapter_registry(embedded_editions_document());
    Edition unknown = edition_limits(registry, "live", "unknown").value();
    EXPECT_EQ(unknown.total_tracks, 8u);
    EXPECT_EQ(unknown.audio_tracks, std::nullopt);
    EXPECT_EQ(edition_display_name(unknown), "Live Unknown");

    auto enterprise = edition_limits(registry, "live", "enterprise");
    ASSERT_FALSE(enterprise);
    EXPECT_EQ(enterprise.error().item, "live enterprise");
    EXPECT_FALSE(edition_limits(registry, "cubase", "unknown"));  // no row of its own
    EXPECT_EQ(edition_limits(registry, "pro_tools", "intro").value().audio_tracks, 8u);
}

// Track 0 holds a note and clip 0, track 1 holds clip 1, and track 2 holds nothing. The flag
// changes only the first count, 4 against 3. The empty track alone is counted in the third figure,
// as {1, 0, 1} shows. first_exceeded_limit checks the second figure against the audio limit before
// the third against the MIDI limit, so {16, 9, 9} reports audio.
TEST(EditionLimits, CountsTracksAndGroupsThemGreedily) {
    std::vector<SessionTrack> tracks = {{"mixed", {{0, 1, 1, 60, 90}}}, {"audio", {}}, {"empty", {}}};
    std::vector<AudioClip> clips(2);
    clips[0].track = 0;
    clips[1].track = 1;
    const std::vector<std::uint64_t> all = {0, 1, 2};
    EXPECT_EQ(count_edition_tracks(tracks, clips, all, true), (EditionCounts{4, 2, 2}));
    EXPECT_EQ(count_edition_tracks(tracks, clips, all, false), (EditionCounts{3, 2, 2}));
    const std::vector<std::uint64_t> empty_only = {2};
    EXPECT_EQ(count_edition_tracks(tracks, clips, empty_only, true), (EditionCounts{1, 0, 1}));

    const AdapterRegistry registry = new_adapter_registry(embedded_editions_document());
    const Edition intro = *row_of(registry, "pro_tools", "intro");
    EXPECT_EQ(first_exceeded_limit(intro, {16, 8, 8}), ExceededLimit::none);
    EXPECT_EQ(first_exceeded_limit(intro, {16, 9, 9}), ExceededLimit::audio);
    EXPECT_EQ(first_exceeded_limit(intro, {16, 8, 9}), ExceededLimit::midi);

    // 10 audio tracks and 3 MIDI tracks: two sessions fit the 8 and 8 of Pro Tools Intro.
    std::vector<SessionTrack> many(13);
    std::vector<AudioClip> audio(10);
    for (std::uint64_t i = 0; i < 10; ++i) audio[i].track = i;
    // Tracks 0 to 9 carry audio and tracks 10 to 12 carry none, so that is 10 audio and 3 MIDI
    // tracks. Grouping them greedily into sessions of at most 8 and 8 needs two, and that count
    // appears in the advice. For the unknown edition, 9 tracks against a total of 8 also need 2
    // sessions, while 8 tracks fit.
    auto refused = check_edition_track_counts(intro, many, audio, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().item, "Pro Tools Intro");
    EXPECT_EQ(refused.error().message,
              "Pro Tools Intro holds 8 audio tracks and 8 MIDI tracks and this session has more. Nothing was written");
    EXPECT_EQ(refused.error().advice,
              "Keep the first tracks, split it into 2 sessions that each fit, or convert for a larger edition. The rest "
              "are listed in the report");

    const Edition unknown = edition_limits(registry, "live", "unknown").value();
    auto nine = check_edition_track_counts(unknown, std::vector<SessionTrack>(9), {}, true);
    ASSERT_FALSE(nine);
    EXPECT_TRUE(nine.error().advice.contains("split it into 2 sessions"));
    EXPECT_TRUE(check_edition_track_counts(unknown, std::vector<SessionTrack>(8), {}, true));
}

// Tempos of 20 and 400 pass, and values just outside them fail. Denominators 8 and 32 pass while 6
// and 64 fail, a numerator of 0 fails, and 99/32 passes. Two points or signatures at one position
// fail, as do decreasing positions. Volume must be finite and nonnegative, with -0.0 passing. A
// pan of -1 passes and 1.5 fails. Every failure names "tempo, time signature and mix".
TEST(TimingChecks, AcceptTheWritableRangeAndRefuseTheRest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(SessionModel&, TimingSet&)> change;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"tempo 400", [](SessionModel&, TimingSet& t) { t.tempo_points = {{0, 400.0}}; }, true},
        {"tempo 20", [](SessionModel&, TimingSet& t) { t.tempo_points = {{0, 20.0}}; }, true},
        {"tempo 400.0001", [](SessionModel&, TimingSet& t) { t.tempo_points = {{0, 400.0001}}; }, false},
        {"tempo 19.9999", [](SessionModel&, TimingSet& t) { t.tempo_points = {{0, 19.9999}}; }, false},
        {"NaN point", [&](SessionModel&, TimingSet& t) { t.tempo_points = {{0, nan}}; }, false},
        {"points at one place", [](SessionModel&, TimingSet& t) { t.tempo_points = {{0, 120.0}, {0, 100.0}}; }, false},
        {"points out of order", [](SessionModel&, TimingSet& t) { t.tempo_points = {{10, 120.0}, {5, 100.0}}; }, false},
        {"session tempo 0", [](SessionModel& s, TimingSet&) { s.tempo = 0.0; }, false},
        {"session tempo -1", [](SessionModel& s, TimingSet&) { s.tempo = -1.0; }, false},
        {"session tempo NaN", [&](SessionModel& s, TimingSet&) { s.tempo = nan; }, false},
        {"grid 0", [](SessionModel& s, TimingSet&) { s.ticks_per_quarter = 0; }, false},
        {"7/8", [](SessionModel&, TimingSet& t) { t.time_signatures = {{0, 7, 8}}; }, true},
        {"99/32", [](SessionModel&, TimingSet& t) { t.time_signatures = {{0, 99, 32}}; }, true},
        {"4/64", [](SessionModel&, TimingSet& t) { t.time_signatures = {{0, 4, 64}}; }, false},
        {"3/6", [](SessionModel&, TimingSet& t) { t.time_signatures = {{0, 3, 6}}; }, false},
        {"0/4", [](SessionModel&, TimingSet& t) { t.time_signatures = {{0, 0, 4}}; }, false},
        {"signatures at one place", [](SessionModel&, TimingSet& t) { t.time_signatures = {{0, 4, 4}, {0, 3, 4}}; }, false},
        {"volume -0.0", [](SessionModel&, TimingSet& t) { t.mix_states[0].volume = -0.0; }, true},
        {"volume -0.1", [](SessionModel&, TimingSet& t) { t.mix_states[0].volume = -0.1; }, false},
        {"volume infinite", [](SessionModel&, TimingSet& t) { t.mix_states[0].volume = INFINITY; }, false},
        {"pan 1.5", [](SessionModel&, TimingSet& t) { t.mix_states[0].pan = 1.5; }, false},
        {"pan -1", [](SessionModel&, TimingSet& t) { t.mix_states[0].pan = -1.0; }, true},
        {"3 mix states for 4 tracks", [](SessionModel& s, TimingSet&) { s.tracks.resize(4); }, false},
    };
    // Each case starts from the same three tracks with three mix states and applies exactly one
    // change to that setup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionModel session;
        session.tracks.resize(3);
        TimingSet timing;
        timing.mix_states.resize(3);
        c.change(session, timing);
        auto checked = check_timing_and_mix(session, timing);
        EXPECT_EQ(checked.has_value(), c.passes);
        if (!checked) {
            EXPECT_EQ(checked.error().item, "tempo, time signature and mix");
        }
    }
}

// Blank names, including one made of a space and a no-break space, become "Track N" by position,
// and the return value counts the renamed tracks. Duplicates take the next free number: "A 2" is
// already taken, so the second "A" becomes "A 3" and the fourth becomes "A 4", two renames in all.
TEST(WorkingCopy, NamesTracksAsTheDestinationNeeds) {
    std::vector<SessionTrack> tracks = {{"", {}}, {" \u00a0", {}}, {"Bass", {}}};
    EXPECT_EQ(give_track_names(tracks), 2u);
    EXPECT_EQ(tracks[0].name, "Track 1");
    EXPECT_EQ(tracks[1].name, "Track 2");
    EXPECT_EQ(tracks[2].name, "Bass");

    std::vector<SessionTrack> same = {{"A", {}}, {"A", {}}, {"A 2", {}}, {"A", {}}};
    EXPECT_EQ(give_distinct_track_names(same), 2u);
    EXPECT_EQ(same[1].name, "A 3");
    EXPECT_EQ(same[2].name, "A 2");
    EXPECT_EQ(same[3].name, "A 4");
}

// Ticks are scaled by the ratio of new to old resolution. From 960 to 960000 that ratio is ×1000,
// so the note at 480 starts at 480000; going back to 960 divides by 1000. Both steps are exact, so
// the tally stays empty. From 960 to 240 every value is divided by 4. The note's start 1 and
// length 1 are inexact (2 notes), as are the clip's position 2 and length 1 (2 clip edges). The
// fade of 10 becomes 2.5 (1 fade).
TEST(WorkingCopy, RescalesEveryTickValueAndCountsInexactOnes) {
    WorkingCopy copy;
    copy.session.ticks_per_quarter = 960;
    copy.session.tracks = {{"t", {{480, 960, 1, 60, 90}}}};
    AudioClip clip;
    clip.position = 960;
    clip.length = 480;
    clip.fade_in = 10;
    copy.session.audio_clips = {clip};
    rescale_working_copy(copy, 960'000);
    EXPECT_EQ(copy.session.tracks[0].notes[0].start, 480'000u);
    EXPECT_EQ(copy.grid.tally, RescaleTally{});

    copy.grid = {};
    rescale_working_copy(copy, 960);
    EXPECT_EQ(copy.session.tracks[0].notes[0].length, 960u);
    EXPECT_EQ(copy.grid.tally, RescaleTally{});

    // A clip that shrinks to nothing keeps length 0; a note keeps at least 1.
    copy.session.ticks_per_quarter = 960;
    copy.session.tracks[0].notes = {{1, 1, 1, 60, 90}};
    copy.session.audio_clips[0].position = 2;
    copy.session.audio_clips[0].length = 1;
    rescale_working_copy(copy, 240);
    EXPECT_EQ(copy.session.tracks[0].notes[0].length, 1u);
    EXPECT_EQ(copy.session.audio_clips[0].length, 0u);
    EXPECT_EQ(copy.grid.tally.notes, 2u);
    EXPECT_EQ(copy.grid.tally.clip_edges, 2u);
    EXPECT_EQ(copy.grid.tally.fades, 1u);
}

// The base is 2097152 plus 2 * 128, matching the session's two notes. Each estimate then adds the
// audio in the way the writer says it grows. A tenth is added as margin, then a further 8388608.
TEST(SizeEstimate, AddsBaseMediaAndMargin) {
    SessionModel session;
    session.tracks = {{"t", {{0, 1, 1, 60, 90}, {1, 1, 1, 61, 90}}}};
    const std::uint64_t base = 2'097'152 + 2 * 128;
    // The writer is asked how its output grows with the audio; the core never looks at its id.
    testing::FakeDestination writer;
    writer.grows_by = OutputAudio::none;
    EXPECT_EQ(estimate_output_size({}, session, {}, writer), (base + 18'874'368) * 11 / 10 + 8'388'608);

    TempDir dir;
    write_file(dir / "a.wav", std::string(1000, 'a'));
    std::vector<AudioClip> clips(3);
    clips[0].file.edit().path = dir / "a.wav";
    clips[1].file.edit().path = dir / "a.wav";
    clips[2].file = AudioFileRef{dir / "missing.wav", "", 10, 0, 2};
    // The expected total adds a.wav's 1000 bytes only once, although two clips name it, plus 80
    // for the file that is not on disk.
    const std::uint64_t media = base + 1000 + 80;
    writer.grows_by = OutputAudio::copied_files;
    EXPECT_EQ(estimate_output_size(clips, session, {}, writer), media + media / 10 + 8'388'608);

    // Pro Tools: 2 seconds at 120 beats a minute and 48 kHz, 8 bytes a frame.
    std::vector<AudioClip> rendered(1);
    rendered[0].length = 3840;
    rendered[0].file.edit().sample_rate = 48'000;
    session.ticks_per_quarter = 960;
    session.tempo = 120.0;
    // 3840 ticks at 960 per quarter is 4 quarters, which take 2 seconds at 120 per minute. That
    // gives 2 × 48000 frames × 8 bytes = 768000 bytes of stems.
    const std::uint64_t stems = base + 2 * 48'000 * 8;
    writer.grows_by = OutputAudio::rendered_tracks;
    EXPECT_EQ(estimate_output_size(rendered, session, {}, writer), stems + stems / 10 + 8'388'608);
}

// Sizes are given in decimal megabytes, rounded up, so one byte over 1000000 reads "2 MB". Below
// 1000000 the text is "a few MB". Gigabytes carry one decimal, even for the largest 64-bit value.
TEST(SizeEstimate, WordsSizesForPeople) {
    EXPECT_EQ(approximate_size_text(999'999), "a few MB");
    EXPECT_EQ(approximate_size_text(1'000'000), "1 MB");
    EXPECT_EQ(approximate_size_text(1'000'001), "2 MB");
    EXPECT_EQ(approximate_size_text(1'500'000'000), "1.5 GB");
    EXPECT_EQ(approximate_size_text(std::numeric_limits<std::uint64_t>::max()), "18446744073.7 GB");
}

// A need of 0 fits. The largest value cannot fit, so it is refused with an "About" size in the
// message. A folder whose free space cannot be read is not refused.
TEST(FreeSpace, RefusesWhatCannotFit) {
    TempDir dir;
    EXPECT_TRUE(check_free_space(dir.path(), 0));
    auto refused = check_free_space(dir.path(), std::numeric_limits<std::uint64_t>::max());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().operation, "check free space");
    EXPECT_TRUE(refused.error().message.starts_with("There is not enough free space on the disk you chose. About "));
    EXPECT_TRUE(check_free_space(dir / "missing", std::numeric_limits<std::uint64_t>::max()));  // unreadable: skipped
}

// The lambda marks cloud.wav as a placeholder by its name alone. Inside the bundle that file is
// refused, with advice to download the whole session. Once it is moved outside the bundle, it is
// found only through a clip that names it. With the default test, none of these ordinary files
// counts as a placeholder.
TEST(SourceLocality, FindsAPlaceholderInTheSourceOrItsAudio) {
    TempDir dir;
    write_file(dir / "Song.logicx" / "Alternatives" / "000" / "ProjectData", "x");
    write_file(dir / "Song.logicx" / "Media" / "cloud.wav", "x");
    write_file(dir / "elsewhere.wav", "x");
    auto cloud = [](const fs::path& path, const struct stat&) { return path.filename() == "cloud.wav"; };
    auto refused = check_source_is_local(dir / "Song.logicx", {}, cloud);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "\"cloud.wav\" is kept in the cloud and is not downloaded to this computer, so its content cannot be read");
    EXPECT_TRUE(refused.error().advice.starts_with("Your project is not changed. Download the whole session"));

    std::vector<AudioClip> clips(1);
    clips[0].file.edit().path = dir / "cloud.wav";
    write_file(dir / "cloud.wav", "x");
    fs::remove(dir / "Song.logicx" / "Media" / "cloud.wav");
    EXPECT_TRUE(check_source_is_local(dir / "Song.logicx", {}, cloud));
    EXPECT_FALSE(check_source_is_local(dir / "Song.logicx", clips, cloud));
    EXPECT_TRUE(check_source_is_local(dir / "Song.logicx", clips));  // nothing is a placeholder here
}

// prefix_unchanged_advice adds "Your project is not changed. " before the advice only when that
// sentence is not already there. is_strictly_increasing holds for empty and one-element lists and
// fails on a repeated value.
TEST(Advice, EveryProblemStartsWithTheUnchangedSentenceOnce) {
    Problem problem = refuse("x", "y", "z", "Choose another disk");
    EXPECT_EQ(prefix_unchanged_advice(problem).advice, "Your project is not changed. Choose another disk");
    problem.advice = "Your project is not changed. Choose another disk";
    EXPECT_EQ(prefix_unchanged_advice(problem).advice, problem.advice);
    EXPECT_TRUE(is_strictly_increasing(std::vector<std::uint64_t>{}));
    EXPECT_TRUE(is_strictly_increasing(std::vector<std::uint64_t>{5}));
    EXPECT_FALSE(is_strictly_increasing(std::vector<std::uint64_t>{1, 1}));
}

}  // namespace
}  // namespace porterly::core
