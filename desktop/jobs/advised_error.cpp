/*
 * Maps each ErrorCategory to a stable text label and builds AdvisedError values from borrowed
 * text, with the diagnostic id left unset. The one-line form joins the three advice parts with
 * single blanks.
 */
#include "desktop/jobs/advised_error.h"

#include <array>
#include <utility>

namespace porterly::desktop {

namespace {
// Ordered to match the enum's numbers, so a category's label is found by using its number as the
// index; error_category_count fixes the size.
constexpr std::array<std::string_view, error_category_count> labels{
    "catalog-unavailable",
    "conversion-not-started",
    "conversion-not-tracked",
    "diagnostic-not-recorded",
    "input-not-accepted",
    "needs-app",
    "open-failed",
    "optional-feature-unavailable",
    "output-location",
    "permission-denied",
    "project-unreadable",
    "reply-unreadable",
    "return-not-possible",
    "saved-job-unreadable",
    "setting-not-saved",
    "unexpected",
    "version-mismatch",
    "window-part-missing",
};
}  // namespace

std::string_view category_label(ErrorCategory category) {
    auto index = static_cast<std::size_t>(category);
    // A value past the table's end, such as 18 read back from storage, gets the label of
    // unexpected instead of reading out of bounds.
    return index < labels.size() ? labels[index] : "unexpected";
}

AdvisedError advised_error(ErrorCategory category, std::string_view what, std::string_view safe,
                           std::string_view next) {
    return advised_error_with_next(category, what, safe, std::string(next));
}

AdvisedError advised_error_with_next(ErrorCategory category, std::string_view what, std::string_view safe,
                                     std::string next) {
    return AdvisedError{category, std::string(what), std::string(safe), std::move(next), std::nullopt};
}

std::string advice_one_line(const AdvisedError& error) {
    return error.what + " " + error.safe + " " + error.next;
}

}  // namespace porterly::desktop
