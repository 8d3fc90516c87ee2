// Starting, following, stopping and listing conversions, and opening their results.

#include <sys/wait.h>

#include <algorithm>
#include <system_error>

#include "desktop/catalog/catalog.h"
#include "desktop/diagnostics/advised_recording.h"
#include "desktop/host/command_groups.h"
#include "desktop/jobs/job_start.h"
#include "desktop/jobs/recent_jobs.h"
#include "desktop/jobs/saved_records.h"
#include "desktop/opening/results.h"
#include "desktop/records/failure_json.h"
#include "core/text/utf8.h"
#include "desktop/records/reply_json.h"
#include "desktop/records/request_json.h"
#include "desktop/views/job_views.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

// Detail text for a job that ended part way. It is used both for a job this process tracked to its
// end and for a leftover folder found by the scan of the jobs folder.
constexpr std::string_view stopped_text =
    "The conversion stopped before it wrote a complete result. Your projects are untouched and any partly written "
    "output and .porterly-job folder were kept. Use Recover conversion to check them before converting again.";
// Detail text for a job whose recorded end says it never started.
constexpr std::string_view not_begun_text =
    "The conversion stopped before it began any work. Nothing was written and your projects are untouched. Convert "
    "again when you are ready.";

// Sends an advised error that has already been recorded to the page as the rejection. No new
// diagnostic is recorded here.
void reject_recorded(const CommandCall& call, const AdvisedError& recorded) { call.reject(serialize_advised_error(recorded)); }

// Every job state reply starts from this object. It carries the jobs change counter as "revision"
// and a phase word, so the page can compare revisions between polls.
core::Json phase(std::uint64_t revision, std::string_view name) {
    core::Json state = core::Json::object();
    state["revision"] = revision;
    state["phase"] = name;
    return state;
}

// Uses symlink_status, so a symbolic link to a file is not a regular file here. A status error is
// swallowed and the answer is false.
bool is_regular(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error));
}

