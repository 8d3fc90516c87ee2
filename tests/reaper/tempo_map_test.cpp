/*
 * Checks how REAPER project text becomes a core::TimingSet of tempo points, time signatures,
 * markers and per-track mix states, and how seconds turn into ticks. The tick tests state the
 * rules with worked numbers. They then check that PreparedTempoMap gives exactly the same answers
 * as the step-by-step functions seconds_to_ticks and core::ticks_to_seconds. Every reading test
 * goes through read, which expects success, or refusal, which expects failure. Positions on PT and
 * MARKER lines are in seconds, and at 120 beats a minute and 960 ticks a quarter one second is
 * 1920 ticks.
 */
#include "reaper/tempo_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace porterly::reaper {
namespace {

using core::Marker;
using core::MeterPoint;
using core::MixState;
using core::TempoPoint;

// Reports a failed read as a test failure with its message, then returns an empty TimingSet so the
// test can go on to its later checks.
core::TimingSet read(std::string_view text) {
    auto timing = read_reaper_tempo_map(text);
    EXPECT_TRUE(timing) << timing.error().message;
    return timing.value_or(core::TimingSet{});
}

// Returns an empty string when the text is accepted, so comparing with "" asserts acceptance. A
// refusal must carry the operation and item checked here, and its message is returned for
// comparison.
std::string refusal(std::string_view text) {
    auto timing = read_reaper_tempo_map(text);
    if (timing) return "";
    EXPECT_EQ(timing.error().operation, "convert REAPER project");
    EXPECT_EQ(timing.error().item, "tempo");
    return timing.error().message;
}

TEST(SecondsToTicks, WorkedNumbers) {
    // Arguments are map, ticks per quarter, seconds, initial tempo. At 120 bpm a quarter lasts 0.5
    // s, so 1.5 s is 3 quarters, and 3 × 960 = 2880.
    EXPECT_EQ(seconds_to_ticks({}, 960, 1.5, 120.0), 2880u);
    std::vector<TempoPoint> map = {{0, 120.0}, {3840, 90.0}};
    // 3840 ticks at 120 bpm is 4 quarters, which is 2 s, so the 90 bpm point is reached at exactly
    // 2.0 s.
    EXPECT_EQ(seconds_to_ticks(map, 960, 2.0, 120.0), 3840u);  // a point exactly at the time is taken
    // After the point, one more second at 90 bpm is 1.5 quarters, and 1.5 × 960 = 1440 ticks on
    // top of 3840.
    EXPECT_EQ(seconds_to_ticks(map, 960, 3.0, 120.0), 3840u + 1440u);
    EXPECT_EQ(seconds_to_ticks(map, 960, -1.0, 120.0), 0u);
    // Here a NaN time lands on the tick of the last point.
    EXPECT_EQ(seconds_to_ticks(map, 960, std::nan(""), 120.0), 3840u);
    // A result too large for 64 bits saturates at the largest value and does not wrap.
    EXPECT_EQ(seconds_to_ticks({}, 960, 1e300, 120.0), std::numeric_limits<std::uint64_t>::max());
    // Half a tick rounds away from zero.
    EXPECT_EQ(seconds_to_ticks({}, 1, 0.25, 120.0), 1u);
    // The sum with the tick reached is held within 64 bits too.
    std::vector<TempoPoint> far = {{std::numeric_limits<std::uint64_t>::max() - 1, 120.0}};
    // The point already sits one tick below the maximum, so any further ticks would overflow the
    // addition; the result is clamped instead.
    EXPECT_EQ(seconds_to_ticks(far, 960, 1e30, 1e30), std::numeric_limits<std::uint64_t>::max());
}

// The fixed seed makes each run see the same maps. Comparisons are exact, not approximate.
TEST(SecondsToTicks, PreparedMapAnswersExactlyLikeTheWalks) {
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> bpm(20.0, 300.0);
    for (int round = 0; round < 60; ++round) {
        std::vector<TempoPoint> points;
        std::uint64_t tick = 0;
        // Counts run from 0 to 39, so some maps are empty.
        std::size_t count = random() % 40;
        for (std::size_t i = 0; i < count; ++i) {
            // A step may be 0, which gives two points at the same position.
            tick += random() % 5000;
            TempoPoint point{tick, bpm(random)};
            // Some maps are out of order or hold tempos that are not numbers or not positive.
            if (round % 5 == 1 && i % 7 == 3) point.position = random() % 100000;
            if (round % 5 == 2 && i % 9 == 4) point.bpm = std::nan("");
            if (round % 5 == 3 && i % 6 == 2) point.bpm = -point.bpm;
            points.push_back(point);
        }
        // Rounds 10, 21, 32, 43 and 54 use 0 ticks per quarter.
        std::uint32_t tpq = round % 11 == 10 ? 0 : static_cast<std::uint32_t>(1 + random() % 1920);
        double initial = bpm(random);
        PreparedTempoMap prepared(points, tpq, initial);
        for (int probe = 0; probe < 200; ++probe) {
            // The range includes negative times and times far past the last point.
            double seconds = std::uniform_real_distribution<double>(-5.0, 400.0)(random);
            if (probe == 0) seconds = std::nan("");
            std::uint64_t expected = seconds_to_ticks(points, tpq, seconds, initial);
            ASSERT_EQ(prepared.ticks_at(seconds), expected) << round << " " << seconds;
            // Probe positions reach up to 9999 ticks beyond the last point.
            std::uint64_t at = random() % (tick + 10000);
            double walked = core::ticks_to_seconds(points, at, tpq, initial);
            double fast = prepared.seconds_at(at);
            // NaN never equals NaN, so two NaN results count as agreement.
            ASSERT_TRUE(fast == walked || (std::isnan(fast) && std::isnan(walked))) << round << " " << at;
        }
        // Arrival times at the points themselves are the edges.
        for (const TempoPoint& point : points) {
            double seconds = core::ticks_to_seconds(points, point.position, tpq, initial);
            ASSERT_EQ(prepared.ticks_at(seconds), seconds_to_ticks(points, tpq, seconds, initial));
        }
    }
}

TEST(TempoMap, ConstantTempoGivesNoPoints) {
    // A project with no TEMPO line and no envelope yields neither tempo points nor a signature.
    core::TimingSet none = read("<REAPER_PROJECT 0.1 \"7.80\" 0\n>\n");
    EXPECT_TRUE(none.tempo_points.empty());
    EXPECT_TRUE(none.time_signatures.empty());
    // A single point that repeats the TEMPO line's tempo changes nothing, so no points are kept.
    core::TimingSet same = read("TEMPO 100 4 4\n<TEMPOENVEX\nPT 0 100 1\n>\n");
    EXPECT_TRUE(same.tempo_points.empty());
    core::TimingSet two = read("TEMPO 120 4 4\n<TEMPOENVEX\nPT 0 90 1\nPT 4 90 1\n>\n");
    // The repeated 90 at 4 s is dropped. The 90 at 0 stays because it differs from the TEMPO
    // line's 120.
    EXPECT_EQ(two.tempo_points, (std::vector<TempoPoint>{{0, 90.0}}));
    // Markers of a project without a tempo line go through 120 beats a minute.
    core::TimingSet plain = read("MARKER 1 1.5 Verse 0\n");
    // 1.5 s at the default 120 bpm is 3 quarters, which is 2880 ticks.
    EXPECT_EQ(plain.markers, (std::vector<Marker>{{"Verse", 2880}}));
}

TEST(TempoMap, TempoChangesBecomeTicksThroughThePointsBefore) {
    core::TimingSet timing = read("TEMPO 120 4 4\n<TEMPOENVEX\n  PT 0 120 1\n  PT 2 90 1\n>\nMARKER 1 3 \"After\" 0\n");
    EXPECT_EQ(timing.tempo_points, (std::vector<TempoPoint>{{0, 120.0}, {3840, 90.0}}));
    // The marker at 3 s comes 1 s after the 2 s point: 1.5 quarters at 90 bpm, so 3840 + 1440.
    EXPECT_EQ(timing.markers, (std::vector<Marker>{{"After", 3840 + 1440}}));
    // Every point here has shape 1, a step, so none counts as gradual.
    EXPECT_EQ(timing.gradual_tempo_changes, 0u);
    // A project's own resolution (the last HASDATA line) is the grid.
    core::TimingSet fine = read("TEMPO 120\n<TEMPOENVEX\nPT 0 120 1\nPT 2 90 1\n>\nHASDATA 1 480 QN\nHASDATA 1 x QN\n");
    // The unreadable HASDATA line after it leaves 480 in place: 2 s at 120 bpm is 4 quarters, and
    // 4 × 480 = 1920.
    EXPECT_EQ(fine.tempo_points.back(), (TempoPoint{1920, 90.0}));
}

TEST(TempoMap, GradualTempoChangesAreCounted) {
    // Shape 0 ramps to the next point's tempo; shape 1 steps. A ramp to the same tempo changes nothing.
    core::TimingSet timing =
        read("TEMPO 120\n<TEMPOENVEX\nPT 0 120 0\nPT 2 90 1\nPT 4 100 5\nPT 6 100 0\nPT 8 100 0\nPT 9 140 0\n>\n");
    EXPECT_EQ(timing.gradual_tempo_changes, 2u);  // 120 to 90 and 100 to 140
    // The tempos kept are 120, 90, 100 and 140. The 100 points at 6 s and 8 s repeat the tempo
    // before them and are dropped.
    EXPECT_EQ(timing.tempo_points.size(), 4u);
    // Shape 2 counts as gradual here too, and a final point with no shape field still reads.
    EXPECT_EQ(read("TEMPO 120\n<TEMPOENVEX\nPT 0 120 0\nPT 2 90 2\nPT 4 100\n>\n").gradual_tempo_changes, 2u);
}

TEST(TempoMap, TimeSignatures) {
    // Numerator in the low 16 bits, denominator above: 262148 is 4/4, 262147 is 3/4.
    core::TimingSet code = read("TEMPO 120 3 4\n<TEMPOENVEX\nPT 0 120 1 262148\nPT 2 120 1 262147 0 1\n>\n");
    // Fields after the signature code are ignored. The second point at 2 s lands on tick 3840.
    EXPECT_EQ(code.time_signatures, (std::vector<MeterPoint>{{0, 4, 4}, {3840, 3, 4}}));
    // A numerator with no denominator takes 4 as the denominator.
    EXPECT_EQ(read("TEMPO 120 6\n").time_signatures, (std::vector<MeterPoint>{{0, 6, 4}}));
    EXPECT_TRUE(read("TEMPO 120\n").time_signatures.empty());
    EXPECT_EQ(read("TEMPO 120 7 8\n").time_signatures, (std::vector<MeterPoint>{{0, 7, 8}}));
    // A later signature point gets the TEMPO line's signature in front of it.
    core::TimingSet later = read("TEMPO 120 3 4\n<TEMPOENVEX\nPT 0 120 1\nPT 2 120 1 524294\n>\n");
    // 524294 is 8 << 16 | 6, which is 6/8.
    EXPECT_EQ(later.time_signatures, (std::vector<MeterPoint>{{0, 3, 4}, {3840, 6, 8}}));
    // A code that does not read, or 0, carries no signature.
    EXPECT_TRUE(read("TEMPO 120\n<TEMPOENVEX\nPT 0 120 1 x\nPT 1 120 1 0\n>\n").time_signatures.empty());
}

TEST(TempoMap, MeaninglessTimeSignaturesAreRefused) {
    const std::string meter = "The time signature is incomplete; retain the source meter map before converting";
    // The cases refused here are denominator 0, denominator 3 and numerator 0.
    EXPECT_EQ(refusal("TEMPO 120 4 0\n"), meter);
    EXPECT_EQ(refusal("TEMPO 120 4 3\n"), meter);
    EXPECT_EQ(refusal("TEMPO 120 0 4\n"), meter);
    // Codes 4, 12 << 16 | 4 and 4 << 16 decode to 4/0, 4/12 and 0/4.
    EXPECT_EQ(refusal("TEMPO 120\n<TEMPOENVEX\nPT 0 120 1 4\n>\n"), meter);                  // 4/0
    EXPECT_EQ(refusal("TEMPO 120\n<TEMPOENVEX\nPT 0 120 1 " + std::to_string(12 << 16 | 4) + "\n>\n"), meter);
    EXPECT_EQ(refusal("TEMPO 120\n<TEMPOENVEX\nPT 0 120 1 " + std::to_string(4 << 16) + "\n>\n"), meter);
    // The TEMPO line's signature is not looked at when a point at the start replaces it.
    EXPECT_EQ(refusal("TEMPO 120 4 0\n<TEMPOENVEX\nPT 0 120 1 262148\n>\n"), "");
}

TEST(TempoMap, UnreadableTempoIsRefused) {
    EXPECT_EQ(refusal("TEMPO\n"), "The project has no readable tempo");
    EXPECT_EQ(refusal("TEMPO fast 4 4\n"), "The project has no readable tempo");
    // A PT line with no tempo value, or with a position that does not read, refuses the whole
    // project.
    EXPECT_EQ(refusal("TEMPO 120\n<TEMPOENVEX\nPT 0\n>\n"), "A tempo change in this project could not be read");
    EXPECT_EQ(refusal("TEMPO 120\n<TEMPOENVEX\nPT x 120\n>\n"), "A tempo change in this project could not be read");
    // After the first track a TEMPO line is not the project's, and PT outside the envelope is not a tempo.
    EXPECT_EQ(refusal("<TRACK\nTEMPO fast\n>\n<VOLENV2\nPT x y\n>\n"), "");
}

TEST(TempoMap, Markers) {
    core::TimingSet timing = read(
        "TEMPO 120\n"
        "MARKER 1 1 \"Verse  one\" 0 0 1\n"
        "MARKER 2 2 Chorus part 0\n"
        "MARKER  3 4 \"Bridge\" 0\n"
        "MARKER 4 x \"Lost\" 0\n"
        "MARKER 5 2.5\n"
        "MARKER 6 3 '\"Quoted\" intro' 0\n"
        "MARKER 7 3.5 \"Open\n");
    // A quoted name keeps its inner spaces, and an unquoted name keeps only its first word. The
    // line whose time is x is dropped. A line with no name gets "" at 2.5 s, which is 4800 ticks.
    // Single quotes may enclose double quotes. An unclosed quote takes the rest of the line, so
    // "Open" lands at 3.5 s, which is 6720 ticks.
    EXPECT_EQ(timing.markers, (std::vector<Marker>{{"Verse  one", 1920},
                                                  {"Chorus", 3840},
                                                  {"4", 7680},
                                                  {"", 4800},
                                                  {"\"Quoted\" intro", 5760},
                                                  {"Open", 6720}}));
}

TEST(TempoMap, RegionsBecomeOneNamedMarkerAtTheirStart) {
    core::TimingSet timing = read(
        "TEMPO 120\n"
        "MARKER 1 2 \"Cue\" 0 0 1 R\n"
        "MARKER 1 4 \"Intro section\" 1 0 1 R\n"
        "MARKER 2 5 \"Two\" 1\n"
        "MARKER 1 6 \"\" 1 0 1 R\n"
        "MARKER 2 7 \"\" 1\n"
        "MARKER 1 8 \"Again\" 1\n"
        "MARKER 1 9 \"\" 1\n");
    // Lines with flag 1 pair up by index: the first is a region's start, the next with the same
    // index is its end and gives nothing. "Intro section" starts at 4 s (7680) and ends at 6 s.
    // "Two" starts at 5 s and ends at 7 s. Index 1 then opens "Again" at 8 s (15360), which ends
    // at 9 s.
    EXPECT_EQ(timing.markers,
              (std::vector<Marker>{{"Cue", 3840}, {"Intro section", 7680}, {"Two", 9600}, {"Again", 15360}}));
}

TEST(TempoMap, MixStateOfEachTrack) {
    core::TimingSet timing = read(
        "TEMPO 120\n"
        "<TRACK\n  VOLPAN 0.5 -0.25 -1 -1 1\n  VOLPAN 0.1 0.1\n  MUTESOLO 1 0 0\n"
        "  <ITEM\n    VOLPAN 0.2 0.3\n    MUTESOLO 0 1\n  >\n  MUTESOLO 0 2\n>\n"
        "<TRACK\n  VOLPAN 1 0\n  VOLPAN 0.7 0.1\n>\n"
        "<TRACK\n  VOLPAN x 1\n>\n");
    EXPECT_TRUE(timing.levels_read);
    // There is one state for each TRACK block, in order.
    ASSERT_EQ(timing.mix_states.size(), 3u);
    EXPECT_EQ(timing.mix_states[0], (MixState{0.5, -0.25, false, true, false}));
    EXPECT_EQ(timing.mix_states[1], (MixState{0.7, 0.1, false, false, false}));
    // The third track's VOLPAN does not read, so its state stays at the defaults.
    EXPECT_EQ(timing.mix_states[2], MixState{});

    // When every track holds default values, no states are kept and levels_read stays false.
    core::TimingSet plain = read("<TRACK\n VOLPAN 1 0\n MUTESOLO 0 0 0\n>\n<TRACK\n>\n");
    EXPECT_TRUE(plain.mix_states.empty());
    EXPECT_FALSE(plain.levels_read);
}

TEST(TempoMap, MixStatesDifferFieldByField) {
    MixState plain;
    EXPECT_FALSE(timing_points_differ(plain, MixState{}));
    EXPECT_TRUE(timing_points_differ(plain, MixState{std::nan(""), 0.0, false, false, false}));
    // Volumes compare by value, so a NaN volume differs even from another NaN.
    EXPECT_TRUE(timing_points_differ(MixState{std::nan(""), 0.0, false, false, false},
                                     MixState{std::nan(""), 0.0, false, false, false}));
    EXPECT_TRUE(timing_points_differ(plain, MixState{1.0, 0.0, false, false, true}));
}

TEST(TempoMap, SampleProjects) {
    for (std::string name : {"perlence-rpp__empty.RPP", "perlence-rpp__with_empty_lines.RPP"}) {
        // The sample files are read from the shared samples folder under rpp.
        core::TimingSet timing = read(testing::read_file(testing::samples_dir() / "rpp" / name));
        EXPECT_TRUE(timing.tempo_points.empty()) << name;
        // Both save "TEMPO 120 4 4": a 4/4 the report can call kept.
        EXPECT_EQ(timing.time_signatures, (std::vector<MeterPoint>{{0, 4, 4}})) << name;
        EXPECT_TRUE(timing.markers.empty()) << name;
    }
    // A marker at 2 s and a region from 4 s to 6 s, both unnamed; the MIDI source has 960 ticks a quarter.
    core::TimingSet vst = read(testing::read_file(testing::samples_dir() / "rpp" / "perlence-rpp__vst.RPP"));
    // The region's end at 6 s gives no marker; its start at 4 s gives 7680.
    EXPECT_EQ(vst.markers, (std::vector<Marker>{{"", 3840}, {"", 7680}}));
    EXPECT_TRUE(vst.mix_states.empty());
}

}  // namespace
}  // namespace porterly::reaper
