/*
 * Runs the start-up sequence and builds the alert texts the user sees. run_startup_checks takes
 * the instance lock first and returns at once when another copy holds it. Otherwise it moves the
 * earlier build's jobs, then reads the old run marker before writing its own. Every failure is
 * recorded in diagnostics. Only migration failures and the abnormal-run warning become alerts;
 * lock and marker failures are recorded without one.
 */
#include "desktop/startup/startup_checks.h"

#include "core/errors/problem.h"

#include "desktop/diagnostics/advised_recording.h"
#include "desktop/startup/migration.h"
#include "desktop/startup/run_marker.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

AdvisedError already_open_error() {
    return advised_error(ErrorCategory::input_not_accepted, "Porterly is already open, so this second copy will close.",
                         "Your projects and any running conversion are untouched.",
                         "Switch to the open Porterly window.");
}

AdvisedError start_failure_error() {
    return advised_error(ErrorCategory::unexpected, "Porterly could not start.",
                         "Your projects and any running conversion are untouched.",
                         "Open Porterly again; if it keeps failing, reinstall the app.");
}

// Example: with diagnostic_id "D7" the text ends in " Reference D7."; without an id, only the
// one-line advice is returned.
std::string alert_text(const AdvisedError& error) {
    std::string text = advice_one_line(error);
    if (error.diagnostic_id) text += " Reference " + *error.diagnostic_id + ".";
    return text;
}

namespace {

// Without places (an unknown home or a data folder with no parent) the check is skipped silently.
// A successful move raises no alert, whether or not it produced a receipt.
void check_earlier_jobs(Diagnostics& diagnostics, const fs::path& data_folder, const std::optional<fs::path>& home,
                        std::vector<std::string>& alerts) {
    auto places = earlier_build_places(data_folder, home);
    if (!places) return;
    auto migrated = migrate_earlier_jobs(*places);
    if (!migrated) alerts.push_back(alert_text(record_advised_error(diagnostics, migrated.error())));
}

void check_run_marker(Diagnostics& diagnostics, const fs::path& data_folder, pid_t own_pid,
                      std::vector<std::string>& alerts) {
    std::error_code error;
    fs::create_directories(data_folder, error);
    // The old marker must be read before write_run_marker replaces it with this pid; otherwise the
    // previous run could never be detected. If the folder cannot be created, the marker is neither
    // read nor written.
    std::optional<std::uint32_t> abnormal = error ? std::nullopt : abnormal_previous_run(data_folder, own_pid);
    auto written = error ? std::expected<void, int>(std::unexpected(error.value())) : write_run_marker(data_folder, own_pid);
    // Because this return comes first, a marker that cannot be written also drops any abnormal-run
    // warning. The failure is recorded, but no alert is raised.
    if (!written) {
        record_shell_failure(diagnostics, "record this run", "run marker",
                             advised_error(ErrorCategory::diagnostic_not_recorded,
                                           "Porterly could not record this run, so it cannot warn you if it ends "
                                           "unexpectedly.",
                                           "Nothing was changed.",
                                           "Check Recent jobs & recovery if Porterly closes unexpectedly."),
                             core::IoError::from_errno(written.error()).display());
        return;
    }
    if (!abnormal) return;
    // Example: an old marker holding 4211 gives the cause "run 4211 did not end normally".
    std::vector<std::string> causes{"run " + std::to_string(*abnormal) + " did not end normally"};
    std::string id = diagnostics.record("previous run", "Porterly", causes, DiagnosticSource::shell);
    AdvisedError warning = advised_error(
        ErrorCategory::unexpected,
        "Porterly did not close normally last time, so a conversion that was running may have stopped part way.",
        "Your projects were not changed.", "Open Recent jobs & recovery to check it before converting again.");
    alerts.push_back(alert_text(advised_error_reply(warning, id)));
}

}  // namespace

StartupChecks run_startup_checks(Diagnostics& diagnostics, const fs::path& data_folder,
                                 const std::optional<fs::path>& home, pid_t own_pid) {
    StartupChecks checks;
    InstanceLock lock = take_instance_lock(data_folder);
    // When another copy holds the lock, nothing else runs, so a second copy never moves jobs or
    // touches the run marker.
    if (lock.outcome == InstanceLock::Outcome::held_elsewhere) {
        checks.already_open = true;
        return checks;
    }
    if (lock.outcome == InstanceLock::Outcome::taken) {
        // The descriptor passes to the caller, and the flock lasts only while it stays open.
        checks.lock_fd = lock.fd;
    } else {
        record_shell_failure(diagnostics, "check for another copy", "instance lock",
                             advised_error(ErrorCategory::optional_feature_unavailable,
                                           "Porterly could not check whether another copy is open.",
                                           "Nothing was changed.", "Avoid opening a second copy while a conversion runs."),
                             core::IoError::from_errno(lock.error_code).display());
    }
    check_earlier_jobs(diagnostics, data_folder, home, checks.alerts);
    check_run_marker(diagnostics, data_folder, own_pid, checks.alerts);
    return checks;
}

}  // namespace porterly::desktop
