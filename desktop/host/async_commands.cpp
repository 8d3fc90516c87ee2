// The commands that wait on a dialog or read a saved job: their blocking work runs off the main
// thread, and every call is answered once, on the main thread.

#include "core/errors/problem.h"
#include "desktop/catalog/catalog_view.h"
#include "desktop/diagnostics/advised_recording.h"
#include "desktop/host/command_groups.h"
#include "desktop/jobs/job_state.h"
#include "desktop/jobs/recent_jobs.h"
#include "desktop/jobs/saved_job_check.h"
#include "desktop/jobs/saved_records.h"
#include "desktop/opening/results.h"
#include "desktop/records/failure_json.h"
#include "desktop/views/return_preparation.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

void answer_on_main(HostContext& host, const CommandCall& call, CommandAnswer answer) {
    // The call is copied into the task and the answer is moved in, so the task owns everything it
    // needs after this function returns.
    host.tasks.on_main([call, answer = std::move(answer)]() { call.answer(answer); });
}

void reject_on_main(HostContext& host, const CommandCall& call, core::Json value) {
    answer_on_main(host, call, CommandAnswer{false, std::move(value)});
}

void reply_on_main(HostContext& host, const CommandCall& call, core::Json value) {
    answer_on_main(host, call, CommandAnswer{true, std::move(value)});
}

// Only a count of exactly one takes the singular form.
std::string jobs_word(std::size_t count) { return count == 1 ? "job" : "jobs"; }

// Clears the confirmed jobs that may still be cleared, under the jobs lock; the count, or the
// recorded error of a folder that could not be moved aside.
std::expected<std::size_t, AdvisedError> clear_confirmed_jobs(HostContext& host, const fs::path& jobs,
                                                              const std::vector<std::string>& confirmed) {
    // The guard holds the jobs lock until this function returns, covering the whole clearing.
    JobsGuard guard = lock_jobs(host.jobs);
    // The confirmed names are passed by address; they stay valid because the caller's vector
    // outlives this call.
    auto cleared = clear_finished_jobs(guard, jobs, JobClearing{&confirmed, UnmovableJob::stop});
    if (!cleared) return std::unexpected(record_advised_error(host.diagnostics, cleared.error()));
    // The reply is the number of jobs cleared.
    return cleared->size();
}

}  // namespace

void check_saved_job_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto id = args.text("id");
    // Argument errors are rejected with the argument reader's own JSON value.
    if (!id) return reject_on_main(host, call, id.error());
    auto jobs = resolve_jobs_folder(host, "check saved conversion");
    if (!jobs) {
        // A jobs-folder failure becomes a refusal naming the saved conversion; its what and safe
        // texts are joined with one space.
        Failure failure = failure_from_problem(core::refuse("check saved conversion", "Saved conversion " + *id,
                                                            jobs.error().what + " " + jobs.error().safe, jobs.error().next));
        return reject_on_main(host, call, failure_to_json(failure));
    }
    auto state = check_saved_job_folder(*jobs, *id);
    if (!state) return reject_on_main(host, call, failure_to_json(state.error()));
    auto text = serialize_check_state(*state);
    // A serialising error is carried into the parse result type, so one check below covers both
    // serialising and parsing failures.
    auto value = text ? core::parse_json(*text) : core::JsonResult<core::Json>(std::unexpected(text.error()));
    if (!value) return reject_on_main(host, call, value.error());
    reply_on_main(host, call, std::move(*value));
}

