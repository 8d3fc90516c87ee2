/*
 * Checks whether a finished forward conversion can have its edits returned, and builds the setup
 * the return form starts from. prepare_return_draft refuses while any job folder holds a worker
 * lease. It then resolves the job and reads request.json and then reply.json, and finds the return
 * route. Finally it checks that the converted result lies in the route's canonical handoff folder
 * and that every required file is there. The first failing step returns a Failure built by the
 * return_* refusals, all under the operation "prepare return", and nothing after it runs.
 */
#include "desktop/views/return_preparation.h"

#include <system_error>

#include "core/errors/problem.h"
#include "core/text/json.h"
#include "desktop/jobs/job_failures.h"
#include "desktop/jobs/job_start.h"
#include "desktop/jobs/recent_jobs.h"
#include "desktop/jobs/saved_records.h"
#include "desktop/records/record_file.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

// The shared refusal: the item, message and advice go to core::refuse, and the other two refusals
// add a cause on top of it.
Failure return_refusal(std::string_view item, std::string_view message, std::string_view advice) {
    return failure_from_problem(core::refuse("prepare return", std::string(item), std::string(message), advice));
}

// The advice is fixed; the cause carries the IO error's display text for whoever reads the
// details.
Failure return_access_refusal(std::string_view item, std::string_view message, const core::IoError& error) {
    Failure failure = return_refusal(item, message, "Restore access to this job and retry.");
    failure.cause = error.display();
    return failure;
}

// The message and advice are fixed; the caller supplies the cause, for example "receipt parse: "
// followed by the parser's error.
Failure return_damaged_refusal(std::string_view item, std::string_view cause) {
    Failure failure = return_refusal(item, "This saved job is damaged or incomplete",
                                     "Keep the job. Choose its intact original handoff manually or restore the saved "
                                     "receipt.");
    failure.cause = std::string(cause);
    return failure;
}

