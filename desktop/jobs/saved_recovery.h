#pragma once
// The worker's recovery of an interrupted publication: `recover` names the hidden workspace,
// `recover_saved` a saved job, which is checked first and gets the outcome as "recovery.json".

#include <filesystem>

#include "core/errors/result.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"

namespace porterly::desktop {

// Answers a recover or recover_saved request with a "recovered" reply. `job_folder` is this
// worker's own job folder; the saved jobs are the other folders beside it.
core::Result<Reply> run_recovery_request(const Request& request, const std::filesystem::path& job_folder);

}  // namespace porterly::desktop