void pick_path_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto folder = args.flag("folder");
    if (!folder) return reject_on_main(host, call, folder.error());
    auto audio = args.optional_flag("audio");
    if (!audio) return reject_on_main(host, call, audio.error());
    auto route_id = args.optional_text("routeId");
    if (!route_id) return reject_on_main(host, call, route_id.error());

    // Audio counts only when folder is false, so folder true with audio true picks a folder.
    PathChoice choice{*folder, !*folder && audio->value_or(false), {}};
    // Only a plain project-file pick is filtered by extension.
    if (!choice.folder && !choice.audio) {
        // Without a routeId, the extensions of every route are offered.
        auto extensions = route_project_extensions(*route_id ? std::optional<std::string_view>(**route_id) : std::nullopt);
        if (!extensions) {
            // An unknown route is recorded with the interface's text as its cause, then rejected.
            AdvisedError recorded = record_shell_failure(
                host.diagnostics, "choose a file", "conversion",
                advised_error(ErrorCategory::version_mismatch, "Porterly does not recognise that conversion.",
                              "Nothing was changed.", "Choose the conversion again, or quit and reopen Porterly."),
                extensions.error());
            return reject_on_main(host, call, serialize_advised_error(recorded));
        }
        choice.project_extensions = std::move(*extensions);
    }
    // The host is captured by reference, so it must outlive the dialog and its callback.
    host.tasks.on_main([&host, call, choice]() {
        host.windows.pick_path(choice, [&host, call](PathPick pick) {
            // A successful pick replies with the chosen path text, or with null when the pick
            // holds no path.
            if (pick) return call.reply(*pick ? core::Json(**pick) : core::Json(nullptr));
            AdvisedError recorded = record_shell_failure(
                host.diagnostics, "choose a file", "file dialog",
                advised_error(ErrorCategory::input_not_accepted, "The file dialog closed unexpectedly, so nothing was chosen.",
                              "Nothing was changed.", "Try again, or type the full path."),
                pick.error());
            call.reject(serialize_advised_error(recorded));
        });
    });
}

void clear_finished_jobs_command(HostContext& host, const CommandCall& call) {
    auto jobs = resolve_jobs_folder(host, "clear finished jobs");
    // The error is already an advised error, so it is serialised as it is, with no new record.
    if (!jobs) return reject_on_main(host, call, serialize_advised_error(jobs.error()));
    auto names = list_clearable_jobs(*jobs);
    if (!names) return reject_on_main(host, call, serialize_advised_error(record_advised_error(host.diagnostics, names.error())));
    // When nothing can be cleared, the reply is 0 and no dialog is shown.
    if (names->empty()) return reply_on_main(host, call, 0u);
    std::string message = "Clear " + std::to_string(names->size()) + " finished " + jobs_word(names->size()) +
                          "? Converted projects and output folders stay where you saved them. Cleared jobs can no "
                          "longer be reopened or sent back from Recent jobs, and cannot be undone.";
    fs::path folder = *jobs;
    // The listed names are captured, so only jobs listed before the dialog opened can be cleared.
    host.tasks.on_main([&host, call, message, folder, confirmed = std::move(*names)]() {
        host.windows.confirm("Clear finished jobs?", message, "Clear", "Keep", [&host, call, folder, confirmed](bool clear) {
            // Choosing "Keep" replies 0, the same reply as having nothing to clear.
            if (!clear) return call.reply(0u);
            // Moving folders aside is file work: off the main thread, answered back on it.
            host.tasks.run_blocking([&host, call, folder, confirmed]() {
                auto cleared = clear_confirmed_jobs(host, folder, confirmed);
                if (!cleared) return reject_on_main(host, call, serialize_advised_error(cleared.error()));
                reply_on_main(host, call, *cleared);
            });
        });
    });
}

void prepare_return_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto id = args.text("id");
    if (!id) return reject_on_main(host, call, id.error());
    auto jobs = resolve_jobs_folder(host, "prepare return");
    if (!jobs) {
        // Unlike check_saved_job_command, this failure is built directly and carries a fixed next
        // step.
        Failure failure{"FAILED", "prepare return", "Saved conversion " + *id, jobs.error().what + " " + jobs.error().safe,
                        "Restore access to the app's saved jobs and retry.", ""};
        return reject_on_main(host, call, failure_to_json(failure));
    }
    auto setup = prepare_return_draft(*jobs, *id);
    // A failure to prepare the draft is recorded first, then sent as failure JSON.
    if (!setup) return reject_on_main(host, call, failure_to_json(record_result_problem(host, setup.error())));
    reply_on_main(host, call, std::move(*setup));
}

}  // namespace porterly::desktop