namespace {

// One saved record, read whole under the cap, with the refusals of an unreadable record.
std::expected<std::string, Failure> read_saved(const fs::path& path) {
    // A record over saved_record_cap gets its own message with no cause, while any other read
    // error puts its IO text into the message and its display text into the cause.
    auto text = read_record_file(path, saved_record_cap);
    if (text) return std::move(*text);
    if (text.error().too_large) {
        return std::unexpected(return_refusal(path.string(), "This saved job is too big to open. Your projects are not changed.",
                                              "Keep the job. Choose the original handoff manually instead."));
    }
    const core::IoError& io = text.error().io;
    Failure failure = return_refusal(path.string(), core::io_error_text(io) + ", so the saved job could not be read",
                                     "Keep the job folder. Restore access and select the completed conversion in Jobs "
                                     "& recovery.");
    failure.cause = io.display();
    return std::unexpected(failure);
}

// The error_code overload turns a status error into false instead of throwing, and is_regular_file
// follows symbolic links, so a link to a regular file counts.
bool is_regular_followed(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

std::expected<core::Json, Failure> prepare_return_draft(const fs::path& jobs_folder, std::string_view id) {
    // Every subfolder is probed, not only the requested job, so a conversion running in any job
    // blocks the return; a probe error also stops here.
    auto listed = list_subfolders(jobs_folder, ListingFilter::all_subfolders);
    if (!listed) return std::unexpected(lease_open_failure(jobs_folder, listed.error()));
    for (const ListedFolder& folder : *listed) {
        auto held = probe_worker_lease(folder.path);
        if (!held) return std::unexpected(held.error());
        if (*held) {
            return std::unexpected(return_refusal("conversion",
                                                  "A conversion is still running, so edits cannot be returned yet. Your "
                                                  "projects are not changed",
                                                  "Wait for the conversion to finish, then choose Return edits again"));
        }
    }
    auto job = resolve_job_id(jobs_folder, id);
    if (!job) return std::unexpected(job.error());

    // request.json is read and parsed before reply.json, so a damaged request is reported even
    // when the reply is also missing.
    auto request_text = read_saved(*job / "request.json");
    if (!request_text) return std::unexpected(request_text.error());
    auto request = parse_request(*request_text);
    if (!request) return std::unexpected(return_damaged_refusal((*job / "request.json").string(), "receipt parse: " + request.error()));
    auto reply_text = read_saved(*job / "reply.json");
    if (!reply_text) return std::unexpected(reply_text.error());
    auto reply = parse_reply(*reply_text);
    if (!reply) return std::unexpected(return_damaged_refusal((*job / "reply.json").string(), "receipt parse: " + reply.error()));

    auto route = find_return_route(*request);
    if (!route) {
        return std::unexpected(return_refusal(id, "This job has no registered return route.",
                                              "Select the original completed forward conversion in Jobs & recovery."));
    }
    // Only a Converted reply can be returned; failed, recovered or review replies are refused
    // here.
    const auto* converted = std::get_if<Reply::Converted>(&reply->value);
    if (converted == nullptr) {
        return std::unexpected(return_refusal(id, "This conversion did not complete.",
                                              "Select a successful forward conversion. Keep interrupted job files for "
                                              "recovery."));
    }
    const fs::path& result = converted->result;
    // The result needs a parent folder distinct from itself: "Song.rpp" has no parent path, and
    // "/" is its own parent, so both are refused.
    if (!result.has_parent_path() || result.parent_path() == result) {
        return std::unexpected(return_refusal(result.string(), "Saved result has no output folder.",
                                              "Restore the original completed-job receipt."));
    }
    std::error_code error;
    // canonical requires the folder to exist and resolves links and relative parts; a failure here
    // is reported with the IO text rather than as a mismatch.
    fs::path handoff = fs::canonical(route->handoff, error);
    if (error) {
        core::IoError io = core::IoError::from_error_code(error);
        Failure failure = return_refusal(route->handoff.string(),
                                         "The original handoff folder is unavailable (" + core::io_error_text(io) + ")",
                                         "Restore the entire conversion folder at this path, or choose the return "
                                         "destination and locate its handoff folder manually. Do not select another "
                                         "session's folder.");
        failure.cause = io.display();
        return std::unexpected(failure);
    }
    // Both sides are canonical, so links or relative spellings of the same folder compare equal. A
    // failure to resolve the output folder is reported as "does not belong" rather than as an
    // access error.
    fs::path output = fs::canonical(result.parent_path(), error);
    if (error || output != handoff) {
        return std::unexpected(return_refusal(result.string(), "Saved result does not belong to this conversion's output.",
                                              "Keep both folders. Select the correct original conversion; do not "
                                              "combine receipts from different sessions."));
    }
    // Each required name is checked under the handoff folder, and the first missing one is named
    // in the refusal.
    for (const std::string& required : route->required) {
        if (!is_regular_followed(handoff / required)) {
            return std::unexpected(return_refusal((handoff / required).string(),
                                                  "A file required to return this session is missing.",
                                                  "Restore the whole original conversion folder, with its saved project "
                                                  "and handoff, then try again. Do not use files from another "
                                                  "conversion."));
        }
    }
    std::string program(route->route.source.name);
    // A "logic" source whose result is a directory counts as an edited project. Otherwise only a
    // regular file does, and when neither holds, "edited" is null and the detail asks the user to
    // choose the edited project.
    bool bundle = route->route.source.id == "logic" && fs::is_directory(result, error);
    bool edited = is_regular_followed(result) || bundle;
    core::Json setup = core::Json::object();
    setup["kind"] = "return";
    setup["route_id"] = route->route.id;
    setup["handoff"] = handoff.string();
    setup["edited"] = edited ? core::Json(result.string()) : core::Json(nullptr);
    setup["headline"] = "Return setup";
    setup["detail"] = edited ? "Save your edits in " + program +
                                   " before returning. If you used Save As, choose that saved project. Choose a new "
                                   "output folder to continue."
                             : "The original " + program +
                                   " project was moved or renamed. Choose your saved edited project, then a new output "
                                   "folder. The original handoff is linked.";
    setup["tone"] = "advisory";
    return setup;
}

}  // namespace porterly::desktop
