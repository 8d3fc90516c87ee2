/*
 * Answers the two recovery requests. A recover request finishes the interrupted publication in the
 * hidden workspace it names and answers a recovered reply. A recover_saved request first checks
 * the saved job that sits beside this worker's folder. It goes on only for an interrupted job with
 * a verified publication, and then writes the reply as that job's "recovery.json". Both paths run
 * through recover_workspace, so the probe cleanup and the reply shape are the same; only the saved
 * path writes the reply to a file.
 */
#include "desktop/jobs/saved_recovery.h"

#include <chrono>
#include <utility>

#include "core/files/durable_file.h"
#include "core/files/output_path.h"
#include "core/publication/publication_journal.h"
#include "core/publication/publication_recovery.h"
#include "desktop/jobs/job_start.h"
#include "desktop/jobs/saved_job_check.h"
#include "desktop/jobs/saved_records.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

// The publication is finished first. Only when that succeeds are probes in the workspace's parent
// folder removed, with an age limit of zero so that every match goes. The outcome's output and
// message become the Recovered reply.
core::Result<Reply> recover_workspace(const fs::path& workspace) {
    auto outcome = TRY(core::recover_publication(workspace));
    // The worker holds the conversion lease, so no probe beside the output can be in progress:
    // one of the probe's shape was left by the crash and goes now, whatever its age.
    core::remove_abandoned_probes(workspace.parent_path(), std::chrono::seconds(0));
    return Reply{Reply::Recovered{outcome.output, outcome.message}};
}

core::Result<Reply> recover_saved_job(const std::string& saved, const fs::path& job_folder) {
    // A path with no relative part, such as an empty path or a bare root, has no parent folder to
    // hold saved jobs, so it is refused before any lookup.
    if (!job_folder.has_relative_path())
        return std::unexpected(core::refuse("recover saved conversion", job_folder.native(),
                                            "Porterly cannot find where this job is saved. Your project is not changed",
                                            "Keep the job and relaunch Porterly."));
    fs::path jobs_folder = job_folder.parent_path();

    // Check failures become recovery problems. Only the Interrupted state that carries a
    // publication goes on, so a running, finished or unverified job is refused before any recovery
    // runs.
    auto state = TRY_MAP(check_saved_job_folder(jobs_folder, saved), failure_to_recovery_problem);
    const auto* interrupted = std::get_if<State::Interrupted>(&state.value);
    if (!interrupted || !interrupted->publication)
        return std::unexpected(core::refuse("recover saved conversion", saved,
                                            "This job is running, finished, or has no verified publication to recover",
                                            "Check its status. Wait for an active worker, or keep unknown output for "
                                            "review; do not replay the conversion."));

    auto reply = recover_workspace(*interrupted->publication);
    // A failed recovery returns before anything is written. A successful reply is returned
    // unchanged once the record write succeeds.
    if (!reply) return reply;

    // The saved id is resolved to the folder that receives "recovery.json".
    auto saved_folder = TRY_MAP(resolve_job_id(jobs_folder, saved), failure_to_recovery_problem);
    auto text = TRY_MAP(write_reply_json(*reply), core::manifest_json_problem);
    // Synchronised before the rename: a power loss must not leave an empty record in place.
    auto written = core::replace_record(saved_folder / recovery_temporary_name, saved_folder / recovery_file_name,
                                        text, [](const core::IoError& error) {
                                            return core::file_operation_problem(error);
                                        });
    if (!written) return std::unexpected(std::move(written).error());
    return reply;
}

}  // namespace

// Dispatches on the request kind. Recover uses the workspace named in the request, and
// recover_saved uses the jobs folder above job_folder. Every other kind is refused, with its kind
// name as the item.
core::Result<Reply> run_recovery_request(const Request& request, const fs::path& job_folder) {
    if (const auto* recover = std::get_if<Request::Recover>(&request.value)) return recover_workspace(recover->job);
    if (const auto* saved = std::get_if<Request::RecoverSaved>(&request.value))
        return recover_saved_job(saved->saved, job_folder);
    return std::unexpected(core::refuse("recover saved conversion", request_kind_name(request),
                                        "This request does not recover a conversion",
                                        "Start the conversion again from the app. Nothing was changed"));
}

}  // namespace porterly::desktop
