/*
 * Reads and writes the settings record. parse_stored_preferences parses the JSON as either an
 * object or a two-element array, then checks the version, the entry count and every name and value
 * against the token form. stored_preferences_text writes the object form with the current version.
 * load_preferences_file reads the file under a size cap and turns each failure into a notice.
 * Content that is too large or does not pass parsing is marked unusable, while a missing file
 * silently gives the defaults.
 */
#include "desktop/preferences/preferences_store.h"

#include "core/records/record_fields.h"
#include "core/text/json.h"
#include "desktop/jobs/job_failures.h"
#include "desktop/records/record_file.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

bool is_setting_token(std::string_view text) {
    // The length is checked before the scan, so an empty text or one over 48 bytes is refused at
    // once. Uppercase letters, spaces and "_" all fail the scan.
    if (text.empty() || text.size() > 48) return false;
    for (char c : text) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

namespace {

// Only this version is accepted on read, and stored_preferences_text writes it.
constexpr std::uint32_t stored_preferences_version = 1;

// "preferences.json": {"version": 1, "values": {name: value}}, or the two as an array.
struct Stored {
    std::uint32_t version = 0;
    SettingValues values;
};

constexpr auto record_members(core::RecordTag<Stored>) {
    return std::tuple(core::required("version", &Stored::version), core::required("values", &Stored::values));
}

}  // namespace

std::expected<SettingValues, std::string> parse_stored_preferences(std::string_view text) {
    auto value = core::parse_json(text);
    if (!value) return std::unexpected(value.error());
    Stored stored;
    // The array form is read by position: version first, then values.
    auto read = value->is_array() ? core::read_record_positional(*value, "struct Stored", stored)
                                  : core::read_record(*value, "struct Stored", stored);
    if (!read) return std::unexpected(read.error());
    // The array form must have exactly two elements; this check runs only after the positional
    // read has succeeded.
    if (value->is_array() && value->size() != 2) return std::unexpected("invalid length: expected struct Stored with 2 elements");
    if (stored.version != stored_preferences_version)
        return std::unexpected("settings version " + std::to_string(stored.version) + " is not understood");
    // More than setting_limit (16) names refuses the whole file rather than trimming it, so 17
    // entries give no values at all.
    if (stored.values.size() > setting_limit) return std::unexpected("a saved setting is outside the allowed form");
    // Both names and values must be tokens, and a single bad pair refuses every value.
    for (const auto& [name, setting] : stored.values) {
        if (!is_setting_token(name) || !is_setting_token(setting)) {
            return std::unexpected("a saved setting is outside the allowed form");
        }
    }
    return std::move(stored.values);
}

std::string stored_preferences_text(const SettingValues& values) {
    core::Json json = core::Json::object();
    // A number and plain texts: writing cannot fail.
    (void)core::write_record(json, Stored{stored_preferences_version, values});
    return core::dump_json_pretty(json);
}

HostFailure preferences_read_failure(std::string detail) {
    return HostFailure{"preferences.json",
                       advised_error(ErrorCategory::setting_not_saved,
                                     "Porterly could not read its saved settings, so it is using the defaults.",
                                     "Your projects and jobs are untouched, and the unreadable file is kept beside "
                                     "the settings.",
                                     "Choose your settings again; if this happens again, make sure your computer's "
                                     "disk is not full."),
                       std::move(detail), "read saved settings"};
}

LoadedPreferences load_preferences_file(const fs::path& data_folder) {
    LoadedPreferences loaded;
    // Sixteen short tokens fit in well under this; a far larger file is damage, not settings.
    auto text = read_record_file(data_folder / "preferences.json", 65'536);
    // A missing file gives the defaults with no notice. Too large gives a notice and marks the
    // content unusable. Any other read error gives a notice but leaves content_unusable false,
    // since the content was never seen.
    if (!text) {
        if (text.error().too_large) {
            loaded.notice = preferences_read_failure("the settings file is too large");
            loaded.content_unusable = true;
        } else if (text.error().io.kind != core::IoErrorKind::not_found) {
            loaded.notice = preferences_read_failure(text.error().io.display());
        }
        return loaded;
    }
    auto values = parse_stored_preferences(*text);
    // Any parse or form error keeps the defaults and marks the content unusable, which lets the
    // caller set the file aside.
    if (!values) {
        loaded.notice = preferences_read_failure(values.error());
        loaded.content_unusable = true;
        return loaded;
    }
    loaded.values = std::move(*values);
    return loaded;
}

}  // namespace porterly::desktop
