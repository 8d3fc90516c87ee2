/*
 * Tests the process-wide stop flag and progress sink. Each test body runs through in_child and
 * returns an empty string on success, or a description of the first mismatch otherwise.
 * check_cancelled gives a value while the flag is down and gives the single cancelled problem once
 * it is raised.
 */
#include "core/errors/cancellation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/in_child.h"

namespace porterly::core {
namespace {

using porterly::testing::in_child;

TEST(Cancellation, RaisedFlagGivesTheOneCancelledProblem) {
    std::string outcome = in_child([] {
        // Before the flag is raised, check_cancelled gives a value, not a problem.
        if (!check_cancelled().has_value()) return std::string("cancelled before the flag was raised");
        raise_stop_flag();
        auto first = check_cancelled();
        // Raising the flag a second time gives an equal problem, not a new one.
        raise_stop_flag();
        auto second = check_cancelled();
        if (first.has_value() || second.has_value()) return std::string("flag not seen");
        const Problem& problem = first.error();
        if (problem.operation != "publish conversion" || problem.item != "uncommitted attempt" ||
            problem.message != "You stopped the conversion before anything was saved" ||
            problem.advice != "Inputs are preserved. Retry with a fresh destination when ready" ||
            !problem.detail.empty() || problem.code != ProblemCode::cancelled)
            return std::string("wrong texts: ") + problem.message;
        if (!(second.error() == problem)) return std::string("second stop changed the problem");
        if (code_text(problem.code) != "CANCELLED") return std::string("wrong code text");
        return std::string();
    });
    EXPECT_EQ(outcome, "");
}

TEST(Cancellation, ProgressGoesToTheInstalledSinkOnly) {
    std::string outcome = in_child([] {
        report_progress("checking", 0, 4);  // dropped: no sink yet
        std::vector<std::string> steps;
        // The sink receives the stage, the work done and the total for each report made after it
        // is installed.
        install_progress_sink([&](std::string_view stage, std::uint64_t done, std::uint64_t total) {
            steps.push_back(std::string(stage) + " " + std::to_string(done) + "/" + std::to_string(total));
        });
        report_progress("writing", 1, 4);
        report_progress("done", 4, 4);
        if (steps != std::vector<std::string>{"writing 1/4", "done 4/4"}) return std::string("unexpected steps");
        return std::string();
    });
    EXPECT_EQ(outcome, "");
}

}  // namespace
}  // namespace porterly::core
