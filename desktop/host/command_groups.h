/*
 * Declares the command bodies named in the dispatcher's table, grouped by area. They all share the
 * CommandHandler signature, so the table can hold them as plain function pointers. Each takes the
 * shared HostContext and the call, reads its own arguments and answers through the call's reply or
 * reject.
 */
#pragma once
// The command bodies, by group; each reads its own arguments and answers the call once.

#include "desktop/host/command_call.h"
#include "desktop/host/host_context.h"

namespace porterly::desktop {

using CommandHandler = void (*)(HostContext& host, const CommandCall& call);

// Diagnostics, preferences and reports.
void load_preferences_command(HostContext& host, const CommandCall& call);
void save_preference_command(HostContext& host, const CommandCall& call);
void record_diagnostic_command(HostContext& host, const CommandCall& call);
void diagnostic_details_command(HostContext& host, const CommandCall& call);

// Catalog and form.
void available_routes_command(HostContext& host, const CommandCall& call);
void catalog_view_command(HostContext& host, const CommandCall& call);
// The form commands check their arguments with CommandArgs and reject with its refusal text before
// doing any other work.
void form_view_command(HostContext& host, const CommandCall& call);
void resolve_project_command(HostContext& host, const CommandCall& call);
void default_output_command(HostContext& host, const CommandCall& call);

// Jobs.
void start_job_command(HostContext& host, const CommandCall& call);
void job_state_command(HostContext& host, const CommandCall& call);
void cancel_job_command(HostContext& host, const CommandCall& call);
void history_command(HostContext& host, const CommandCall& call);
void open_result_command(HostContext& host, const CommandCall& call);
void reveal_result_command(HostContext& host, const CommandCall& call);

// Asynchronous: run as tasks; they answer on the main thread.
void check_saved_job_command(HostContext& host, const CommandCall& call);
// The dispatcher moves these calls into host.tasks.run_blocking, so their answer may come after
// dispatch has already returned.
void pick_path_command(HostContext& host, const CommandCall& call);
void clear_finished_jobs_command(HostContext& host, const CommandCall& call);
void prepare_return_command(HostContext& host, const CommandCall& call);

// Start-up record, pages and report.
void boot_stage_command(HostContext& host, const CommandCall& call);
void boot_fact_command(HostContext& host, const CommandCall& call);
void open_external_command(HostContext& host, const CommandCall& call);
void problem_report_command(HostContext& host, const CommandCall& call);

// Dispatched inline, like the groups other than the asynchronous one.
void support_reminder_command(HostContext& host, const CommandCall& call);

// Start-up and windows.
void about_info_command(HostContext& host, const CommandCall& call);
void show_about_command(HostContext& host, const CommandCall& call);
void menu_availability_command(HostContext& host, const CommandCall& call);
// Run as a task through run_blocking, like the asynchronous group, even though it is listed under
// windows.
void open_meadow_command(HostContext& host, const CommandCall& call);
void close_meadow_command(HostContext& host, const CommandCall& call);

}  // namespace porterly::desktop
