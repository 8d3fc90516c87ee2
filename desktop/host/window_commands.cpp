// The About and meadow windows and the application menu, for the pages.

#include "desktop/diagnostics/advised_recording.h"
#include "desktop/host/command_groups.h"

namespace porterly::desktop {

// Answers with fixed text and the application version, and reads no host state.
void about_info_command(HostContext&, const CommandCall& call) {
    core::Json info = core::Json::object();
    info["name"] = "Porterly";
    info["version"] = application_version;
    info["publisher"] = "Fernhollow Studios";
    info["creator"] = "Rowan Tessly";
    call.reply(std::move(info));
}

void show_about_command(HostContext& host, const CommandCall& call) {
    // The About window is brought forward directly on the calling thread. Only a returned error
    // rejects the call.
    if (auto error = host.windows.bring_forward("about")) return call.reject(serialize_advised_error(*error));
    call.reply(nullptr);
}

// Every entry is checked before any is applied, so one non-boolean value leaves all menu items
// unchanged.
void menu_availability_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto enabled = args.value("enabled");
    if (!enabled) return call.reject(enabled.error());
    if (!(*enabled)->is_object()) {
        return call.reject(args.invalid("enabled", "invalid type: " + core::json_type_text(**enabled) + ", expected a map"));
    }
    for (const auto& [id, flag] : (*enabled)->items()) {
        if (!flag.is_boolean()) {
            return call.reject(args.invalid("enabled", "invalid type: " + core::json_type_text(flag) + ", expected a boolean"));
        }
    }
    for (const auto& [id, flag] : (*enabled)->items()) host.windows.set_menu_item_enabled(id, flag.get<bool>());
    call.reply(nullptr);
}

void open_meadow_command(HostContext& host, const CommandCall& call) {
    // Windows are built on the main thread; the answer goes from there too.
    host.tasks.on_main([&host, call]() {
        if (auto error = host.windows.bring_forward("meadow")) return call.reject(serialize_advised_error(*error));
        call.reply(nullptr);
    });
}

void close_meadow_command(HostContext& host, const CommandCall& call) {
    // Every failure tells the user their workspace is unchanged, and records a shell failure with
    // its item and cause before rejecting.
    auto fail = [&](ErrorCategory category, std::string_view what, std::string_view next, std::string_view item,
                    std::string_view cause) {
        AdvisedError advice = advised_error(category, what, "Your workspace is unchanged.", next);
        call.reject(serialize_advised_error(record_shell_failure(host.diagnostics, "close the meadow", item, advice, cause)));
    };
    // Only the meadow window may ask for this. A call from any other window is rejected and
    // recorded with that window's name.
    if (call.window != "meadow") {
        return fail(ErrorCategory::input_not_accepted, "That action belongs to the meadow window.",
                    "Use its Back to Porterly button instead.", call.window,
                    "close_meadow called from window " + call.window);
    }
    if (auto closed = host.windows.close_window("meadow"); !closed) {
        return fail(ErrorCategory::optional_feature_unavailable, "The meadow window did not close.",
                    "Close it with its close button, then select Porterly.", "meadow window", closed.error());
    }
    // A missing main window is not an error. Only a failed focus on a window that exists is
    // reported.
    if (host.windows.window_exists("main")) {
        if (auto focused = host.windows.focus_window("main"); !focused) {
            return fail(ErrorCategory::optional_feature_unavailable,
                        "The meadow closed, but Porterly could not come to the front.",
                        "Select the Porterly window to continue.", "main window", focused.error());
        }
    }
    call.reply(nullptr);
}

}  // namespace porterly::desktop
