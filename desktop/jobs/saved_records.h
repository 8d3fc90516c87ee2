#pragma once
// The reading side of saved job folders: the bounded readers of their records, the probe of a
// job's worker lease, the job summary, the test whether a finished job may be cleared, the
// return route a saved request allows and the orders saved jobs are listed in. Nothing here
// writes or keeps state: every read opens, reads and closes its file.

#include <ctime>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/publication/publication_records.h"
#include "desktop/jobs/advised_error.h"
#include "desktop/records/failure.h"
#include "desktop/views/job_views.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "desktop/catalog/route.h"

namespace porterly::desktop {

// Names of the files of a job folder.
inline constexpr std::string_view request_file_name = "request.json";
inline constexpr std::string_view request_temporary_name = "request.json.part";
inline constexpr std::string_view reply_file_name = "reply.json";
inline constexpr std::string_view recovery_file_name = "recovery.json";
inline constexpr std::string_view recovery_temporary_name = "recovery.next";
inline constexpr std::string_view pointer_file_name = core::publication_pointer_name;
inline constexpr std::string_view worker_lease_name = "worker.lease";
inline constexpr std::string_view worker_log_name = "worker.log";
inline constexpr std::string_view ready_file_name = "ready";

// The pointer a publication leaves in the job folder: {job: the hidden workspace, output}.
using core::PublicationPointer;

// Readers of the saved records, each capped at 1 MiB: a missing or unreadable file, an
// oversized one ("Saved receipt exceeds the supported size") and one that does not parse
// ("This saved record is damaged or incomplete", cause "receipt parse: ...") are Failures
// naming the file.
std::expected<Request, Failure> read_saved_request(const std::filesystem::path& request_file);
std::expected<Reply, Failure> read_job_reply(const std::filesystem::path& reply_file);
std::expected<PublicationPointer, Failure> read_publication_pointer(const std::filesystem::path& pointer_file);

// The result file of a job: "reply.json" when it exists, else "recovery.json". A "reply.json"
// that exists but cannot be read is an error, never a reason to fall back.
std::filesystem::path job_result_file(const std::filesystem::path& job_folder);

// The job's reply, or the desktop error "saved-job-unreadable" ("read conversion result").
std::expected<Reply, HostFailure> read_job_result(const std::filesystem::path& job_folder);

// Whether another process holds the job's "worker.lease". No lease file: no worker.
std::expected<bool, Failure> probe_worker_lease(const std::filesystem::path& job_folder);

// The flag, or `fallback` when the probe failed.
bool flag_or_default(const std::expected<bool, Failure>& flag, bool fallback);

// What became of a return-edits route's forward job: where its handoff is and what a return needs.
struct ReturnRoute {
    Route route;
    std::filesystem::path handoff;       // the output folder of the saved request
    std::vector<std::string> required;   // files, relative to handoff
};

// The return route of a saved forward request, or none for kinds that never return.
std::optional<ReturnRoute> find_return_route(const Request& request);

// The job's request, result, name and returnability; read failures are dropped.
JobSummary summarize_job_folder(const std::filesystem::path& job_folder);

// Whether a finished job may be cleared: its result was read, no publication may still need its
// output, and no worker holds its lease (a lease that cannot be probed counts as held).
bool is_job_clearable(const std::filesystem::path& job_folder, bool has_result);

// Whether anything is at `path`, a link counted as itself (not followed).
bool exists_no_follow(const std::filesystem::path& path);

// Modification time of the job's "request.json"; the epoch when it cannot be read.
timespec request_time_of_job(const std::filesystem::path& job_folder);

// Orders of job folder paths ("a before b"). Newest "request.json" first, equal times by the
// greater path text.
bool recent_job_order(const std::filesystem::path& a, timespec a_time, const std::filesystem::path& b,
                      timespec b_time);
// Path texts in descending byte order; of two where one begins the other, the longer first.
bool folder_name_descending(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace porterly::desktop
