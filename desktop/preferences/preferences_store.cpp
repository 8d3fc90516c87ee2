#include "desktop/preferences/preferences_store.h"

#include "core/text/json.h"
#include "desktop/jobs/job_failures.h"
#include "desktop/records/record_file.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

bool is_setting_token(std::string_view text) {
    if (text.empty() || text.size() > 48) return false;
    for (char c : text) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

std::expected<SettingValues, std::string> parse_stored_preferences(std::string_view text) {
    auto value = core::parse_json(text);
    if (!value) return std::unexpected(value.error());
    const core::Json* version = nullptr;
    const core::Json* values = nullptr;
    if (value->is_array() && value->size() == 2) {
        version = &(*value)[0];
        values = &(*value)[1];
    } else if (value->is_object()) {
        auto object = core::JsonObject::of(*value, "struct Stored");
        if (auto only = object->only({"version", "values"}); !only) return std::unexpected(only.error());
        auto v = object->required("version");
        if (!v) return std::unexpected(v.error());
        auto m = object->required("values");
        if (!m) return std::unexpected(m.error());
        version = *v;
        values = *m;
    } else {
        return std::unexpected("invalid type: " + core::json_type_text(*value) + ", expected struct Stored");
    }
    auto number = core::json_u64(*version, "version");
    if (!number || *number > 0xffffffffu) return std::unexpected("invalid value for version, expected u32");
    if (*number != 1) return std::unexpected("settings version " + std::to_string(*number) + " is not understood");
    if (!values->is_object()) return std::unexpected("invalid type: " + core::json_type_text(*values) + ", expected a map");
    SettingValues out;
    for (const auto& [name, setting] : values->items()) {
        if (!setting.is_string()) {
            return std::unexpected("invalid type: " + core::json_type_text(setting) + ", expected a string");
        }
        out[name] = setting.get<std::string>();
    }
    if (out.size() > setting_limit) return std::unexpected("a saved setting is outside the allowed form");
    for (const auto& [name, setting] : out) {
        if (!is_setting_token(name) || !is_setting_token(setting)) {
            return std::unexpected("a saved setting is outside the allowed form");
        }
    }
    return out;
}

std::string stored_preferences_text(const SettingValues& values) {
    core::Json json = core::Json::object();
    json["version"] = 1;
    json["values"] = core::Json::object();
    for (const auto& [name, value] : values) json["values"][name] = value;
    return core::dump_json_pretty(json);
}

namespace {

HostFailure unreadable_notice(std::string detail) {
    return HostFailure{"preferences.json",
                       advised_error(ErrorCategory::setting_not_saved,
                                     "Porterly could not read its saved settings, so it is using the defaults.",
                                     "Your projects and jobs are untouched, and the unreadable file is kept beside "
                                     "the settings.",
                                     "Choose your settings again; if this happens again, make sure your computer's "
                                     "disk is not full."),
                       std::move(detail), "read saved settings"};
}

}  // namespace

LoadedPreferences load_preferences_file(const fs::path& data_folder) {
    LoadedPreferences loaded;
    // Sixteen short tokens fit in well under this; a far larger file is damage, not settings.
    auto text = read_record_file(data_folder / "preferences.json", 65'536);
    if (!text) {
        if (text.error().too_large) {
            loaded.notice = unreadable_notice("the settings file is too large");
            loaded.content_unusable = true;
        } else if (text.error().io.kind != core::IoErrorKind::not_found) {
            loaded.notice = unreadable_notice(text.error().io.display());
        }
        return loaded;
    }
    auto values = parse_stored_preferences(*text);
    if (!values) {
        loaded.notice = unreadable_notice(values.error());
        loaded.content_unusable = true;
        return loaded;
    }
    loaded.values = std::move(*values);
    return loaded;
}

}  // namespace porterly::desktop
