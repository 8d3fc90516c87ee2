#pragma once
// The desktop side's user-facing error: what happened, what is safe, what to do next, and the
// kind of failure. Also the failure record of a desktop operation that carries one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace porterly::desktop {

// The numbers are stable: the error is stored and compared by them.
enum class ErrorCategory : std::uint8_t {
    catalog_unavailable = 0,
    conversion_not_started = 1,
    conversion_not_tracked = 2,
    diagnostic_not_recorded = 3,
    input_not_accepted = 4,
    needs_app = 5,
    open_failed = 6,
    optional_feature_unavailable = 7,
    output_location = 8,
    permission_denied = 9,
    project_unreadable = 10,
    reply_unreadable = 11,
    return_not_possible = 12,
    saved_job_unreadable = 13,
    setting_not_saved = 14,
    unexpected = 15,
    version_mismatch = 16,
    window_part_missing = 17,
};

inline constexpr int error_category_count = 18;

// "catalog-unavailable", "conversion-not-started", ...
std::string_view category_label(ErrorCategory category);

struct AdvisedError {
    ErrorCategory category = ErrorCategory::unexpected;
    std::string what;
    std::string safe;
    std::string next;
    // Set once the failure has been recorded as a diagnostic.
    std::optional<std::string> diagnostic_id;

    bool operator==(const AdvisedError&) const = default;
};

AdvisedError advised_error(ErrorCategory category, std::string_view what, std::string_view safe,
                           std::string_view next);
// For a next step the caller has composed itself (with a path or an address in it).
AdvisedError advised_error_with_next(ErrorCategory category, std::string_view what, std::string_view safe,
                                     std::string next);

// what, safe and next joined by single blanks, for the error stream and native alerts.
std::string advice_one_line(const AdvisedError& error);

// A failure of a desktop operation: recorded as a diagnostic, shown through its advice.
struct HostFailure {
    std::string item;
    AdvisedError advice;  // without a diagnostic id
    std::optional<std::string> detail;
    std::string operation;

    bool operator==(const HostFailure&) const = default;
};

}  // namespace porterly::desktop
