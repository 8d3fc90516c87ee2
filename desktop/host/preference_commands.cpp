// Settings, page diagnostics and the details of a diagnostic.

#include <system_error>

#include "desktop/diagnostics/advised_recording.h"
#include "desktop/host/command_groups.h"
#include "desktop/jobs/job_failures.h"
#include "desktop/preferences/preferences_store.h"
#include "desktop/startup/run_marker.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {


// Copies each setting into a JSON object. The load reply and the save reply both use this shape.
core::Json values_json(const SettingValues& values) {
    core::Json out = core::Json::object();
    for (const auto& [name, value] : values) out[name] = value;
    return out;
}

// Every save rejection passes through here. A diagnostic holding the cause text is recorded before
// the serialized error is sent.
void reject_save(HostContext& host, const CommandCall& call, std::string_view cause) {
    call.reject(serialize_advised_error(record_advised_error(host.diagnostics, setting_save_failure(cause))));
}

}  // namespace

// A missing data folder is rejected. Otherwise the reply always carries the loaded values, even if
// they are empty. The notice is filled, and recorded as a diagnostic, only when loading reported
// one; otherwise it is null.
void load_preferences_command(HostContext& host, const CommandCall& call) {
    if (!host.data_folder) {
        call.reject(serialize_advised_error(record_advised_error(host.diagnostics, preferences_read_failure("the app data folder could not be found"))));
        return;
    }
    LoadedPreferences loaded = load_preferences_file(*host.data_folder);
    core::Json reply = core::Json::object();
    reply["values"] = values_json(loaded.values);
    reply["notice"] = loaded.notice
                          ? serialize_advised_error(record_advised_error(host.diagnostics, *loaded.notice))
                          : core::Json(nullptr);
    call.reply(std::move(reply));
}

// The checks run from cheapest to costliest: arguments, data folder, appearance choice, token
// form, folder creation, then a fresh load. Because of the fresh load, the write merges into what
// is on disk now.
void save_preference_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto key = args.text("key");
    if (!key) return call.reject(key.error());
    auto value = args.text("value");
    if (!value) return call.reject(value.error());
    if (!host.data_folder) return reject_save(host, call, "the app data folder could not be found");
    // Appearance values are checked against exactly three words before the general token rule is
    // applied.
    if (*key == "appearance" && *value != "auto" && *value != "light" && *value != "dark") {
        return reject_save(host, call, "the appearance choice is not Auto, Light or Dark");
    }
    if (!is_setting_token(*key) || !is_setting_token(*value)) {
        return reject_save(host, call, "the setting name or value is outside the allowed form");
    }
    const fs::path& folder = *host.data_folder;
    std::error_code error;
    // create_directories reports no error for a folder that already exists. Only a real failure
    // stops the save.
    fs::create_directories(folder, error);
    if (error) return reject_save(host, call, core::IoError::from_error_code(error).display());

    LoadedPreferences loaded = load_preferences_file(folder);
    if (loaded.notice && !loaded.content_unusable) {
        // The file is there but could not be read (permissions, I/O): keep it, do not overwrite it.
        return reject_save(host, call, *loaded.notice->detail);
    }
    // Unusable content is moved aside to "preferences.unreadable" before anything is written. On
    // POSIX the rename replaces an earlier file of that name. Whatever values were recovered are
    // then saved fresh.
    if (loaded.content_unusable) {
        fs::rename(folder / "preferences.json", folder / "preferences.unreadable", error);
        if (error) return reject_save(host, call, core::IoError::from_error_code(error).display());
    }
    SettingValues values = std::move(loaded.values);
    // The limit only blocks new keys. When setting_limit settings are already stored, changing one
    // of them still succeeds, but adding another is rejected.
    if (!values.contains(*key) && values.size() >= setting_limit) {
        return reject_save(host, call, "there are already too many saved settings");
    }
    values[*key] = *value;
    auto written = replace_by_rename(folder / "preferences.json", folder / "preferences.next",
                                     stored_preferences_text(values));
    if (!written) return reject_save(host, call, core::IoError::from_errno(written.error()).display());
    // The appearance is applied only after the write succeeded, so the windows never show a choice
    // that was not saved.
    if (*key == "appearance") host.windows.apply_appearance(*value);
    call.reply(values_json(values));
}

void record_diagnostic_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto record = args.value("record");
    if (!record) return call.reject(record.error());
    const core::Json& value = **record;
    std::string texts[3];
    constexpr std::string_view names[3] = {"operation", "item", "cause"};
    if (value.is_array()) {
        if (value.size() != 3) {
            return call.reject(args.invalid("record", "invalid length " + std::to_string(value.size()) +
                                                          ", expected struct Record with 3 elements"));
        }
        for (std::size_t i = 0; i < 3; ++i) {
            if (!value[i].is_string()) {
                return call.reject(args.invalid("record", "invalid type: " + core::json_type_text(value[i]) +
                                                              ", expected a string"));
            }
            texts[i] = value[i].get<std::string>();
        }
    } else if (value.is_object()) {
        for (std::size_t i = 0; i < 3; ++i) {
            auto member = value.find(std::string(names[i]));
            if (member == value.end()) {
                return call.reject(args.invalid("record", "missing field `" + std::string(names[i]) + "`"));
            }
            if (!member->is_string()) {
                return call.reject(args.invalid("record", "invalid type: " + core::json_type_text(*member) +
                                                              ", expected a string"));
            }
            texts[i] = member->get<std::string>();
        }
    } else {
        return call.reject(
            args.invalid("record", "invalid type: " + core::json_type_text(value) + ", expected struct Record"));
    }
    std::vector<std::string> causes{texts[2]};
    call.reply(host.diagnostics.record(texts[0], texts[1], causes, DiagnosticSource::window));
}

// An unknown id replies null, not an error. The text has one header line, then operation, item,
// source, an optional job line, and one numbered line per cause. For example, two causes give
// "cause 1: …" and "cause 2: …".
void diagnostic_details_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto id = args.text("id");
    if (!id) return call.reject(id.error());
    auto record = host.diagnostics.find(*id);
    if (!record) return call.reply(nullptr);
    std::string text = "Porterly " + record->build + " diagnostic " + record->id + "\noperation: " + record->operation +
                       "\nitem: " + record->item + "\nsource: " + record->source + "\n";
    if (record->job_id) text += "job: " + *record->job_id + "\n";
    for (std::size_t i = 0; i < record->cause_chain.size(); ++i) {
        text += "cause " + std::to_string(i + 1) + ": " + record->cause_chain[i] + "\n";
    }
    call.reply(text);
}

}  // namespace porterly::desktop
