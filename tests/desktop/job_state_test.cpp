/*
 * Checks that serialize_check_state writes each State phase with its members in a fixed order on a
 * single line, escaping quotes and newlines. It also checks that a path which is not UTF-8, even
 * one nested inside a reply, fails the whole write.
 */
#include <gtest/gtest.h>

#include "desktop/jobs/job_state.h"
#include "job_fixtures.h"

namespace porterly::desktop {
namespace {

TEST(JobState, EachPhaseWritesItsMembersInFixedOrderOnOneLine) {
    State running{State::Running{"17", "Say \"wait\"\nthen check"}};
    EXPECT_EQ(serialize_check_state(running).value(),
              R"({"phase":"running","id":"17","detail":"Say \"wait\"\nthen check"})");

    core::Json view = core::Json::object();
    view["headline"] = "Done";
    State finished{State::Finished{"18", view, testing::converted_reply("/p/out/session.rpp"), false}};
    EXPECT_EQ(serialize_check_state(finished).value(),
              R"({"phase":"finished","id":"18","view":{"headline":"Done"},"reply":{"kind":"converted",)"
              R"("result":"/p/out/session.rpp","report":"{\"notice\":\"done\"}"},"can_return":false})");

    // The sixth Failure field does not appear in the written issue.
    Failure issue{"REFUSED", "check saved conversion", "/jobs/19", "Stopped", "Check", "hidden cause"};
    State interrupted{State::Interrupted{"19", issue, std::nullopt}};
    EXPECT_EQ(serialize_check_state(interrupted).value(),
              R"({"phase":"interrupted","id":"19","issue":{"status":"REFUSED","operation":"check saved conversion",)"
              R"("item":"/jobs/19","detail":"Stopped","recovery":"Check"},"publication":null})");
    std::get<State::Interrupted>(interrupted.value).publication = "/p/.porterly-job-abc";
    EXPECT_TRUE(serialize_check_state(interrupted).value().ends_with(R"("publication":"/p/.porterly-job-abc"})"));
}

TEST(JobState, APathThatIsNotUtf8FailsTheWholeWrite) {
    Failure issue{"REFUSED", "op", "item", "detail", "recovery", ""};
    State interrupted{State::Interrupted{"19", issue, std::filesystem::path("/p/\xFF")}};
    auto written = serialize_check_state(interrupted);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "path contains invalid UTF-8 characters");

    // The invalid byte is in the nested reply's result path, so nested paths are checked as well.
    State finished{State::Finished{"18", core::Json::object(), testing::converted_reply("/p/\xFE/session.rpp"), true}};
    EXPECT_EQ(serialize_check_state(finished).error(), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace porterly::desktop
