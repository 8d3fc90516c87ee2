#pragma once
// The checks the desktop start-up makes before any window opens: one copy only, the earlier
// build's jobs moved, and a warning when the previous run did not end normally. The alerts they
// raise are returned for the shell to show.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/jobs/advised_error.h"
#include "desktop/diagnostics/diagnostics_log.h"

namespace porterly::desktop {

AdvisedError already_open_error();
AdvisedError start_failure_error();

// what, safe and next, then " Reference <id>." when the error was recorded.
std::string alert_text(const AdvisedError& error);

struct StartupChecks {
    bool already_open = false;  // another copy holds the lock: show its alert and end with 0
    int lock_fd = -1;           // held until the process ends, when taken
    std::vector<std::string> alerts;
};

StartupChecks run_startup_checks(Diagnostics& diagnostics, const std::filesystem::path& data_folder,
                                 const std::optional<std::filesystem::path>& home, pid_t own_pid);

}  // namespace porterly::desktop
