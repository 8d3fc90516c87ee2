/*
 * Checks the automation rules: each target's name and value range, how a lane's value is read
 * before, between and after its points, and the faults that check_automation_lane and
 * check_automation report. Point times are whole ticks plus a fraction; the tests treat a fraction
 * of 32768 as half a tick and 65535 as the largest fraction. The lane checks run in a fixed order,
 * so several tests build lanes with two faults and pin down which message comes out first.
 */
#include "core/automation/automation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace porterly::core {
namespace {

// Builds a lane whose points sit at ticks 10, 20, 30 and so on, with zero fraction and no ramp, so
// values {a, b} land at ticks 10 and 20. The first point is never at tick 0 because the tick is
// raised before each use.
AutomationLane lane_of(AutomationTarget target, std::vector<double> values, std::uint64_t track = 0) {
    AutomationLane lane{.points = {}, .target = std::move(target), .track = track};
    std::uint64_t tick = 0;
    for (double value : values) lane.points.push_back({.time = {tick += 10, 0}, .value = value, .ramp = false});
    return lane;
}

TEST(AutomationTarget, NamesRangesAndEquality) {
    struct Case {
        AutomationTarget target;
        std::string_view name;
        double lowest;
        double highest;
    };
    // Volume and send level have no upper limit of their own, so their highest value is the
    // largest finite double.
    const double largest = std::numeric_limits<double>::max();
    const Case cases[] = {
        {VolumeTarget{}, "volume", 0.0, largest},
        {PanTarget{}, "pan", -1.0, 1.0},
        {MuteTarget{}, "mute", 0.0, 1.0},
        {SendLevelTarget{3}, "send level", 0.0, largest},
        {PluginSettingTarget{"EQ", "gain"}, "plug-in setting", 0.0, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(automation_target_name(c.target), c.name);
        EXPECT_EQ(automation_value_range(c.target).lowest, c.lowest) << c.name;
        EXPECT_EQ(automation_value_range(c.target).highest, c.highest) << c.name;
    }
    // Targets that carry data also compare by that data: send levels by send number and plug-in
    // settings by both strings. The setting name match is case-sensitive.
    EXPECT_TRUE(same_automation_target(SendLevelTarget{1}, SendLevelTarget{1}));
    EXPECT_FALSE(same_automation_target(SendLevelTarget{1}, SendLevelTarget{2}));
    EXPECT_TRUE(same_automation_target(PluginSettingTarget{"EQ", "gain"}, PluginSettingTarget{"EQ", "gain"}));
    EXPECT_FALSE(same_automation_target(PluginSettingTarget{"EQ", "gain"}, PluginSettingTarget{"EQ", "Gain"}));
    EXPECT_FALSE(same_automation_target(VolumeTarget{}, PanTarget{}));
}

TEST(AutomationValueAt, HoldsRampsAndClampsToTheEnds) {
    // The first point ramps, so values from tick 0 to tick 100 follow a straight line from 0.0 to
    // 1.0. At tick 50 that gives 0.5.
    std::vector<AutomationPoint> points = {{{0, 0}, 0.0, true}, {{100, 0}, 1.0, false}};
    EXPECT_EQ(automation_value_at(points, {50, 0}), 0.5);
    EXPECT_EQ(automation_value_at(points, {100, 0}), 1.0);
    // Past the last point, its value holds.
    EXPECT_EQ(automation_value_at(points, {150, 0}), 1.0);
    // A fraction of 32768 counts as half a tick, so tick 25 with it is 25.5 of the 100 ticks along
    // the ramp, which gives 0.255.
    EXPECT_DOUBLE_EQ(automation_value_at(points, {25, 32768}).value(), 25.5 / 100.0);
    // Without a ramp, the first value is held as a step until the next point, even at the last
    // fraction just before tick 100.
    points[0].ramp = false;
    EXPECT_EQ(automation_value_at(points, {50, 0}), 0.0);
    EXPECT_EQ(automation_value_at(points, {99, 65535}), 0.0);

    // Before the first point its value holds, whatever its ramp flag.
    std::vector<AutomationPoint> late = {{{100, 0}, 0.25, true}, {{200, 0}, 0.75, false}};
    EXPECT_EQ(automation_value_at(late, {0, 0}), 0.25);
    // Halfway between ticks 100 and 200, the ramp from 0.25 to 0.75 gives 0.5.
    EXPECT_EQ(automation_value_at(late, {150, 0}), 0.5);
    // No points at all give no value rather than a default.
    EXPECT_EQ(automation_value_at({}, {0, 0}), std::nullopt);

    // Differences far beyond 64 bits of fixed point stay exact enough to interpolate.
    std::vector<AutomationPoint> wide = {{{0, 0}, 0.0, true}, {{UINT64_MAX, 0}, 1.0, false}};
    // Half of the full 64-bit span lands at about 0.5 along the ramp.
    EXPECT_NEAR(automation_value_at(wide, {UINT64_MAX / 2, 0}).value(), 0.5, 1e-12);
}

TEST(CheckAutomationLane, LimitsAtTheirBounds) {
    AutomationLane full{.points = {}, .target = VolumeTarget{}, .track = 0};
    // Exactly max_automation_points points at strictly rising ticks is allowed. One more is
    // refused, and the message gives both the count and the limit.
    for (std::uint64_t i = 0; i < max_automation_points; ++i) full.points.push_back({{i, 0}, 1.0, false});
    EXPECT_EQ(check_automation_lane(full), std::nullopt);
    full.points.push_back({{max_automation_points, 0}, 1.0, false});
    EXPECT_EQ(check_automation_lane(full),
              "A volume lane has more points than Porterly converts (100001; the limit is 100000)");

    AutomationLane far = lane_of(PanTarget{}, {0.0});
    // The last allowed tick with the highest fraction still passes, while the next whole tick
    // fails.
    far.points[0].time = {max_automation_ticks, 65535};
    EXPECT_EQ(check_automation_lane(far), std::nullopt);
    far.points[0].time = {max_automation_ticks + 1, 0};
    EXPECT_EQ(check_automation_lane(far), "A pan lane has a point far beyond the end of any song");

    // A lane with no points is a fault of its own.
    EXPECT_EQ(check_automation_lane(lane_of(SendLevelTarget{2}, {})), "A send level lane has no points");
}

TEST(CheckAutomationLane, OrderOfPoints) {
    AutomationLane same = lane_of(PanTarget{}, {0.0, 0.5});
    // Two points at the same time count as out of order, because times must strictly rise.
    same.points[1].time = same.points[0].time;
    EXPECT_EQ(check_automation_lane(same), "The points of a pan lane are not in order");

    AutomationLane fraction_apart = same;
    // A difference of one in the fraction alone is enough to put the points in order.
    fraction_apart.points[1].time.fraction = 1;
    EXPECT_EQ(check_automation_lane(fraction_apart), std::nullopt);

    // Order is reported before range, even when the range fault comes first.
    AutomationLane both = lane_of(PanTarget{}, {2.0, 0.0, 0.0});
    // Point 0 holds 2.0, which is outside the pan range, while points 1 and 2 share tick 20.
    both.points[2].time = both.points[1].time;
    EXPECT_EQ(check_automation_lane(both), "The points of a pan lane are not in order");
}

TEST(CheckAutomationLane, ValueRangesPerTarget) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        AutomationTarget target;
        double value;
        bool passes;
    };
    // Bounds are inclusive. -0.0 compares equal to 0.0 and passes. Infinity fails even though
    // volume has no finite top, and NaN fails every range.
    const Case cases[] = {
        {PanTarget{}, -1.0, true},
        {PanTarget{}, 1.0, true},
        {PanTarget{}, 1.0000001, false},
        {PanTarget{}, -1.0000001, false},
        {VolumeTarget{}, 1e300, true},
        {VolumeTarget{}, 0.0, true},
        {VolumeTarget{}, -0.0, true},
        {VolumeTarget{}, -1e-300, false},
        {VolumeTarget{}, inf, false},
        {VolumeTarget{}, nan, false},
        {SendLevelTarget{1}, std::numeric_limits<double>::max(), true},
        {SendLevelTarget{1}, -0.5, false},
        {PluginSettingTarget{"p", "q"}, 1.0, true},
        {PluginSettingTarget{"p", "q"}, 1.5, false},
        {PluginSettingTarget{"p", "q"}, nan, false},
        {MuteTarget{}, 1.0, true},
        {MuteTarget{}, 0.0, true},
        {MuteTarget{}, -1.0, false},
    };
    for (const auto& c : cases) {
        // The value goes in as the second point after 0.0, which lies in every range here, so only
        // c.value can cause the fault.
        auto fault = check_automation_lane(lane_of(c.target, {0.0, c.value}));
        std::string name(automation_target_name(c.target));
        if (c.passes) {
            EXPECT_EQ(fault, std::nullopt) << name << " " << c.value;
        } else {
            EXPECT_EQ(fault, "A " + name + " value in this session is outside what Porterly can write")
                << name << " " << c.value;
        }
    }
    // Mute takes only 0.0 or 1.0. A value of 0.5 lies inside its range yet gets its own message.
    EXPECT_EQ(check_automation_lane(lane_of(MuteTarget{}, {0.0, 0.5, 1.0})),
              "A mute value in this session is neither on nor off, so Porterly cannot write it");
}

