/*
 * Finds where saved jobs live, turns a saved job id into the path of its converted project, and
 * opens or reveals a path through outside programs. locate_converted_project goes through
 * resolve_jobs_folder, resolve_job_id and the job's "reply.json". It accepts the project only when
 * its extension is one that a catalog route writes and its status can be read. open_or_reveal_path
 * runs its programs through host.run_program. Failures from it and from resolve_jobs_folder are
 * recorded in host.diagnostics before they are answered.
 */
#include "desktop/opening/results.h"

#include <glib.h>
#include <sys/wait.h>

#include <system_error>

#include "core/errors/problem.h"
#include "desktop/catalog/catalog.h"
#include "desktop/diagnostics/advised_recording.h"
#include "desktop/jobs/job_start.h"
#include "desktop/jobs/running_job.h"
#include "desktop/jobs/saved_records.h"
#include "core/text/utf8.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

AdvisedError jobs_folder_advice() {
    return advised_error(ErrorCategory::saved_job_unreadable,
                         "Porterly could not open the place where it keeps your recent conversions.",
                         "Your projects and any converted output are not affected.",
                         "Make sure your computer's disk is not full, then quit and reopen Porterly.");
}

Failure refused(std::string_view operation, std::string item, std::string cause, std::string_view advice) {
    return failure_from_problem(core::refuse(operation, item, cause, advice));
}

// The text after the last "." of the last component; none for "name", ".name" or "..".
std::optional<std::string> project_extension(const fs::path& path) {
    std::string name = path.filename().string();
    std::size_t dot = name.rfind('.');
    // dot == 0 covers ".name", while ".." is caught by its text even though its last dot is not at
    // position 0. For example, "a.b.c" gives "c".
    if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
    return name.substr(dot + 1);
}

// The comparison ignores ASCII case, so "ABC" matches a route extension "abc". The catalog is
// built anew on each call and scanned until the first match.
bool written_by_some_route(const std::string& extension) {
    for (const Route& route : build_route_catalog()) {
        for (std::string_view known : route.destination.extensions) {
            if (g_ascii_strcasecmp(std::string(known).c_str(), extension.c_str()) == 0) return true;
        }
    }
    return false;
}

