#include "reaper/envelopes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace porterly::reaper {
namespace {

using core::AutomationLane;
using core::AutomationLeftOut;
using core::AutomationPoint;

std::string project(std::string_view body, std::string_view head = "  TEMPO 120 4 4\n") {
    return "<REAPER_PROJECT 0.1 \"7.0\"\n" + std::string(head) + std::string(body) + ">\n";
}

ReaperEnvelopes read(std::string_view text) {
    auto envelopes = read_reaper_envelopes_text(text);
    EXPECT_TRUE(envelopes) << envelopes.error().message;
    return envelopes.value_or(ReaperEnvelopes{});
}

AutomationPoint point(std::uint64_t tick, double value, bool ramp) { return AutomationPoint{{tick, 0}, value, ramp}; }

TEST(ReadReaperEnvelopes, VolumePanAndMuteBecomeLanes) {
    ReaperEnvelopes envelopes = read(project(R"rpp(  <TRACK
    NAME one
    <VOLENV2
      ACT 1 -1
      VOLTYPE 0
      PT 0 1 0
      PT 1 0.5 1
      PT 1.5 2
    >
    <PANENV2
      ACT
      PT 0 0.25
      PT 2 -1 1
    >
  >
  <TRACK
    <MUTEENV
      PT 0 0
      PT 0.5 1 1
    >
  >
)rpp"));
    const std::vector<AutomationLane> lanes = {
        {{point(0, 1.0, true), point(1920, 0.5, false), point(2880, 2.0, true)}, core::VolumeTarget{}, 0},
        {{point(0, -0.25, true), point(3840, 1.0, false)}, core::PanTarget{}, 0},
        // Mute values turn over, and mute lanes never ramp.
        {{point(0, 1.0, false), point(960, 0.0, false)}, core::MuteTarget{}, 1},
    };
    EXPECT_EQ(envelopes.lanes, lanes);
    EXPECT_TRUE(envelopes.left_out.empty());
}

TEST(ReadReaperEnvelopes, WhatCannotBeCarriedIsCountedByDescription) {
    ReaperEnvelopes envelopes = read(project(R"rpp(  <VOLENV2
    PT 0 1
  >
  <TRACK
    <VOLENV2
      VOLTYPE 1
      PT 0 1
    >
    <PANENV2
      ACT 0 -1
      PT 0 0.5
    >
    <MUTEENV
      ACT 1
    >
    <AUXVOLENV
    >
    <AUXPANENV
    >
    <WIDTHENV2
    >
    <VOLENV3
    >
    <VOLENV
    >
    <PARMENV 3 0 1
    >
  >
  <TRACK
    <VOLENV2
      PT 0 1
    >
    <VOLENV2
      PT 0 0.5
    >
    <PANENV2
      PT 1 0
      PT 1 0.5
    >
    <MUTEENV
      PT 0 0.5
    >
  >
  <TRACK
    <VOLENV2
      PT 0 1 2
    >
    <PANENV2
      PT -1 0
    >
    <MUTEENV
      PT 0 x
    >
  >
)rpp"));
    // The envelope before any track is not a track's; the empty active mute envelope says nothing.
    ASSERT_EQ(envelopes.lanes.size(), 1u);
    EXPECT_EQ(envelopes.lanes[0].track, 1u);
    EXPECT_EQ(envelopes.lanes[0].points, (std::vector<AutomationPoint>{point(0, 1.0, true)}));
    const std::vector<AutomationLeftOut> left_out = {
        {"mute move that cannot be read", 2},  // a value that is neither on nor off; a point that is not a number
        {"other mixer setting", 1},            // VOLENV
        {"pan move that cannot be read", 2},   // two points at one time; a negative time
        {"plug-in setting", 1},
        {"send level", 1},
        {"send pan", 1},
        {"setting that is switched off in REAPER", 1},
        {"stereo width", 1},
        {"volume move that cannot be read", 3},  // fader scaling; a second volume lane; a curved shape
        {"volume trim", 1},
    };
    EXPECT_EQ(envelopes.left_out, left_out);
}

TEST(ReadReaperEnvelopes, EnvelopesAfterOtherChunksOfATrackAreReadOrCounted) {
    ReaperEnvelopes envelopes = read(project(R"rpp(  <TRACK
    <FXCHAIN
      <VST "VST: ReaEQ (Cockos)" reaeq.dll 0 "" 1919247729
      >
      <PARMENV 2 0 1
        PT 0 0.5
      >
    >
    <ITEM
      POSITION 0
      <VOLENV
        PT 0 1
      >
      <MUTEENV
        PT 0 1
      >
    >
    <VOLENV2
      PT 0 0.5
    >
    <MUTEENV
      PT 0 0
    >
  >
)rpp"));
    const std::vector<AutomationLane> lanes = {
        {{point(0, 0.5, true)}, core::VolumeTarget{}, 0},
        {{point(0, 1.0, false)}, core::MuteTarget{}, 0},
    };
    EXPECT_EQ(envelopes.lanes, lanes);
    const std::vector<AutomationLeftOut> left_out = {{"plug-in setting", 1}, {"take envelope", 2}};
    EXPECT_EQ(envelopes.left_out, left_out);
}

TEST(ReadReaperEnvelopes, TimesFollowTheProjectClock) {
    // The last TEMPO line before the tracks sets the tempo, as it does for clips; the first
    // HASDATA line sets the grid; tempo changes move later points.
    ReaperEnvelopes envelopes = read(project(R"rpp(  <TEMPOENVEX
    PT 2 120 1
  >
  <TRACK
    <ITEM
      <SOURCE MIDI
        HASDATA 1 480 QN
      >
    >
    <VOLENV2
      PT 1 1
      PT 3 1
    >
  >
)rpp",
                                             "  TEMPO 90 4 4\n  TEMPO 60 4 4\n"));
    ASSERT_EQ(envelopes.lanes.size(), 1u);
    // 1 s at 60 bpm is 480 ticks; 2 s reach the change at 960, then 1 s at 120 bpm adds 960. With
    // the first TEMPO line's 90 bpm they would be 720 and 2560.
    EXPECT_EQ(envelopes.lanes[0].points, (std::vector<AutomationPoint>{point(480, 1.0, true), point(1920, 1.0, true)}));
}

TEST(ReadReaperEnvelopes, EnvelopesTheTextLeavesOpenAreCounted) {
    ReaperEnvelopes envelopes = read("<REAPER_PROJECT\n  <TRACK\n    <VOLENV2\n      PT 0 1\n");
    EXPECT_TRUE(envelopes.lanes.empty());
    EXPECT_EQ(envelopes.left_out, (std::vector<AutomationLeftOut>{{"volume move that cannot be read", 1}}));
}

TEST(ReadReaperEnvelopes, FileOperations) {
    testing::TempDir dir;
    testing::write_file(dir / "p.rpp",
                        project("  <TRACK\n    <VOLENV2\n      PT 0 1\n    >\n    <WIDTHENV2\n    >\n  >\n"));
    auto lanes = read_reaper_lanes(dir / "p.rpp");
    ASSERT_TRUE(lanes) << lanes.error().message;
    EXPECT_EQ(lanes->size(), 1u);
    EXPECT_EQ(read_reaper_automation_left_out(dir / "p.rpp"), (std::vector<AutomationLeftOut>{{"stereo width", 1}}));

    // A tempo map that cannot be read ends the read; the left-out list is then empty.
    testing::write_file(dir / "tempo.rpp", project("  <TRACK\n    <WIDTHENV2\n    >\n  >\n", "  TEMPO fast\n"));
    auto refused = read_reaper_lanes(dir / "tempo.rpp");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The project has no readable tempo");
    EXPECT_TRUE(read_reaper_automation_left_out(dir / "tempo.rpp").empty());
    EXPECT_TRUE(read_reaper_automation_left_out(dir / "missing.rpp").empty());
}

TEST(ReadReaperEnvelopes, RealProjectSavedByReaper5) {
    auto envelopes = read_reaper_envelopes(testing::samples_dir() / "rpp" / "perlence-rpp__vst.RPP");
    ASSERT_TRUE(envelopes) << envelopes.error().message;
    // Its one volume envelope starts at a negative time, which cannot be placed.
    EXPECT_TRUE(envelopes->lanes.empty());
    EXPECT_EQ(envelopes->left_out, (std::vector<AutomationLeftOut>{{"volume move that cannot be read", 1}}));
}

}  // namespace
}  // namespace porterly::reaper
