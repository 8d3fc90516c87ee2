#pragma once
// The application's settings: short name/value tokens in "preferences.json" of the data folder,
// read strictly; a file that cannot be used gives the defaults and a notice.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/jobs/advised_error.h"

namespace porterly::desktop {

inline constexpr std::size_t setting_limit = 16;

using SettingValues = std::map<std::string, std::string>;

struct LoadedPreferences {
    SettingValues values;
    std::optional<HostFailure> notice;
    // The file's content could not be used (as opposed to a read that failed): it may be set aside.
    bool content_unusable = false;
};

// 1 to 48 bytes of "a"-"z", "0"-"9", "-" and ".".
bool is_setting_token(std::string_view text);

// The values of a "preferences.json" text, or why they cannot be used.
std::expected<SettingValues, std::string> parse_stored_preferences(std::string_view text);
std::string stored_preferences_text(const SettingValues& values);

LoadedPreferences load_preferences_file(const std::filesystem::path& data_folder);

// The notice of settings that could not be read, with the failing step's text.
HostFailure preferences_read_failure(std::string detail);

}  // namespace porterly::desktop
