/*
 * Routes a page's message to a command body. handle_page_message parses the JSON, builds a
 * CommandCall, checks the page and the window against the allow list, and passes the call to
 * dispatch_app_command. That function looks the name up in a fixed table. Entries marked
 * synchronous run at once on the calling thread, and asynchronous ones are moved into a task. Each
 * failure before dispatch is answered with a plain text rejection.
 */
#include "desktop/host/dispatcher.h"

#include <array>
#include <utility>

#include "desktop/app/app_context.h"
#include "desktop/host/command_groups.h"

namespace porterly::desktop {

namespace {

// One table row: the name used on the wire, its body, and whether it runs as a blocking task
// instead of inline.
struct CommandEntry {
    std::string_view name;
    CommandHandler handler;
    bool asynchronous;
};

// In the order the names are compared.
constexpr std::array commands{
    CommandEntry{"check_saved_job", check_saved_job_command, true},
    CommandEntry{"load_preferences", load_preferences_command, false},
    CommandEntry{"save_preference", save_preference_command, false},
    CommandEntry{"available_routes", available_routes_command, false},
    CommandEntry{"catalog_view", catalog_view_command, false},
    CommandEntry{"form_view", form_view_command, false},
    CommandEntry{"record_diagnostic", record_diagnostic_command, false},
    CommandEntry{"diagnostic_details", diagnostic_details_command, false},
    CommandEntry{"pick_path", pick_path_command, true},
    CommandEntry{"start_job", start_job_command, false},
    CommandEntry{"job_state", job_state_command, false},
    CommandEntry{"cancel_job", cancel_job_command, false},
    CommandEntry{"history", history_command, false},
    CommandEntry{"clear_finished_jobs", clear_finished_jobs_command, true},
    CommandEntry{"problem_report", problem_report_command, false},
    CommandEntry{"open_result", open_result_command, false},
    CommandEntry{"reveal_result", reveal_result_command, false},
    CommandEntry{"resolve_project", resolve_project_command, false},
    CommandEntry{"default_output", default_output_command, false},
    CommandEntry{"support_reminder", support_reminder_command, false},
    CommandEntry{"boot_stage", boot_stage_command, false},
    CommandEntry{"boot_fact", boot_fact_command, false},
    CommandEntry{"prepare_return", prepare_return_command, true},
    CommandEntry{"open_external", open_external_command, false},
    CommandEntry{"about_info", about_info_command, false},
    CommandEntry{"show_about", show_about_command, false},
    CommandEntry{"menu_availability", menu_availability_command, false},
    CommandEntry{"open_meadow", open_meadow_command, true},
    CommandEntry{"close_meadow", close_meadow_command, false},
};

}  // namespace

// This is a linear search, and the first entry with an equal name wins; an unknown name returns
// false with the call unanswered.
bool dispatch_app_command(HostContext& host, CommandCall call) {
    for (const CommandEntry& entry : commands) {
        if (entry.name != call.command) continue;
        if (!entry.asynchronous) {
            entry.handler(host, call);
            return true;
        }
        // The task owns the call and answers it when its body ends.
        host.tasks.run_blocking([&host, handler = entry.handler, moved = std::move(call)]() { handler(host, moved); });
        return true;
    }
    return false;
}

void handle_page_message(HostContext& host, std::string_view window, bool embedded_page, std::string_view message,
                         AnswerSink answer) {
    auto refuse = [&answer](std::string text) { answer(CommandAnswer{false, core::Json(std::move(text))}); };
    auto parsed = core::parse_json(message);
    // Example: {"args":{}} with no command, or {"command":5}, ends here.
    if (!parsed || !parsed->is_object() || !parsed->contains("command") || !(*parsed)["command"].is_string()) {
        refuse("The command message could not be read.");
        return;
    }
    CommandCall call;
    call.command = (*parsed)["command"].get<std::string>();
    call.window = std::string(window);
    // Without an args key, args stays the empty object that CommandCall starts with.
    if (auto args = parsed->find("args"); args != parsed->end()) call.args = *args;
    // A page that is not embedded gets the same refusal text as a command the window may not make.
    if (!embedded_page || !is_command_allowed(window, call.command)) {
        refuse("Command " + call.command + " not allowed by ACL");
        return;
    }
    // The name is copied first because the call is moved into the dispatcher, which destroys it
    // when it returns false.
    std::string name = call.command;
    call.answer = answer;
    if (!dispatch_app_command(host, std::move(call))) refuse("Command " + name + " not found");
}

}  // namespace porterly::desktop
