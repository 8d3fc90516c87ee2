/*
 * Checks error categories and the one-line form of advised errors. category_label must give every
 * category a distinct, non-empty label made only of lowercase letters and hyphens. advice_one_line
 * joins the three texts built by advised_error or advised_error_with_next.
 */
#include "desktop/jobs/advised_error.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace porterly::desktop {
namespace {

TEST(AdvisedError, EveryCategoryHasItsOwnLabel) {
    EXPECT_EQ(category_label(ErrorCategory::catalog_unavailable), "catalog-unavailable");
    EXPECT_EQ(category_label(ErrorCategory::needs_app), "needs-app");
    EXPECT_EQ(category_label(ErrorCategory::optional_feature_unavailable), "optional-feature-unavailable");
    EXPECT_EQ(category_label(ErrorCategory::saved_job_unreadable), "saved-job-unreadable");
    EXPECT_EQ(category_label(ErrorCategory::window_part_missing), "window-part-missing");
    std::set<std::string> labels;
    // Casting each index below error_category_count visits every category. The set's size then
    // equals the count only if no two labels are the same.
    for (int i = 0; i < error_category_count; ++i) {
        auto label = category_label(static_cast<ErrorCategory>(i));
        EXPECT_FALSE(label.empty());
        for (char c : label) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '-') << label;
        labels.emplace(label);
    }
    EXPECT_EQ(labels.size(), static_cast<std::size_t>(error_category_count));
}

TEST(AdvisedError, OneLineFormJoinsTheThreeTextsWithBlanks) {
    auto error = advised_error(ErrorCategory::catalog_unavailable, "It failed.", "Nothing changed.", "Try again.");
    EXPECT_EQ(advice_one_line(error), "It failed. Nothing changed. Try again.");
    // advised_error leaves diagnostic_id empty.
    EXPECT_FALSE(error.diagnostic_id);
    // The with-next form keeps the category it is given and places the next-step text last in the
    // joined line.
    auto composed = advised_error_with_next(ErrorCategory::open_failed, "a", "b", "Open /x again.");
    EXPECT_EQ(composed.category, ErrorCategory::open_failed);
    EXPECT_EQ(advice_one_line(composed), "a b Open /x again.");
}

}  // namespace
}  // namespace porterly::desktop
