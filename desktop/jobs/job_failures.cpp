/*
 * Builds the fixed failure values of the desktop job code. Saved-record refusals go through
 * core::refuse with one operation name and one advice text and become a Failure, with the I/O and
 * parse variants adding a cause. host_failure_from_failure folds a Failure's item and detail into
 * user text. The other builders pair an ErrorCategory with fixed what, safe and next texts, the
 * affected item and an operation name, and put any system error text in the detail.
 */
#include "desktop/jobs/job_failures.h"

#include <utility>

#include "desktop/records/record_layer.h"
#include "core/text/utf8.h"

namespace porterly::desktop {

namespace {

// Shared by every saved-record refusal here, including lease_open_failure, so they all report the
// same operation.
constexpr std::string_view saved_record_operation = "check saved conversion";
// Used as the start of the next step for folder and setting failures, each of which appends its
// own ending.
constexpr std::string_view disk_text = "Make sure your computer's disk is not full";

}  // namespace

std::string file_name_text(const std::filesystem::path& path) {
    if (!path.has_filename()) return {};
    // Bytes that are not valid UTF-8 are replaced so the name can go into user text. A path such
    // as "/jobs/" has an empty filename and gives empty text.
    return core::repair_utf8(path.filename().native());
}

Failure saved_record_failure(const std::filesystem::path& path, std::string_view message) {
    return failure_from_problem(core::refuse(saved_record_operation, path.native(), message, saved_record_advice));
}

Failure saved_record_io_failure(const std::filesystem::path& path, const core::IoError& error) {
    // The message is the plain text of the I/O error, while the cause keeps the error's display
    // form.
    Failure failure = saved_record_failure(path, core::io_error_text(error));
    failure.cause = error.display();
    return failure;
}

Failure saved_record_parse_failure(const std::filesystem::path& path, std::string_view cause) {
    // Every parse failure shows the same message; the parser's own reason goes only into the
    // cause.
    Failure failure = saved_record_failure(path, "This saved record is damaged or incomplete");
    failure.cause = std::string(cause);
    return failure;
}

Failure lease_open_failure(const std::filesystem::path& lease, const core::IoError& error) {
    return failure_from_problem(core::refuse(saved_record_operation, lease.native(), error, saved_record_advice));
}

HostFailure host_failure_from_failure(ErrorCategory category, std::string_view operation, const Failure& failure,
                                      std::string_view safe) {
    std::string_view detail = failure.detail;
    while (!detail.empty() && detail.back() == '.') detail.remove_suffix(1);
    std::string what = failure.item + ": " + std::string(detail) + ".";
    // The Failure's recovery becomes the next step. The HostFailure detail stays empty because the
    // Failure's detail is already part of the what text.
    return HostFailure{failure.item, advised_error_with_next(category, what, safe, failure.recovery), std::nullopt,
                       std::string(operation)};
}

HostFailure folder_permission_failure(std::string_view operation, const std::filesystem::path& item,
                                      const core::IoError& error) {
    // The item is the folder path as repaired UTF-8, and the system error's display text becomes
    // the detail.
    return HostFailure{core::repair_utf8(item.native()),
                       advised_error(ErrorCategory::permission_denied,
                                     "Your computer did not let Porterly use that folder.",
                                     "Nothing in that folder was changed.",
                                     "Choose a folder you own, or allow Porterly to use this one in your computer's "
                                     "privacy settings, then try again."),
                       error.display(), std::string(operation)};
}

HostFailure conversion_folder_failure(const std::filesystem::path& item, std::string_view detail) {
    return HostFailure{core::repair_utf8(item.native()),
                       advised_error_with_next(ErrorCategory::conversion_not_started,
                                               "Porterly could not prepare a folder to hold this conversion.",
                                               "Nothing was started and your files are untouched.",
                                               std::string(disk_text) + ", then convert again."),
                       std::string(detail), "prepare conversion folder"};
}

HostFailure migration_failure(const std::filesystem::path& item, const core::IoError& error) {
    return HostFailure{core::repair_utf8(item.native()),
                       advised_error(ErrorCategory::saved_job_unreadable,
                                     "Porterly could not move all of your earlier jobs to its new folder.",
                                     "Nothing was deleted or overwritten, and the jobs it did not move are still "
                                     "where they were.",
                                     "Make sure your computer's disk is not full, then open Porterly again to "
                                     "continue."),
                       error.display(), "move earlier jobs"};
}

HostFailure setting_save_failure(std::string_view cause) {
    // The item is a fixed file name rather than a path, and the caller's cause becomes the detail.
    return HostFailure{"preferences.json",
                       advised_error_with_next(ErrorCategory::setting_not_saved,
                                               "Porterly could not save this setting.",
                                               "The setting still applies until you quit, and your projects and "
                                               "jobs are untouched.",
                                               std::string(disk_text) + ", then change the setting again."),
                       std::string(cause), "save a setting"};
}

HostFailure output_location_failure(std::string_view what, std::string_view next, std::optional<std::string> detail) {
    // The caller supplies the what and next texts. Only the category, safe text, item label and
    // operation are fixed here.
    return HostFailure{"output location",
                       advised_error(ErrorCategory::output_location, what,
                                     "Your projects and any existing folders are untouched.", next),
                       std::move(detail), "check conversion paths"};
}

}  // namespace porterly::desktop
