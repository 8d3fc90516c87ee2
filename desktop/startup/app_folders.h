#pragma once
// Where the desktop process keeps its log and its data: the XDG state and data folders of this
// user, named by the application identifier, with fallbacks in the temporary folder.

#include <filesystem>
#include <optional>
#include <string_view>

namespace porterly::desktop {

// The folder an earlier preview build kept its data in, beside ours; its "jobs" are moved over.
inline constexpr std::string_view earlier_identifier = "com.fernhollow.ports";

// $XDG_STATE_HOME (or ~/.local/state) / identifier; none without either.
std::optional<std::filesystem::path> platform_log_folder();
// $XDG_DATA_HOME (or ~/.local/share) / identifier; none without either.
std::optional<std::filesystem::path> platform_data_folder();

// The platform folders, else "porterly-logs" and "porterly-data" in the temporary folder.
std::filesystem::path chosen_log_folder();
std::filesystem::path chosen_data_folder();

}  // namespace porterly::desktop
