/*
 * Tests how automation is read from a Logic project. lane_points turns raw points into one core
 * lane. The fixture writes a built project into a temporary bundle, reads its intake, then runs
 * read_logic_automation on the same project data. The expectations cover the lanes, the counted
 * list of moves left out, and refusals for an unsupported layout and for a folder no root event
 * binds.
 */
#include "logic/automation/read_mode_lanes.h"

#include <gtest/gtest.h>

#include "logic/automation_builder.h"
#include "logic/intake/logic_intake.h"
#include "support/temp_dir.h"

namespace porterly::logic {
namespace {

using namespace testing;

// Positions are in units of 1/65,536 of a tick, so tick is one whole tick and tick + 7 reads back
// as {1, 7}.
constexpr std::int64_t tick = 65'536;
constexpr std::uint32_t unity = 0x5A00'0000;

TEST(LanePointsTest, StartsAtZeroFromPointsBeforeTheStart) {
    // The first point lies 960 ticks before the start and ramps to 1.0 at 960. The value at zero
    // is therefore interpolated halfway: 0.5 + 0.5 * 960 / 1920 = 0.75.
    std::vector<LanePoint> points{{-960 * tick, 0.5, true}, {960 * tick, 1.0, false}};
    auto lane = lane_points("id", points);
    ASSERT_TRUE(lane);
    EXPECT_EQ(lane->points, (std::vector<core::AutomationPoint>{{{0, 0}, 0.75, true}, {{960, 0}, 1.0, false}}));
    EXPECT_EQ(lane->points_before_start, 1U);
    EXPECT_EQ(lane->ramp_segments, 1U);

    // A lone point before the start is held at zero with its own value, and the expected point has
    // its ramp flag cleared.
    std::vector<LanePoint> only_before{{-5, 0.25, true}};
    EXPECT_EQ(lane_points("id", only_before)->points, (std::vector<core::AutomationPoint>{{{0, 0}, 0.25, false}}));
    std::vector<LanePoint> fraction{{tick + 7, 0.5, false}};
    EXPECT_EQ(lane_points("id", fraction)->points, (std::vector<core::AutomationPoint>{{{1, 7}, 0.5, false}}));
    // Two points at one position get the same refusal message as an out-of-order or empty list.
    std::vector<LanePoint> twice{{0, 0.5, false}, {0, 0.5, false}};
    auto refused = lane_points("id", twice);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "A volume lane in this project is empty, out of order or holds a value that cannot be used");
    EXPECT_FALSE(lane_points("id", {}));
}

class ReadModeLanesTest : public ::testing::Test {
protected:
    // Each call rewrites the bundle at the same path. value() on the intake assumes the written
    // project can be read.
    core::Result<LogicAutomationRead> read(const LogicProjectBuilder& project) {
        project.write(dir_ / "song.logicx");
        LogicIntake intake = read_logic_intake_any_rate(dir_ / "song.logicx").value();
        return read_logic_automation(project.project_data(), intake);
    }
    porterly::testing::TempDir dir_;
};

TEST_F(ReadModeLanesTest, ReadsVolumeAndPanAndCountsTheRest) {
    LogicProjectBuilder project(2514);
    project.add_track({.name = "Keys"});
    project.add_track({.name = "Bass"});
    // Folder 1001 holds one event with parameter 7, three with parameter 10 at 0, 960 and 1920
    // ticks, and three others. Folder 4242 yields neither a lane nor a left-out entry.
    add_automation(project, {{1001,
                              {automation_event(0x50, 0, unity, 7, 1), automation_event(0x50, 0, 64u << 24, 10, 0),
                               automation_event(0x50, 960 * tick, 127u << 24, 10, 0),
                               automation_event(0x50, 1920 * tick, 0, 10, 0), automation_event(0x53, 0, 0, 2, 0),
                               automation_event(0x53, 10, 0, 2, 0), automation_event(0x54, 0, 0, 2, 0)}},
                             {4242, {automation_event(0x50, 0, unity, 7, 1)}}});
    auto read_lanes = read(project);
    ASSERT_TRUE(read_lanes) << read_lanes.error().message << " " << read_lanes.error().item;
    ASSERT_EQ(read_lanes->lanes.size(), 2U);
    const core::AutomationLane& volume = read_lanes->lanes[0];
    EXPECT_EQ(volume.track, 1U);
    EXPECT_EQ(volume.target, core::AutomationTarget{core::VolumeTarget{}});
    EXPECT_EQ(volume.points, (std::vector<core::AutomationPoint>{{{0, 0}, 1.0, false}}));
    const core::AutomationLane& pan = read_lanes->lanes[1];
    EXPECT_EQ(pan.target, core::AutomationTarget{core::PanTarget{}});
    // Pan maps top byte 64 to 0.0, 127 to 1.0 and 0 to -1.0.
    EXPECT_EQ(pan.points, (std::vector<core::AutomationPoint>{
                              {{0, 0}, 0.0, false}, {{960, 0}, 1.0, false}, {{1920, 0}, -1.0, false}}));
    EXPECT_EQ(read_lanes->left_out, (std::vector<AutomationLeftOut>{{"main output or bus setting", 1},
                                                                     {"plug-in setting", 2}}));
}

TEST_F(ReadModeLanesTest, CountsWhatItCannotCarry) {
    LogicProjectBuilder project(2514);
    // With Keys switched off, the folder bound to 1000 lands in the switched-off count instead of
    // a lane.
    project.add_track({.name = "Keys", .automation_switch = 0});
    project.add_track({.name = "Bass"});
    add_automation(project, {{1000, {automation_event(0x50, 0, unity, 7, 1)}},
                             {1001, {automation_event(0x50, 0, unity, 7, 2), automation_event(0x50, 0, 200u << 24, 10, 0)}}});
    // Moves drawn on a region are counted apart from track automation, even for the same event
    // that reads as volume on a track.
    project.add_region(2, "Riff", 0, 960).line(automation_event(0x50, 0, unity, 7, 1)).line(automation_event(0x51, 0, 0, 1, 0));
    auto read_lanes = read(project);
    ASSERT_TRUE(read_lanes) << read_lanes.error().message;
    EXPECT_TRUE(read_lanes->lanes.empty());
    // The expected entries are in alphabetical order of label.
    EXPECT_EQ(read_lanes->left_out, (std::vector<AutomationLeftOut>{{"mixer move drawn on a region", 1},
                                                                     {"pan move that cannot be read", 1},
                                                                     {"plug-in setting drawn on a region", 1},
                                                                     {"setting that is switched off in Logic", 1},
                                                                     {"volume move that cannot be read", 1}}));
}

TEST_F(ReadModeLanesTest, RefusesLayoutsAndOrphans) {
    LogicProjectBuilder current(2512);
    current.add_track({.name = "Keys"});
    auto layout = read(current);
    ASSERT_FALSE(layout);
    EXPECT_EQ(layout.error().item, "layout");
    EXPECT_EQ(layout.error().detail, "project layout 2512");

    LogicProjectBuilder orphan(2514);
    orphan.add_track({.name = "Keys"});
    // With no folders and one orphan, the named sequence that no root event binds is refused with
    // item profile.
    add_automation(orphan, {}, 1);
    EXPECT_EQ(read(orphan).error().item, "profile");

    LogicProjectBuilder none(2514);
    none.add_track({.name = "Keys"});
    // A project with no automation at all succeeds with both lists empty.
    auto empty = read(none);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->lanes.empty() && empty->left_out.empty());
}

}  // namespace
}  // namespace porterly::logic