// Only a normal exit with status 0 counts. A start failure, a signal or any nonzero exit is a
// failure.
bool succeeded(const std::expected<int, int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace

std::expected<fs::path, AdvisedError> resolve_jobs_folder(HostContext& host, std::string_view operation) {
    if (!host.data_folder) {
        return std::unexpected(record_shell_failure(host.diagnostics, operation, "app data folder", jobs_folder_advice(),
                                                    "the app data folder could not be found"));
    }
    fs::path jobs = *host.data_folder / "jobs";
    std::error_code error;
    fs::create_directories(jobs, error);
    // create_directories can report success over a file in the way; only a folder will do.
    if (!error && !fs::is_directory(jobs, error)) error = std::make_error_code(std::errc::not_a_directory);
    // Both a failed create and a path that is not a folder are recorded in diagnostics, with the
    // jobs folder as the item, before the advice is returned.
    if (error) {
        return std::unexpected(record_shell_failure(host.diagnostics, operation, jobs.string(), jobs_folder_advice(),
                                                    core::IoError::from_error_code(error).display()));
    }
    return jobs;
}

// Answers the project path only when every step holds; each refusal is a Failure, and nothing is
// opened or changed here.
std::expected<fs::path, Failure> locate_converted_project(HostContext& host, std::string_view job_id,
                                                          std::string_view operation) {
    auto jobs = resolve_jobs_folder(host, operation);
    if (!jobs) {
        // The recorded advised error becomes a Failure whose cause joins its what and safe texts
        // with a space.
        return std::unexpected(Failure{"FAILED", std::string(operation), "Saved conversion " + std::string(job_id),
                                       jobs.error().what + " " + jobs.error().safe,
                                       "Restore access to Jobs & recovery, then select the completed conversion again.",
                                       ""});
    }
    auto folder = resolve_job_id(*jobs, job_id);
    if (!folder) return std::unexpected(folder.error());
    // Only "reply.json" is read, so a job with no "reply.json" fails here as a saved record that
    // cannot be read.
    auto reply = read_job_reply(*folder / "reply.json");
    if (!reply) return std::unexpected(reply.error());
    const auto* converted = std::get_if<Reply::Converted>(&reply->value);
    if (converted == nullptr) {
        return std::unexpected(refused("open converted project", std::string(job_id),
                                       "This job has no completed project to open.",
                                       "Select a completed conversion in Jobs & recovery. For an unfinished "
                                       "conversion, check its status first."));
    }
    const fs::path& project = converted->result;
    auto extension = project_extension(project);
    // The extension must be UTF-8 and written by some catalog route, so a reply that points at any
    // other kind of file is refused before it reaches an opener.
    if (!extension || !core::is_utf8(*extension) || !written_by_some_route(*extension)) {
        return std::unexpected(refused("open converted project", project.string(),
                                       "This saved job does not point at a project file Porterly makes, so it will "
                                       "not be opened.",
                                       "Keep the job folder. Open the converted project from its output folder in "
                                       "the destination DAW."));
    }
    std::error_code error;
    (void)fs::status(project, error);
    // Any status that can be read lets the path through, whatever the file type. No-such-file gets
    // the moved-or-removed advice, and every other error gets the access advice along with the
    // error text.
    if (error) {
        core::IoError io = core::IoError::from_error_code(error);
        bool missing = error == std::errc::no_such_file_or_directory;
        core::Problem problem =
            missing ? core::refuse("open converted project", project.string(), "The converted project was moved or removed.",
                                   "Restore the complete output folder to this location, then choose Open project "
                                   "again. Keep the original handoff.")
                    : core::refuse("open converted project", project.string(),
                                   "The converted project could not be accessed (" + core::io_error_text(io) + ")",
                                   "Reconnect its drive or restore access to the output folder, then choose Open "
                                   "project again.");
        return std::unexpected(failure_from_problem(core::with_detail(std::move(problem), io.display())));
    }
    return project;
}

std::optional<Failure> open_or_reveal_path(HostContext& host, const fs::path& path, bool reveal,
                                           std::string_view operation, std::string_view advice) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) absolute = path;
    // The status starts as failed, so a reveal whose URI conversion fails counts as unsuccessful
    // and falls back to opening the folder.
    std::expected<int, int> status = std::unexpected(0);
    if (reveal) {
        // The file manager selects the item; without one on the bus, its folder is opened instead.
        gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
        if (uri != nullptr) {
            // The URI is passed as a one-item array literal in single quotes.
            status = host.run_program({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                                       "--object-path", "/org/freedesktop/FileManager1", "--method",
                                       "org.freedesktop.FileManager1.ShowItems", "['" + std::string(uri) + "']", ""});
            g_free(uri);
        }
        // Runs when the file manager call failed or was never made, and opens the parent folder
        // instead of selecting the item.
        if (!succeeded(status)) status = host.run_program({"xdg-open", absolute.parent_path().string()});
    } else {
        // xdg-open takes no "--"; an absolute path cannot be read as an option.
        status = host.run_program({"xdg-open", absolute.string()});
    }
    if (succeeded(status)) return std::nullopt;
    // An opener that started and then failed is described by its wait status; one that could not
    // start is described by its errno text.
    std::string cause = status ? "the opener exited with " + wait_status_text(*status)
                               : core::IoError::from_errno(status.error()).display();
    AdvisedError recorded = record_shell_failure(
        host.diagnostics, operation, absolute.string(),
        advised_error(ErrorCategory::open_failed, "Your computer could not open it.", "Your converted project is untouched.",
                      "Open the output folder yourself to find it."),
        cause);
    // The answered Failure takes its cause from the recorded error's what text and its advice from
    // the caller.
    return refused(operation, absolute.string(), recorded.what, advice);
}

// Only failures with a cause are recorded, with host as their source. The same reference is
// returned, so a caller can record and answer in one expression.
const Failure& record_result_problem(HostContext& host, const Failure& failure) {
    if (!failure.cause.empty()) {
        std::vector<std::string> causes{failure.cause};
        host.diagnostics.record(failure.operation, failure.item, causes, DiagnosticSource::host);
    }
    return failure;
}

}  // namespace porterly::desktop