TEST(CheckAutomation, LaneCountTracksAndDuplicates) {
    // Each copy gets its own track number, so the full lane count has no duplicates and every
    // track exists.
    std::vector<AutomationLane> lanes(max_automation_lanes, lane_of(VolumeTarget{}, {1.0}));
    for (std::size_t i = 0; i < lanes.size(); ++i) lanes[i].track = i;
    EXPECT_EQ(check_automation(lanes, lanes.size()), std::nullopt);
    // The extra lane sits on a new track and the track count grows with it, so only the lane limit
    // is broken.
    lanes.push_back(lane_of(VolumeTarget{}, {1.0}, max_automation_lanes));
    EXPECT_EQ(check_automation(lanes, lanes.size()),
              "This session has more automation than Porterly converts (20001 lanes; the limit is 20000)");

    // Send level lanes on one track clash only when they share a send number.
    EXPECT_EQ(check_automation(std::vector{lane_of(SendLevelTarget{1}, {0.5}), lane_of(SendLevelTarget{2}, {0.5})}, 1),
              std::nullopt);
    EXPECT_EQ(check_automation(std::vector{lane_of(SendLevelTarget{1}, {0.5}), lane_of(SendLevelTarget{1}, {0.5})}, 1),
              "A track has two send level lanes, so Porterly cannot tell which one to keep");
    // Plug-in lanes on one track with different setting names are different targets.
    EXPECT_EQ(check_automation(std::vector{lane_of(PluginSettingTarget{"EQ", "gain"}, {0.5}),
                                           lane_of(PluginSettingTarget{"EQ", "freq"}, {0.5})},
                               1),
              std::nullopt);
    // The same target on two tracks is fine.
    EXPECT_EQ(check_automation(std::vector{lane_of(PanTarget{}, {0.0}, 0), lane_of(PanTarget{}, {0.0}, 1)}, 2),
              std::nullopt);

    // An empty lane on a missing track reports the missing track.
    EXPECT_EQ(check_automation(std::vector{lane_of(PanTarget{}, {}, 3)}, 3),
              "Some automation belongs to a track that is not in the session");
    // Lanes are checked in order: the first lane's own fault wins over a later duplicate.
    EXPECT_EQ(check_automation(std::vector{lane_of(MuteTarget{}, {0.5}), lane_of(PanTarget{}, {0.0}, 1),
                                           lane_of(PanTarget{}, {0.0}, 1)},
                               2),
              "A mute value in this session is neither on nor off, so Porterly cannot write it");
}

}  // namespace
}  // namespace porterly::core