// Any entry whose status is not not_found counts, including a folder or a dangling link. A result
// name that is present in any form is therefore enough to treat the job as having a result.
bool exists_entry(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// A job of an earlier run: one whose worker still runs, else the newest that stopped part way.
core::Json scan_jobs_folder(const fs::path& jobs, std::uint64_t revision) {
    auto listed = list_subfolders(jobs, ListingFilter::all_subfolders);
    // A jobs folder that cannot be listed is reported as idle, not as an error.
    if (!listed) return phase(revision, "idle");
    for (const ListedFolder& folder : *listed) {
        // Names that are not valid UTF-8 are skipped in this pass, so such a name never becomes
        // the id string in the reply.
        if (!core::is_utf8(folder.path.filename().string())) continue;
        // A lease that cannot be probed counts as not held here, so an unknown state never reports
        // a running earlier job.
        if (flag_or_default(probe_worker_lease(folder.path), false)) {
            core::Json state = phase(revision, "running_earlier");
            state["id"] = folder.path.filename().string();
            return state;
        }
    }
    std::vector<ListedFolder> folders = std::move(*listed);
    // Sorting is lexicographic on the file name in descending order. For example, "b" comes before
    // "a", and "9" comes before "10".
    std::ranges::sort(folders, std::greater<>(), [](const ListedFolder& f) { return f.path.filename().string(); });
    for (const ListedFolder& folder : folders) {
        // Only folders that got as far as a request record and a ready marker can be reported as
        // interrupted.
        if (!is_regular(folder.path / "request.json") || !is_regular(folder.path / "ready")) continue;
        // A reply or recovery record in any form means the job already ended or was handled, so
        // the folder is passed over.
        if (exists_entry(folder.path / "reply.json") || exists_entry(folder.path / "recovery.json")) continue;
        // Here an unknown lease counts as held, which is the opposite default to the first pass. A
        // folder whose worker might still be alive is therefore never offered as interrupted.
        if (flag_or_default(probe_worker_lease(folder.path), true)) continue;
        core::Json state = phase(revision, "interrupted");
        state["id"] = folder.name;
        state["detail"] = stopped_text;
        // The scan has no diagnostic to point at, so the field is null. This keeps the same shape
        // as the interrupted state built from an in-memory job.
        state["diagnostic_id"] = nullptr;
        return state;
    }
    return phase(revision, "idle");
}

// The caller must hold the guard and must already have checked that guard->finished is set,
// because it is dereferenced without a check. An Interrupted end or a NeverStarted end is answered
// from memory. Any other end reads the saved result from the job folder.
core::Json finished_state(JobsGuard& guard) {
    const FinishedJob& finished = *guard->finished;
    std::uint64_t revision = guard->change_counter;
    // Builds the interrupted state around an optional diagnostic id. The id is null when none was
    // recorded.
    auto interrupted = [&](std::optional<std::string> diagnostic) {
        core::Json state = phase(revision, "interrupted");
        state["id"] = finished.id;
        state["detail"] = stopped_text;
        state["diagnostic_id"] = diagnostic ? core::Json(*diagnostic) : core::Json(nullptr);
        return state;
    };
    if (const auto* ended = std::get_if<JobEnd::Interrupted>(&finished.end.value)) return interrupted(ended->diagnostic_id);
    if (std::holds_alternative<JobEnd::NeverStarted>(finished.end.value)) {
        core::Json state = phase(revision, "never_started");
        state["id"] = finished.id;
        state["detail"] = not_begun_text;
        return state;
    }
    auto reply = read_job_result(finished.folder);
    // When the read failed, a placeholder error stands in so that one branch handles both
    // failures. The placeholder's empty text is never shown, because the message then comes from
    // the read error's advice.
    auto reply_json = reply ? reply_to_json(*reply) : core::JsonResult<core::Json>(std::unexpected(""));
    if (!reply || !reply_json) {
        std::string why = reply ? reply_json.error() : advice_one_line(reply.error().advice);
        // A result that cannot be read or converted is shown as interrupted. A fresh jobs
        // diagnostic is recorded, and its id becomes diagnostic_id.
        return interrupted(record_jobs_diagnostic(guard, "(result unreadable after it was written: " + why + ")"));
    }
    core::Json state = phase(revision, "finished");
    state["id"] = finished.id;
    state["view"] = build_result_view(*reply_json);
    state["reply"] = *reply_json;
    // "can_return" is true only when the guard's flag is set and the reply is a Converted one.
    // Review, recovery and failure replies never offer it.
    state["can_return"] = guard->finished_can_return && std::holds_alternative<Reply::Converted>(reply->value);
    return state;
}

// Joins a count with the singular or plural word. For example, (1, "job", "jobs") gives "1 job"
// and (0, ...) gives "0 jobs".
std::string counted(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Shared by the open and reveal commands. The reveal flag picks both the operation text and the
// advice shown on failure. A failure to locate the project and a failure to open it are each
// recorded as a result problem before the rejection, and success replies null.
void open_saved_result(HostContext& host, const CommandCall& call, bool reveal) {
    CommandArgs args(call);
    auto id = args.text("id");
    if (!id) return call.reject(id.error());
    std::string_view operation = reveal ? "show converted project in its folder" : "open converted project";
    std::string_view advice =
        reveal ? "The converted project is kept where you saved it. Open that folder in your file manager to find it."
               : "Open this project from its output folder in the destination DAW. If the DAW is unavailable, keep "
                 "the folder until it is installed.";
    auto project = locate_converted_project(host, *id, operation);
    if (!project) return call.reject(failure_to_json(record_result_problem(host, project.error())));
    if (auto failure = open_or_reveal_path(host, *project, reveal, operation, advice)) {
        return call.reject(failure_to_json(record_result_problem(host, *failure)));
    }
    call.reply(nullptr);
}

}  // namespace

// Steps run in order: read the request argument, parse it, resolve the jobs folder, find the
// worker program, then start. Every rejection before start_conversion happens before anything is
// launched.
void start_job_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto value = args.value("request");
    if (!value) return call.reject(value.error());
    auto request = read_request_value(**value);
    if (!request) return call.reject(args.invalid("request", request.error()));
    auto jobs = resolve_jobs_folder(host, "start conversion");
    if (!jobs) return reject_recorded(call, jobs.error());
    // Uses host.worker_program when it is set. Otherwise the path of the running executable is
    // passed as the program to start.
    auto program = host.worker_program ? std::expected<fs::path, core::IoError>(*host.worker_program) : own_executable();
    if (!program) {
        return reject_recorded(
            call, record_shell_failure(host.diagnostics, "start conversion", "Porterly program",
                                       advised_error(ErrorCategory::conversion_not_started,
                                                     "Porterly could not locate its own program to start the conversion.",
                                                     "Nothing was started and your files are untouched.",
                                                     "Quit and reopen Porterly; if it happens again, reinstall the app."),
                                       program.error().display()));
    }
    auto started = start_conversion(host.jobs, *jobs, *program, *request);
    // The reply on success is whatever start_conversion returned. A start failure is recorded as a
    // diagnostic before the rejection.
    if (!started) return reject_recorded(call, record_advised_error(host.diagnostics, started.error()));
    call.reply(*started);
}

void job_state_command(HostContext& host, const CommandCall& call) {
    // The folder is resolved before the lock is taken, so a failure here rejects without touching
    // the job state.
    auto jobs = resolve_jobs_folder(host, "check conversion progress");
    if (!jobs) return reject_recorded(call, jobs.error());
    JobsGuard guard = lock_jobs(host.jobs);
    // Under the lock, the answer is chosen in a fixed order. A job running in this process comes
    // first, then the finished job kept in memory, and only then a scan of the jobs folder for a
    // leftover from an earlier run.
    refresh_running_job(guard);
    if (guard->running) {
        core::Json state = phase(guard->change_counter, "running");
        state["id"] = guard->running->id;
        state["cancel_requested"] = guard->cancel_requested;
        return call.reply(std::move(state));
    }
    if (guard->finished) return call.reply(finished_state(guard));
    call.reply(scan_jobs_folder(*jobs, guard->change_counter));
}

