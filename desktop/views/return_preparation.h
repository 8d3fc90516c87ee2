#pragma once
// Preparing the return of edits for a finished forward conversion: the checks that the job, its
// handoff folder and the files a return needs are all there, and the setup the form starts from.

#include <expected>
#include <filesystem>
#include <string_view>

#include "core/text/json_fwd.h"
#include "desktop/records/failure.h"

namespace porterly::desktop {

// {kind "return", route_id, handoff, edited, headline, detail, tone}, or the refusal.
std::expected<core::Json, Failure> prepare_return_draft(const std::filesystem::path& jobs_folder, std::string_view id);

// The refusals, all with the operation "prepare return".
Failure return_refusal(std::string_view item, std::string_view message, std::string_view advice);
Failure return_access_refusal(std::string_view item, std::string_view message, const core::IoError& error);
Failure return_damaged_refusal(std::string_view item, std::string_view cause);

}  // namespace porterly::desktop
