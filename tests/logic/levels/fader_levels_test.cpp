/*
 * Tests for Logic fader levels. decode_logic_fader turns an 8.24 fixed-point fader word into a
 * linear gain. read_logic_static_levels first checks the document against the intake's revision,
 * then pairs each track identity with its gain. decode_volume_events and translate_logic_volume
 * turn track automation events into volume lanes, or refuse what they cannot map. Projects are
 * built with LogicProjectBuilder, written to a temporary bundle and read back with
 * read_logic_intake_any_rate. The same project data bytes then go to the level readers along with
 * that intake.
 */
#include "logic/levels/fader_levels.h"

#include <gtest/gtest.h>

#include "core/bytes/sha256.h"
#include "logic/automation_builder.h"
#include "logic/intake/logic_intake.h"
#include "support/temp_dir.h"

namespace porterly::logic {
namespace {

using namespace testing;

// 90.0 in 8.24 fixed point, which decodes to a gain of exactly 1.0.
constexpr std::uint32_t unity = 0x5A00'0000;

TEST(FaderLevelsTest, DecodesFaderWords) {
    EXPECT_EQ(decode_logic_fader(unity).value(), 1.0);
    EXPECT_EQ(decode_logic_fader(0).value(), 0.0);
    // The gain is the square of the word's value over 90: 0x7F000000 is 127.0, giving (127 / 90)^2
    // ≈ 1.99. This is the largest admitted word; one unit more is refused.
    EXPECT_NEAR(decode_logic_fader(0x7F00'0000).value(), (127.0 / 90) * (127.0 / 90), 1e-12);
    auto over = decode_logic_fader(0x7F00'0001);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "Native fader word exceeds the admitted 8.24 range");
    EXPECT_EQ(over.error().operation, "decode Logic fader");
}

class LevelsTest : public ::testing::Test {
protected:
    LogicIntake intake_of(const LogicProjectBuilder& project) {
        project.write(dir_ / "song.logicx");
        // Any sample rate is accepted here, and value() assumes the read succeeds.
        return read_logic_intake_any_rate(dir_ / "song.logicx").value();
    }
    porterly::testing::TempDir dir_;
};

TEST_F(LevelsTest, ReadsStaticLevelsWithTheirMirror) {
    LogicProjectBuilder project(2514);
    project.add_track({.name = "Keys"});
    // A fader_word of 0 gives a gain of 0.0, while Keys keeps the builder's default word, which
    // decodes to 1.0.
    project.add_track({.name = "Bass", .fader_word = 0});
    LogicIntake intake = intake_of(project);
    ByteBuffer bytes = project.project_data();
    auto levels = read_logic_static_levels(bytes, intake);
    ASSERT_TRUE(levels) << levels.error().message;
    EXPECT_EQ(*levels, (std::vector<StaticLevel>{{intake.tracks[0].identity, 1.0}, {intake.tracks[1].identity, 0.0}}));

    // Byte 85 of the channel record holds the fader mirror. Changing it also changes the document,
    // so the revision check fails first.
    bytes[intake.tracks[0].channel_offset + 85] = 0;
    auto mirror = read_logic_static_levels(bytes, intake);
    ASSERT_FALSE(mirror);
    EXPECT_EQ(mirror.error().item, "source revision");  // the changed byte is seen before anything is parsed
    // Refreshing the revision to match the changed bytes lets the read reach the mirror, which no
    // longer agrees with the fader word.
    intake.revision = core::sha256_hex(as_text(bytes));
    EXPECT_EQ(read_logic_static_levels(bytes, intake).error().message,
              "Native fader mirror disagrees with its fixed-point word; channel format may have changed");

    LogicProjectBuilder other(2512);
    other.add_track({.name = "Keys"});
    // Static levels are read only for layout 2514 here, and the refusal's item names the layout.
    EXPECT_EQ(read_logic_static_levels(other.project_data(), intake_of(other)).error().item, "2512");
}

TEST(VolumeEventsTest, AdmitsReadModeVolumePoints) {
    LogicTrack track;
    track.name = "Keys";
    track.identity = "id";
    // Each record goes through decode_automation_event with no extra records.
    auto decode = [](std::vector<ByteBuffer> records) {
        std::vector<LogicAutomationEvent> events;
        for (const ByteBuffer& record : records) events.push_back(decode_automation_event({record, {}}));
        return events;
    };
    // The fields are event type, position, value word, parameter and flags. A lane where no point
    // carries a flag is refused.
    auto unmarked = decode({automation_event(0x50, 0, unity, 7, 0), automation_event(0x50, 10, 0, 7, 0)});
    EXPECT_FALSE(decode_volume_events(track, unmarked, false));
    auto marked = decode({automation_event(0x50, 0, unity, 7, 0), automation_event(0x50, 10, 0, 7, 0x41),
                          automation_event(0x50, 20, unity, 7, 0)});
    // One point flagged 0x41 is enough to admit the lane.
    auto lane = decode_volume_events(track, marked, false);
    ASSERT_TRUE(lane) << lane.error().message;
    EXPECT_EQ(lane->points, (std::vector<VolumePoint>{{0, 1.0, 0.0, true}, {10, 0.0, 0.0, true}, {20, 1.0, 0.0, false}}));

    auto flag_64 = decode({automation_event(0x50, 0, unity, 7, 64)});
    // Flag 64 is refused unless the third argument is true.
    EXPECT_FALSE(decode_volume_events(track, flag_64, false));
    EXPECT_TRUE(decode_volume_events(track, flag_64, true));

    struct Case {
        ByteBuffer record;
        std::string_view message;
    };
    for (const Case& c : {Case{automation_event(0x8050, 0, 0, 7, 1), "Relative automation for fader 7 requires a separate trim mapping"},
                          Case{automation_event(0x53, 0, 0, 9, 1), "Plugin automation at insert3, parameter9 requires a compatible plugin mapping"},
                          Case{automation_event(0x2053, 0, 0, 9, 1), "Native automation event type0x2053 is not decoded"},
                          Case{automation_event(0x50, 0, 0, 10, 1), "Automation controls fader parameter 10; this profile translates Volume7 only"}}) {
        auto refused = decode_volume_events(track, decode({c.record}), false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, c.message);
        EXPECT_EQ(refused.error().item, "Keys");
    }
    // Flag value 2 is unrecognized, and the detail names it in hex.
    auto strange = decode_volume_events(track, decode({automation_event(0x50, 0, unity, 7, 2)}), false);
    ASSERT_FALSE(strange);
    EXPECT_EQ(strange.error().detail, " unrecognized volume point flags 0x2");
    std::vector<LogicAutomationEvent> extra = decode({automation_event(0x50, 0, unity, 7, 1)});
    extra[0].extra = {0x8C, 0x8D};
    // Extra native records are listed by their byte values in decimal: 0x8C and 0x8D become 140
    // and 141.
    EXPECT_EQ(decode_volume_events(track, extra, false).error().detail, "extra native records [140, 141]");
}

TEST_F(LevelsTest, TranslatesReadModeVolumeLanes) {
    LogicProjectBuilder project(2514);
    project.add_track({.name = "Keys"});
    project.add_track({.name = "Bass"});
    // Automation is keyed by object id, and 1001 is Bass, the second track.
    add_automation(project, {{1001, {automation_event(0x50, 0, unity, 7, 1), automation_event(0x50, 960, 0, 7, 1)}}});
    LogicIntake intake = intake_of(project);
    auto lanes = translate_logic_volume(project.project_data(), intake);
    ASSERT_TRUE(lanes) << lanes.error().message << " " << lanes.error().item;
    ASSERT_EQ(lanes->size(), 1U);
    // Lanes are keyed by track number, 2 for Bass, and Keys has no lane.
    EXPECT_EQ(lanes->at(2).track, intake.tracks[1].identity);
    EXPECT_EQ(lanes->at(2).points.size(), 2U);

    LogicProjectBuilder off(2514);
    // An automation_switch of 129 turns the track's automation off while its mode stays Read,
    // which is refused.
    off.add_track({.name = "Keys", .automation_switch = 129});
    add_automation(off, {{1000, {automation_event(0x50, 0, unity, 7, 1)}}});
    EXPECT_EQ(translate_logic_volume(off.project_data(), intake_of(off)).error().message,
              "Track automation is disabled while its mode is Read");

    LogicProjectBuilder unknown(2514);
    unknown.add_track({.name = "Keys"});
    add_automation(unknown, {{1000, {automation_event(0x50, 0, unity, 7, 1)}}});
    // An extra environment object with id 5 that belongs to no track.
    unknown.chunks_after = [](ProjectDataBuilder& doc) {
        ByteBuffer object(176);
        put_le(object, 16, 5, 4);
        doc.add("Envi", object);
    };
    ByteBuffer bytes = unknown.project_data();
    LogicIntake unknown_intake = intake_of(unknown);
    unknown_intake.tracks[0].object_id = 5;  // the folder's target is no track now
    EXPECT_EQ(translate_logic_volume(bytes, unknown_intake).error().message,
              "Automation targets an output/auxiliary or unknown arrange track");

    LogicProjectBuilder region(2514);
    region.add_track({.name = "Keys"});
    // An automation event placed among a region's event lines is refused rather than dropped.
    region.add_region(1, "Riff", 0, 960).line(automation_event(0x50, 0, unity, 7, 1));
    EXPECT_EQ(translate_logic_volume(region.project_data(), intake_of(region)).error().message,
              "Region/unbound automation requires its own mapping; no parameter data was discarded");

    LogicProjectBuilder legacy(2505);
    legacy.add_track({.name = "Keys"});
    // Layout 2505 has no volume profile, so the refusal's item is "profile".
    EXPECT_EQ(translate_logic_volume(legacy.project_data(), intake_of(legacy)).error().item, "profile");

    LogicProjectBuilder none(2514);
    none.add_track({.name = "Keys"});
    // require_read_volume_lane refuses a project that has no volume lane, with the item "volume".
    EXPECT_EQ(require_read_volume_lane(none.project_data(), intake_of(none)).error().item, "volume");
}

}  // namespace
}  // namespace porterly::logic