// The stop request sends SIGTERM through the external kill program. It replies null and sends
// nothing when no job is running or a signal was already sent, so repeated cancels are harmless.
void cancel_job_command(HostContext& host, const CommandCall& call) {
    JobsGuard guard = lock_jobs(host.jobs);
    refresh_running_job(guard);
    if (!guard->running || guard->cancel_sent) return call.reply(nullptr);
    auto status = host.run_program({"kill", "-TERM", std::to_string(guard->running->child.pid)});
    std::optional<std::string> cause;
    if (!status) {
        cause = core::IoError::from_errno(status.error()).display();
    } else if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        cause = "kill exited with " + wait_status_text(*status);
    }
    if (cause) {
        HostFailure failure{"active conversion",
                            advised_error(ErrorCategory::conversion_not_tracked, "Porterly could not ask the conversion to stop.",
                                          "The conversion keeps running and nothing was lost.",
                                          "Wait for its result, then try Cancel on the next conversion if you still need it."),
                            cause, "cancel conversion"};
        return reject_recorded(call, record_advised_error(host.diagnostics, failure));
    }
    // These flags are set only after kill succeeded, so a failed attempt can be tried again.
    // Bumping the counter gives the next state poll a new revision showing cancel_requested.
    guard->cancel_requested = true;
    guard->cancel_sent = true;
    ++guard->change_counter;
    call.reply(nullptr);
}

void history_command(HostContext& host, const CommandCall& call) {
    auto jobs = resolve_jobs_folder(host, "read recent jobs");
    if (!jobs) return reject_recorded(call, jobs.error());
    auto listed = list_recent_jobs(*jobs);
    if (!listed) return reject_recorded(call, record_advised_error(host.diagnostics, listed.error()));
    std::vector<JobSummary> summaries;
    std::size_t with_result = 0;
    // Folders are taken in the order list_recent_jobs gives. Only the first 10 that have a reply
    // or recovery are kept, while folders without a result are always kept. For example, 12
    // finished folders and 3 unfinished ones give 13 summaries.
    for (const ListedFolder& folder : *listed) {
        bool has_result = exists_entry(folder.path / "reply.json") || exists_entry(folder.path / "recovery.json");
        // Because of the &&, the counter only rises for folders that have a result.
        if (has_result && ++with_result > 10) continue;
        summaries.push_back(summarize_job_folder(folder.path));
    }
    std::vector<core::Json> rows = build_history_entries(summaries, build_route_catalog());
    core::Json attention = core::Json::array();
    core::Json others = core::Json::array();
    std::size_t unfinished = 0;
    // Rows are split by their attention flag, and each group keeps its order. Unfinished rows are
    // counted across both groups.
    for (core::Json& row : rows) {
        if (row.value("state", "") == "unfinished") ++unfinished;
        (row.value("attention", false) ? attention : others).push_back(std::move(row));
    }
    std::size_t attention_count = attention.size();
    std::size_t total = attention_count + others.size();
    core::Json groups = core::Json::array();
    auto group = [](std::string_view heading, core::Json group_rows) {
        core::Json out = core::Json::object();
        out["heading"] = heading;
        out["rows"] = std::move(group_rows);
        return out;
    };
    // With both kinds of row there are two headed groups. With only attention rows there is one
    // headed group. With only other rows there is one group with an empty heading, and with no
    // rows there are no groups.
    if (!attention.empty() && !others.empty()) {
        groups.push_back(group("Needs attention", std::move(attention)));
        groups.push_back(group("Finished", std::move(others)));
    } else if (!attention.empty()) {
        groups.push_back(group("Needs attention", std::move(attention)));
    } else if (!others.empty()) {
        groups.push_back(group("", std::move(others)));
    }
    auto clearable = list_clearable_jobs(*jobs);
    // The clearable list is read separately and is not limited by the cap of 10. Failing to read
    // it rejects the whole view, even though the rows were already built.
    if (!clearable) return reject_recorded(call, record_advised_error(host.diagnostics, clearable.error()));

    core::Json view = core::Json::object();
    view["groups"] = std::move(groups);
    view["total"] = total;
    view["attention"] = attention_count;
    view["unfinished"] = unfinished;
    // For example, a total of 3 with 1 needing attention gives "3 saved jobs · 1 needs attention".
    // With 2 needing attention the text ends "2 need attention".
    view["summary"] = total == 0 ? std::string("No saved jobs yet. Converted projects appear here.")
                                 : counted(total, "saved job", "saved jobs") + " · " +
                                       (attention_count == 0 ? std::string("all finished")
                                                             : counted(attention_count, "needs", "need") + " attention");
    view["clearable"] = clearable->size();
    // "clear" is null when nothing can be cleared. Otherwise it holds a label, such as "Clear 1
    // finished job".
    view["clear"] = clearable->empty() ? core::Json(nullptr)
                                       : core::Json{{"label", "Clear " + counted(clearable->size(), "finished job",
                                                                                  "finished jobs")}};
    call.reply(std::move(view));
}

void open_result_command(HostContext& host, const CommandCall& call) { open_saved_result(host, call, false); }
void reveal_result_command(HostContext& host, const CommandCall& call) { open_saved_result(host, call, true); }

}  // namespace porterly::desktop
