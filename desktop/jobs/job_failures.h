#pragma once
// The failures of the desktop side's job code: refusals about saved job records (Failure) and
// the user-facing errors of starting and listing jobs (HostFailure), with their exact texts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/problem.h"
#include "desktop/jobs/advised_error.h"
#include "desktop/records/failure.h"

namespace porterly::desktop {

// The advice of every saved-record refusal.
inline constexpr std::string_view saved_record_advice =
    "Keep the saved job and output folders. Restore access or the original receipt, then check this job again; do "
    "not overwrite an uncertain output.";

// A refusal about a saved job file or folder, with the given message ("check saved conversion").
Failure saved_record_failure(const std::filesystem::path& path, std::string_view message);
// The same for an I/O error: its plain text as the message, its own text as the cause.
Failure saved_record_io_failure(const std::filesystem::path& path, const core::IoError& error);
// "This saved record is damaged or incomplete" with the given cause.
Failure saved_record_parse_failure(const std::filesystem::path& path, std::string_view cause);
// The lease file of a job could not be opened.
Failure lease_open_failure(const std::filesystem::path& lease, const core::IoError& error);

// A Failure shown as a desktop error: what = "{item}: {detail without final stops}.".
HostFailure host_failure_from_failure(ErrorCategory category, std::string_view operation, const Failure& failure,
                                      std::string_view safe);

// The operating system did not let the program use a folder.
HostFailure folder_permission_failure(std::string_view operation, const std::filesystem::path& item,
                                      const core::IoError& error);
// A job folder could not be made or filled ("prepare conversion folder").
HostFailure conversion_folder_failure(const std::filesystem::path& item, std::string_view detail);
// The earlier build's jobs could not all be moved.
HostFailure migration_failure(const std::filesystem::path& item, const core::IoError& error);
// "preferences.json" could not be written.
HostFailure setting_save_failure(std::string_view cause);
// A refusal of the output location of a new conversion ("check conversion paths").
HostFailure output_location_failure(std::string_view what, std::string_view next,
                                    std::optional<std::string> detail = std::nullopt);

// The last component of a path as text (invalid UTF-8 replaced); empty when there is none.
std::string file_name_text(const std::filesystem::path& path);

}  // namespace porterly::desktop
