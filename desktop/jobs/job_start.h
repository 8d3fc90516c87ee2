#pragma once
// Starting one conversion from the desktop process: the checks of the output location, the job
// folder named by a fresh job id, its "request.json", and the worker process started as
// `<executable> --worker <job folder>` with its output in "worker.log". Nothing is written
// before every check has passed, and a start that fails later leaves no job folder behind.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "desktop/jobs/advised_error.h"
#include "desktop/records/failure.h"
#include "desktop/records/request.h"
#include "desktop/jobs/running_job.h"

namespace porterly::desktop {

// Starts the worker for `request` and records it as the running job; answers the job id.
// Refuses while a job of this process runs, or while any job folder's lease is held by a worker
// of an earlier run. Holds the jobs lock from the first check until the worker is recorded.
std::expected<std::string, HostFailure> start_conversion(Jobs& jobs, const std::filesystem::path& jobs_folder,
                                                         const std::filesystem::path& executable,
                                                         const Request& request);

// The path of the running executable, for starting workers of the same program.
std::expected<std::filesystem::path, core::IoError> own_executable();

// The job folder of a job id (non-empty, ASCII digits only) that is not a link. Whether it is a
// folder is left to the caller.
std::expected<std::filesystem::path, Failure> resolve_job_id(const std::filesystem::path& jobs_folder,
                                                             std::string_view id);

// The first free of "name", "name 2" ... "name 99" in `folder`; "name" when all are taken.
std::filesystem::path unique_output_name(const std::filesystem::path& folder, std::string_view name);

// Whether a file can be created (and is removed again) in `folder`.
bool can_write_in_folder(const std::filesystem::path& folder);

// A job id from the clock: the decimal digits of the nanoseconds since the epoch.
std::string job_id_text(unsigned __int128 nanoseconds);

}  // namespace porterly::desktop
