#pragma once
// Finding the jobs folder and a saved job's converted project, and opening that project or
// showing it in its folder, with what failed recorded for support.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/host/host_context.h"
#include "desktop/records/failure.h"

namespace porterly::desktop {

// The data folder's "jobs", created when missing; the recorded error when it cannot be.
std::expected<std::filesystem::path, AdvisedError> resolve_jobs_folder(HostContext& host, std::string_view operation);

std::expected<std::filesystem::path, Failure> locate_converted_project(HostContext& host, std::string_view job_id,
                                                                       std::string_view operation);

// Opens the project with its default application (xdg-open), or shows it in its folder through
// the file manager, falling back to opening the folder itself.
std::optional<Failure> open_or_reveal_path(HostContext& host, const std::filesystem::path& path, bool reveal,
                                           std::string_view operation, std::string_view advice);

// Records a failure that carries a cause; the failure itself is answered unchanged.
const Failure& record_result_problem(HostContext& host, const Failure& failure);

}  // namespace porterly::desktop
