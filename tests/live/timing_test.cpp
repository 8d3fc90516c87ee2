/*
 * Tests for reading tempo, time-signature, locator and mixer data from a Live set with
 * read_live_timing. Each set is written by the shared fixture, whose main track has a tempo
 * control with target 8 and a time-signature control with target 10, so envelopes aimed at those
 * ids become tempo or meter changes. timing_of writes the set, reads it, and returns an empty
 * TimingSet after recording any failure. Times come back in ticks at 960,000 a beat.
 */
#include "live/timing/timing_reader.h"

#include <gtest/gtest.h>

#include "set_fixtures.h"

namespace porterly::live {
namespace {

using testing::envelope;
using testing::event;
using testing::SetParts;

core::TimingSet timing_of(const SetParts& parts) {
    porterly::testing::TempDir dir;
    auto timing = read_live_timing(testing::write_set(dir, parts));
    EXPECT_TRUE(timing) << (timing ? "" : timing.error().message);
    return timing ? *timing : core::TimingSet{};
}

TEST(LiveTiming, TempoJumpsStepsAndGradualChanges) {
    SetParts parts;
    // Target 99 matches no control and is ignored. The repeated 120 at beat 16 adds no point. Beat
    // 16.005 gives 15,364,800 ticks and beat 32 gives 30,720,000.
    parts.envelopes = envelope("8", event("-63072000", "120") + event("16", "120") + event("16.005", "140") +
                                        event("32", "100")) +
                      envelope("99", event("4", "0.5"));
    core::TimingSet timing = timing_of(parts);
    EXPECT_EQ(timing.tempo_points,
              (std::vector<core::TempoPoint>{{0, 120}, {15'364'800, 140}, {30'720'000, 100}}));
    EXPECT_EQ(timing.gradual_tempo_changes, 1u);
}

TEST(LiveTiming, SteadyTempoGivesNoPoints) {
    SetParts only_initial;
    // The event at -63072000 gives only the point at tick 0, so a lone or unchanging tempo yields
    // no points.
    only_initial.envelopes = envelope("8", event("-63072000", "120"));
    EXPECT_TRUE(timing_of(only_initial).tempo_points.empty());

    SetParts all_equal;
    all_equal.envelopes = envelope("8", event("-63072000", "120") + event("8", "120"));
    core::TimingSet equal = timing_of(all_equal);
    EXPECT_TRUE(equal.tempo_points.empty());
    EXPECT_EQ(equal.gradual_tempo_changes, 0u);

    // No value at the start and no readable static tempo: nothing, whatever follows.
    SetParts no_initial;
    no_initial.tempo = "fast";
    no_initial.envelopes = envelope("8", event("8", "140"));
    EXPECT_TRUE(timing_of(no_initial).tempo_points.empty());
}

TEST(LiveTiming, Live9TempoEventsInsideTheControlAreRead) {
    SetParts parts;
    parts.main_track_name = "MasterTrack";
    parts.tempo = "135";
    // In the Live 9 form the events sit inside the tempo control under MasterTrack. Beat 4 becomes
    // 3,840,000 ticks.
    parts.tempo_events = event("-63072000", "135") + event("4", "175");
    EXPECT_EQ(timing_of(parts).tempo_points, (std::vector<core::TempoPoint>{{0, 135}, {3'840'000, 175}}));
}

TEST(LiveTiming, TimeSignatureCodes) {
    SetParts plain;
    // The fixture's default code 201 on its own gives no meter points.
    EXPECT_TRUE(timing_of(plain).time_signatures.empty());

    SetParts three_four;
    three_four.time_signature = "200";
    EXPECT_EQ(timing_of(three_four).time_signatures, (std::vector<core::MeterPoint>{{0, 3, 4}}));

    SetParts changes;
    changes.envelopes = envelope("10", event("8", "302") + event("16", "302"));
    // Once the envelope adds changes, the default 201 gives the 4/4 point at tick 0. Both 302
    // events, at beats 8 and 16, are kept even though the second repeats the first.
    EXPECT_EQ(timing_of(changes).time_signatures,
              (std::vector<core::MeterPoint>{{0, 4, 4}, {7'680'000, 6, 8}, {15'360'000, 6, 8}}));

    // Codes outside those used above still decode to a meter: 600 gives 7/32 and -5 gives 1/1.
    EXPECT_EQ(decode_time_signature(0, 600), (core::MeterPoint{0, 7, 32}));
    EXPECT_EQ(decode_time_signature(0, -5), (core::MeterPoint{0, 1, 1}));
}

TEST(LiveTiming, LocatorsBecomeMarkers) {
    SetParts parts;
    parts.locators = R"(<Locator><Time Value="4" /><Name Value="Verse" /></Locator>)"
                     R"(<Locator><Name Value="No time" /></Locator><Locator><Time Value="8.5" /></Locator>)";
    // A locator with no Time is dropped, and one with no Name keeps an empty name. Beat 8.5
    // becomes 8,160,000 ticks.
    EXPECT_EQ(timing_of(parts).markers, (std::vector<core::Marker>{{"Verse", 3'840'000}, {"", 8'160'000}}));
}

std::string track(std::string_view kind, std::string_view mixer) {
    return "<" + std::string(kind) + "><DeviceChain><Mixer>" + std::string(mixer) + "</Mixer></DeviceChain></" +
           std::string(kind) + ">";
}

TEST(LiveTiming, MixStatesAreKeptOnlyWhenOneDiffers) {
    SetParts defaults;
    defaults.tracks = track("MidiTrack", "") + track("AudioTrack", R"(<Speaker><Manual Value="true" /></Speaker>)");
    core::TimingSet plain = timing_of(defaults);
    EXPECT_TRUE(plain.mix_states.empty());
    // Unchanged defaults, including Speaker on, give no mix states and leave levels_read false.
    EXPECT_FALSE(plain.levels_read);

    SetParts changed;
    changed.tracks = track("MidiTrack", R"(<Pan><Manual Value="1.5" /></Pan><SoloSink Value="true" />)") +
                     track("ReturnTrack", R"(<Pan><Manual Value="0.5" /></Pan>)") +
                     track("AudioTrack", R"(<Volume><Manual Value="0.5" /></Volume><Speaker><Manual Value="false" /></Speaker>)");
    core::TimingSet timing = timing_of(changed);
    // The return track gives no state, so two come back. The MIDI track's pan of 1.5 shows as 1.0,
    // and Speaker off shows in the audio track's state.
    ASSERT_EQ(timing.mix_states.size(), 2u);
    EXPECT_EQ(timing.mix_states[0], (core::MixState{1.0, 1.0, false, true, false}));
    EXPECT_EQ(timing.mix_states[1], (core::MixState{0.5, 0.0, true, false, false}));
    EXPECT_TRUE(timing.levels_read);
}

TEST(LiveTiming, SetsWithoutSetOrMainTrackAreRefused) {
    porterly::testing::TempDir dir;
    porterly::testing::write_file(dir / "a.als", "<Ableton MajorVersion=\"5\"><Other /></Ableton>");
    porterly::testing::write_file(dir / "b.als", "<Ableton MajorVersion=\"5\"><LiveSet /></Ableton>");
    auto no_set = read_live_timing(dir / "a.als");
    auto no_main = read_live_timing(dir / "b.als");
    ASSERT_FALSE(no_set);
    ASSERT_FALSE(no_main);
    EXPECT_EQ(no_set.error().message, "The file holds no set");
    EXPECT_EQ(no_main.error().message, "The file holds no main track");
    EXPECT_EQ(no_main.error().operation, "read Live Set");
    auto missing = read_live_timing(dir / "missing.als");
    ASSERT_FALSE(missing);
    // A file that cannot be opened fails under the operation label "read Live set", which is
    // spelled differently from the "read Live Set" given for parsed files.
    EXPECT_EQ(missing.error().operation, "read Live set");
}

}  // namespace
}  // namespace porterly::live
