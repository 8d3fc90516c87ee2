#pragma once
// The check of one saved job folder, whether or not this process started it: still running,
// finished with a readable result, or interrupted, and then whether the publication it was
// making can be recovered. Read-only: it takes no lock and writes nothing.

#include <expected>
#include <filesystem>
#include <string_view>

#include "core/errors/problem.h"
#include "desktop/records/failure.h"
#include "desktop/jobs/job_state.h"

namespace porterly::desktop {

inline constexpr std::string_view interrupted_job_detail =
    "Conversion stopped before its result could be confirmed. Any output still needs checking.";
inline constexpr std::string_view recoverable_job_advice =
    "Choose Recover this conversion to check its files. Anything that cannot be verified stays preserved.";
inline constexpr std::string_view unrecoverable_job_advice =
    "Keep this attempt and any output. Automatic recovery is unavailable because its recovery record is missing. "
    "Check the output before retrying into a new folder.";

// The State of the saved job `id` in `jobs_folder`, or why it could not be told.
std::expected<State, Failure> check_saved_job_folder(const std::filesystem::path& jobs_folder, std::string_view id);

// A refusal of the check as a core problem with the code RECOVERY_REQUIRED, for the worker.
core::Problem failure_to_recovery_problem(const Failure& failure);

}  // namespace porterly::desktop
