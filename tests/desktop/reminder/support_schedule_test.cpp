/*
 * Tests the support reminder, which has three parts. A strict reader and writer handle its small
 * JSON record. step_support_reminder is a pure step: it takes the state and one input event and
 * returns a new state, an action (show, hide or none) and a store instruction. SupportReminder
 * ties that step to support-reminder.json in a data folder. The tests trace the schedule: a first
 * showing fourteen days after first seen, then at most two more, thirty days apart, and only when
 * idle long enough with no job running. Bad files turn the reminder off or are set aside, and a
 * showing that cannot be recorded is not shown.
 */
#include "desktop/reminder/support_schedule.h"

#include <gtest/gtest.h>

#include "desktop/reminder/support_store.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
// All times are whole seconds; start_time is a fixed base so the expected file text can be written
// out exactly.
constexpr std::int64_t day = 86'400;
constexpr std::int64_t start_time = 1'700'000'000;

// Only exact plain integers, exactly one v of 1, all five known members, the right types and
// lower-case status values are valid. A shownCount above zero with lastShownAt 0 is refused.
// Member order and surrounding whitespace do not matter. A v other than 1 means newer_version
// whatever else is present. More than 256 bytes is too_big, even if it is all spaces.
TEST(SupportReminderFile, StrictReader) {
    struct Case {
        std::string text;
        ReminderFileState state;
    };
    const Case cases[] = {
        {R"({"v":1,"firstSeenAt":5,"shownCount":0,"lastShownAt":0,"status":"none"})", ReminderFileState::valid},
        {R"( {"status":"declined","v":1,"firstSeenAt":5,"shownCount":3,"lastShownAt":9} )", ReminderFileState::valid},
        {R"({"v":1,"firstSeenAt":5,"shownCount":1,"lastShownAt":0,"status":"none"})", ReminderFileState::refused},
        {R"({"v":1,"firstSeenAt":5e0,"shownCount":0,"lastShownAt":0,"status":"none"})", ReminderFileState::refused},
        {R"({"v":1,"firstSeenAt":5.0,"shownCount":0,"lastShownAt":0,"status":"none"})", ReminderFileState::refused},
        {R"({"v":1,"firstSeenAt":5,"shownCount":-0,"lastShownAt":0,"status":"none"})", ReminderFileState::refused},
        {R"({"v":1,"v":1,"firstSeenAt":5,"shownCount":0,"lastShownAt":0,"status":"none"})", ReminderFileState::refused},
        {R"({"v":1,"firstSeenAt":5,"shownCount":0,"lastShownAt":0,"status":"none","x":1})", ReminderFileState::refused},
        {R"({"v":1,"firstSeenAt":10000000000000000,"shownCount":0,"lastShownAt":0,"status":"none"})", ReminderFileState::refused},
        {R"({"v":1,"firstSeenAt":5,"shownCount":0,"lastShownAt":0,"status":"None"})", ReminderFileState::refused},
        {R"({"v":1,"firstSeenAt":5,"shownCount":0,"lastShownAt":0})", ReminderFileState::refused},
        {R"({"v":1,"firstSeenAt":"5","shownCount":0,"lastShownAt":0,"status":"none"})", ReminderFileState::refused},
        {R"({"v":1,"firstSeenAt":5,"shownCount":0,"lastShownAt":0,"status":1})", ReminderFileState::refused},
        {R"({"v":2})", ReminderFileState::newer_version},
        {R"({"v":1.5,"anything":[]})", ReminderFileState::newer_version},
        {"not json", ReminderFileState::refused},
        {std::string(257, ' '), ReminderFileState::too_big},
    };
    for (const Case& c : cases) EXPECT_EQ(read_support_state(c.text).state, c.state) << c.text;
    // The writer uses a fixed member order with no spaces, and reading its output gives back an
    // equal record.
    EXPECT_EQ(reminder_record_text({5, 1, 9, ReminderStatus::declined}),
              R"({"v":1,"firstSeenAt":5,"shownCount":1,"lastShownAt":9,"status":"declined"})");
    const ReminderRecord shown{start_time, 2, start_time + 40 * day, ReminderStatus::none};
    EXPECT_EQ(read_support_state(reminder_record_text(shown)).record, shown);
}

// A due reminder shows under this context. The tests below derive other contexts from it by
// changing idle_seconds or job_running.
ReminderContext ready() { return ReminderContext{false, false, false, true, 30}; }

