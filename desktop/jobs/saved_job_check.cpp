/*
 * Decides the state of a saved job from its folder alone. A held lease means Running. Otherwise a
 * reply or recovery file means Finished. Otherwise the job is Interrupted, carrying its
 * publication workspace only when verify_publication confirms it. verify_publication requires that
 * the pointer names this request's output, and that the workspace sits beside it with the
 * workspace prefix, is no link, and has a journal naming the same output. Record failures come
 * back as a Failure, and failure_to_recovery_problem turns such a refusal into a core problem for
 * the worker.
 */
#include "desktop/jobs/saved_job_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "core/files/output_path.h"
#include "core/publication/publication_files.h"
#include "core/publication/publication_journal.h"
#include "core/publication/publication_recovery.h"
#include "desktop/jobs/job_failures.h"
#include "desktop/jobs/job_start.h"
#include "desktop/views/job_views.h"
#include "desktop/records/record_file.h"
#include "desktop/records/reply_json.h"
#include "desktop/jobs/saved_records.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

// 2'097'152 bytes is 2 MiB, the largest journal read.
constexpr std::uint64_t journal_cap = 2'097'152;
constexpr std::string_view not_this_conversion = "Publication does not belong to this saved conversion";

// The output a publication of this request would fill; none for kinds without output.
std::optional<fs::path> request_output(const Request& request) {
    return std::visit(
        [](const auto& kind) -> std::optional<fs::path> {
            // Only request kinds that have an output member yield a path.
            if constexpr (requires { kind.output; })
                return kind.output;
            else
                return std::nullopt;
        },
        request.value);
}

// Whether the workspace a pointer names is the hidden workspace of this job's own output, and
// its journal says so too. False when the workspace or its journal is gone: a worker stopped
// after its commit removed them (or before it wrote the journal), so there is nothing left to
// recover from, and the output has to be checked by hand.
core::Result<bool> verify_publication(const PublicationPointer& pointer, const fs::path& output) {
    fs::path workspace = pointer.job;
    auto refusal = [&workspace](std::string_view message) {
        return std::unexpected(core::recovery_required_problem(workspace, message));
    };
    // All three checks below refuse with the same message: a pointer to another output, a
    // workspace in another folder, or a name without the workspace prefix.
    if (!core::same_path(pointer.output, output)) return refusal(not_this_conversion);
    if (!core::same_parent(core::parent_folder_of(workspace), core::parent_folder_of(output)))
        return refusal(not_this_conversion);
    if (!workspace.has_filename() || !workspace.filename().native().starts_with(core::workspace_name_prefix))
        return refusal(not_this_conversion);

    struct stat status {};
    if (::lstat(workspace.c_str(), &status) != 0) {
        // A missing workspace is not a refusal but false, meaning nothing is left to recover;
        // other lstat errors are failures.
        if (errno == ENOENT) return false;
        return std::unexpected(core::file_operation_problem(core::IoError::from_errno(errno)));
    }
    // A workspace that is a link is refused rather than read through.
    if (S_ISLNK(status.st_mode)) return refusal(not_this_conversion);

    auto text = read_record_file(workspace / core::journal_file_name, journal_cap);
    if (!text) {
        if (text.error().too_large)
            return refusal("These saved records are larger than Porterly expects. Keep them as they are");
        // A workspace without a journal also gives false.
        if (text.error().io.kind == core::IoErrorKind::not_found) return false;
        return std::unexpected(core::file_operation_problem(text.error().io));
    }
    // A journal that does not parse becomes a manifest problem.
    auto journal = TRY_MAP(core::parse_journal(*text), core::manifest_json_problem);
    if (!core::same_path(journal.output, output))
        return refusal("These saved records belong to a different conversion. Keep them as they are");
    return true;
}

State interrupted(std::string id, const fs::path& job_folder, std::optional<fs::path> publication) {
    Failure issue = saved_record_failure(job_folder, interrupted_job_detail);
    // The advice depends only on whether a verified workspace is carried along.
    issue.recovery = std::string(publication ? recoverable_job_advice : unrecoverable_job_advice);
    return State{State::Interrupted{std::move(id), std::move(issue), std::move(publication)}};
}

}  // namespace

std::expected<State, Failure> check_saved_job_folder(const fs::path& jobs_folder, std::string_view id) {
    auto job_folder = TRY(resolve_job_id(jobs_folder, id));
    auto held = TRY(probe_worker_lease(job_folder));
    // The lease is probed before any record is read, so a job held by a worker is reported Running
    // without reading its records.
    if (held) return State{State::Running{std::string(id), std::string(running_job_detail)}};

    auto request = TRY(read_saved_request(job_folder / request_file_name));

    // reply.json wins over recovery.json when both exist.
    fs::path result_file = job_result_file(job_folder);
    if (exists_no_follow(result_file)) {
        auto reply = TRY(read_job_reply(result_file));
        auto reply_json = reply_to_json(reply);
        // A reply that reads but cannot be turned back into JSON fails the whole check as a parse
        // failure.
        if (!reply_json) return std::unexpected(saved_record_parse_failure(result_file, reply_json.error()));
        bool can_return =
            std::holds_alternative<Reply::Converted>(reply.value) && find_return_route(request).has_value();
        return State{State::Finished{std::string(id), build_result_view(*reply_json), std::move(reply),
                                     can_return}};
    }

    fs::path pointer_file = job_folder / pointer_file_name;
    // Without a pointer there is nothing to recover from, so the state is Interrupted with the
    // unrecoverable advice.
    if (!exists_no_follow(pointer_file)) return interrupted(std::string(id), job_folder, std::nullopt);
    auto pointer = read_publication_pointer(pointer_file);
    // An unreadable pointer fails the check instead of reporting Interrupted.
    if (!pointer) return std::unexpected(pointer.error());
    auto output = request_output(request);
    if (!output)
        return std::unexpected(saved_record_failure(job_folder, "This operation has no conversion output to recover"));
    // The request's output is normalized before the comparisons in verify_publication.
    auto normalized = TRY_MAP(core::normalize_output_path(*output), failure_from_problem);
    auto verified = TRY_MAP(verify_publication(*pointer, normalized), failure_from_problem);
    // A workspace or journal that is gone leaves the job Interrupted but without a recoverable
    // publication.
    if (!verified) return interrupted(std::string(id), job_folder, std::nullopt);
    return interrupted(std::string(id), job_folder, pointer->job);
}

core::Problem failure_to_recovery_problem(const Failure& failure) {
    // operation, item, detail and recovery carry over unchanged; the code is always
    // recovery_required.
    return core::Problem{failure.operation, failure.item, failure.detail, failure.recovery, {},
                         core::ProblemCode::recovery_required};
}

}  // namespace porterly::desktop
