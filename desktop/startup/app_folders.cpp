/*
 * Works out the per-user log and data folders. xdg_base takes the variable's value when it is
 * absolute, else an absolute HOME joined with the usual relative path, else nothing. The platform
 * functions add the bundle identifier to that base, and the chosen functions fall back to a named
 * subfolder of the temporary folder. No folder is created here.
 */
#include "desktop/startup/app_folders.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "desktop/app/app_context.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

// Only absolute values count, as the XDG rules say.
std::optional<fs::path> xdg_base(const char* variable, const char* home_relative) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value == '/') return fs::path(value);
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') return fs::path(home) / home_relative;
    return std::nullopt;
}

fs::path temporary_folder() {
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    // When the library cannot report a temporary folder, "/tmp" is used, so both chosen functions
    // always return a path.
    return error ? fs::path("/tmp") : folder;
}

}  // namespace

std::optional<fs::path> platform_log_folder() {
    auto base = xdg_base("XDG_STATE_HOME", ".local/state");
    if (!base) return std::nullopt;
    return *base / bundle_identifier;
}

std::optional<fs::path> platform_data_folder() {
    auto base = xdg_base("XDG_DATA_HOME", ".local/share");
    if (!base) return std::nullopt;
    return *base / bundle_identifier;
}

fs::path chosen_log_folder() { return platform_log_folder().value_or(temporary_folder() / "porterly-logs"); }

fs::path chosen_data_folder() { return platform_data_folder().value_or(temporary_folder() / "porterly-data"); }

}  // namespace porterly::desktop