// Trace: a start with no file writes a record and does nothing else. One second before fourteen
// days, nothing shows. At fourteen days, 29 idle seconds is not enough and 30 shows it. A running
// job hides it. Each later showing is due exactly thirty days after the previous one; one second
// earlier gives none. After three showings, nothing shows even 300 days later.
TEST(SupportReminderSchedule, ShowsAfterFourteenDaysAtMostThreeTimesThirtyDaysApart) {
    ReminderState state;
    ReminderInput start{ReminderEvent::start, {ReminderFileState::missing, {}}, start_time, {}, false};
    ReminderStep step = step_support_reminder(state, start);
    EXPECT_EQ(step.store, ReminderStore::write);
    EXPECT_EQ(step.action, ReminderAction::none);
    state = step.state;

    auto tick = [&](std::int64_t now, ReminderContext context) {
        // Ticks carry no file state; only a start event reads the file.
        ReminderStep out = step_support_reminder(state, ReminderInput{ReminderEvent::tick, {}, now, context, false});
        state = out.state;
        return out.action;
    };
    EXPECT_EQ(tick(start_time + 14 * day - 1, ready()), ReminderAction::none);
    ReminderContext idle_29 = ready();
    idle_29.idle_seconds = 29;
    EXPECT_EQ(tick(start_time + 14 * day, idle_29), ReminderAction::none);
    EXPECT_EQ(tick(start_time + 14 * day, ready()), ReminderAction::show);
    ReminderContext busy = ready();
    busy.job_running = true;
    EXPECT_EQ(tick(start_time + 14 * day + 5, busy), ReminderAction::hide);
    std::int64_t later = start_time + 14 * day;
    for (int shown = 2; shown <= 3; ++shown) {
        EXPECT_EQ(tick(later + 30 * day - 1, ready()), ReminderAction::none);
        later += 30 * day;
        EXPECT_EQ(tick(later, ready()), ReminderAction::show) << shown;
        // Closing the reminder gives no action, and this step's state is discarded, so the test
        // clears visible itself before the next tick.
        EXPECT_EQ(step_support_reminder(state, ReminderInput{ReminderEvent::closed, {}, later, {}, false}).action,
                  ReminderAction::none);
        state.visible = false;
    }
    EXPECT_EQ(state.record->shown_count, 3);
    EXPECT_EQ(tick(later + 300 * day, ready()), ReminderAction::none);
}

// A file that is newer, unreadable or too big turns the reminder off and leaves the file alone. A
// refused file is set aside and replaced by a fresh record. A tick before any start leaves the
// state exactly as it was.
TEST(SupportReminderSchedule, BadFilesTurnItOffOrAreSetAside) {
    ReminderState fresh;
    for (ReminderFileState off : {ReminderFileState::newer_version, ReminderFileState::unreadable, ReminderFileState::too_big}) {
        ReminderStep step = step_support_reminder(fresh, ReminderInput{ReminderEvent::start, {off, {}}, start_time, {}, false});
        EXPECT_EQ(step.state.phase, ReminderPhase::off);
        EXPECT_EQ(step.store, ReminderStore::nothing);
    }
    ReminderStep refused = step_support_reminder(
        fresh, ReminderInput{ReminderEvent::start, {ReminderFileState::refused, {}}, start_time, {}, false});
    EXPECT_EQ(refused.store, ReminderStore::set_aside_then_write);
    EXPECT_EQ(step_support_reminder(fresh, ReminderInput{ReminderEvent::tick, {}, start_time, ready(), false}).state, fresh);
}

// The data folder does not exist yet, and the first start still writes a fresh record into it. A
// decline hides the reminder and stores status "declined". A damaged file is renamed with a
// ".unreadable" suffix, while a newer one stays byte for byte and never shows.
TEST(SupportReminderStore, FirstStartWritesAFreshRecordAndAShowingNeedsItsRecord) {
    testing::TempDir dir;
    fs::path data = dir / "data";
    SupportReminder reminder(data);
    EXPECT_EQ(reminder.handle(ReminderEvent::start, {}, start_time), ReminderAction::none);
    EXPECT_EQ(testing::read_file(data / "support-reminder.json"),
              R"({"v":1,"firstSeenAt":1700000000,"shownCount":0,"lastShownAt":0,"status":"none"})");
    EXPECT_EQ(reminder.handle(ReminderEvent::tick, ready(), start_time + 14 * day), ReminderAction::show);
    EXPECT_EQ(reminder.handle(ReminderEvent::decline, {}, start_time + 14 * day), ReminderAction::hide);
    EXPECT_NE(testing::read_file(data / "support-reminder.json").find("\"status\":\"declined\""), std::string::npos);

    // A damaged file is set aside; a file from a newer version is left alone and nothing shows.
    testing::TempDir other;
    testing::write_file(other / "support-reminder.json", "{oops");
    SupportReminder damaged(other.path());
    damaged.handle(ReminderEvent::start, {}, start_time);
    EXPECT_EQ(testing::read_file(other / "support-reminder.json.unreadable"), "{oops");
    testing::write_file(other / "support-reminder.json", R"({"v":2})");
    SupportReminder newer(other.path());
    newer.handle(ReminderEvent::start, {}, start_time);
    EXPECT_EQ(newer.handle(ReminderEvent::tick, ready(), start_time + 100 * day), ReminderAction::none);
    EXPECT_EQ(testing::read_file(other / "support-reminder.json"), R"({"v":2})");
}

// A write goes through a sibling ".next" file. When that path is a folder, the write fails,
// persisted becomes false and the due showing is held back. The stored shownCount stays 0, and the
// next day's tick still shows nothing.
TEST(SupportReminderStore, AShowingThatCannotBeRecordedIsNotShown) {
    testing::TempDir dir;
    SupportReminder reminder(dir.path());
    reminder.handle(ReminderEvent::start, {}, start_time);
    // The record can no longer be replaced: its ".next" is a folder.
    fs::create_directories(dir / "support-reminder.json.next");
    EXPECT_EQ(reminder.handle(ReminderEvent::tick, ready(), start_time + 14 * day), ReminderAction::none);
    EXPECT_FALSE(reminder.state().persisted);
    EXPECT_EQ(reminder.handle(ReminderEvent::tick, ready(), start_time + 15 * day), ReminderAction::none);
    EXPECT_NE(testing::read_file(dir / "support-reminder.json").find("\"shownCount\":0"), std::string::npos);
}

}  // namespace
}  // namespace porterly::desktop
