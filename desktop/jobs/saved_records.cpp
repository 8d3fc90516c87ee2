/*
 * Reads the records a job folder holds and derives facts from them. read_saved reads a size-capped
 * record and parses it, turning either failure into a Failure that names the file; the request,
 * reply and pointer readers only pick the parser. probe_worker_lease tells whether a worker is
 * still at work by trying to flock its lease. summarize_job_folder, is_job_clearable and
 * find_return_route combine these readings, and request_time_of_job, recent_job_order and
 * folder_name_descending give the newest-first order of the job list.
 */
#include "desktop/jobs/saved_records.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/publication/publication_journal.h"
#include "desktop/catalog/catalog.h"
#include "desktop/jobs/job_failures.h"
#include "desktop/records/record_file.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

// The whole record, or the refusal of a missing, unreadable or oversized one.
std::expected<std::string, Failure> read_saved_record(const fs::path& path) {
    auto bytes = read_record_file(path, saved_record_cap);
    if (bytes) return std::move(bytes).value();
    // An oversized record gets its own refusal, separate from I/O failures.
    if (bytes.error().too_large) return std::unexpected(saved_record_failure(path, "Saved receipt exceeds the supported size"));
    return std::unexpected(saved_record_io_failure(path, bytes.error().io));
}

template <class Parse>
auto read_saved(const fs::path& path, Parse parse)
    -> std::expected<typename decltype(parse(std::string_view()))::value_type, Failure> {
    auto text = TRY(read_saved_record(path));
    auto parsed = parse(text);
    // The parser's error text is kept, behind "receipt parse: ".
    if (!parsed) return std::unexpected(saved_record_parse_failure(path, "receipt parse: " + parsed.error()));
    return std::move(parsed).value();
}

// True only when the output is absent inside a parent folder that exists: then no publication
// can still be filling it.
bool output_is_gone(const fs::path& output) {
    struct stat status {};
    // Any existing entry, even a link, means the output is not gone. lstat errors other than
    // ENOENT also answer false, so a doubtful case keeps the job.
    if (::lstat(output.c_str(), &status) == 0) return false;
    if (errno != ENOENT) return false;
    fs::path parent = output.parent_path();
    // An output with no file name or an empty parent, such as the relative "out", never counts as
    // gone.
    if (!output.has_filename() || parent.empty()) return false;
    std::error_code error;
    // is_directory follows links, and an error while checking answers false.
    return fs::is_directory(parent, error);
}

int compare_texts(const std::string& a, const std::string& b) {
    // Bytes first, then lengths: std::string's compare does exactly that, with unsigned bytes.
    int order = a.compare(b);
    // The order is reduced to -1, 0 or 1.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

bool exists_no_follow(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::expected<Request, Failure> read_saved_request(const fs::path& request_file) {
    return read_saved(request_file, [](std::string_view text) { return parse_request(text); });
}

std::expected<Reply, Failure> read_job_reply(const fs::path& reply_file) {
    return read_saved(reply_file, [](std::string_view text) { return parse_reply(text); });
}

std::expected<PublicationPointer, Failure> read_publication_pointer(const fs::path& pointer_file) {
    return read_saved(pointer_file, [](std::string_view text) { return core::parse_publication_pointer(text); });
}

fs::path job_result_file(const fs::path& job_folder) {
    fs::path reply = job_folder / reply_file_name;
    // Without reply.json the recovery file is chosen even if it is missing too; reading it then
    // fails.
    return exists_no_follow(reply) ? reply : job_folder / recovery_file_name;
}

std::expected<Reply, HostFailure> read_job_result(const fs::path& job_folder) {
    auto reply = read_job_reply(job_result_file(job_folder));
    if (reply) return std::move(reply).value();
    return std::unexpected(host_failure_from_failure(ErrorCategory::saved_job_unreadable, "read conversion result",
                                                     reply.error(), "Your projects are untouched."));
}

std::expected<bool, Failure> probe_worker_lease(const fs::path& job_folder) {
    fs::path lease = job_folder / worker_lease_name;
    struct stat status {};
    // Only ENOENT means no lease. Other lstat errors go on to open, which reports them.
    if (::lstat(lease.c_str(), &status) != 0 && errno == ENOENT) return false;
    // O_NOFOLLOW makes open fail when the lease is a link.
    int fd = ::open(lease.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(lease_open_failure(lease, core::IoError::from_errno(errno)));
    int result = 0;
    do {
        // A lock taken here means no worker holds the lease. EWOULDBLOCK means one does, and any
        // other error is a failure.
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    int error = result == 0 ? 0 : errno;
    // Closing the file drops the lock again at once.
    ::close(fd);
    if (result == 0) return false;
    if (error == EWOULDBLOCK) return true;
    return std::unexpected(failure_from_problem(
        core::refuse("check saved conversion", lease.native(), std::strerror(error), saved_record_advice)));
}

// Each caller picks the doubtful answer: refresh_running_job uses false, is_job_clearable uses
// true.
bool flag_or_default(const std::expected<bool, Failure>& flag, bool fallback) { return flag ? *flag : fallback; }

std::optional<ReturnRoute> find_return_route(const Request& request) {
    auto pick = [](auto matches, const fs::path& handoff,
                   std::vector<std::string> required) -> std::optional<ReturnRoute> {
        // The catalog is built on each call, and the first matching route is used.
        for (Route& route : build_route_catalog()) {
            if (matches(route)) return ReturnRoute{std::move(route), handoff, std::move(required)};
        }
        return std::nullopt;
    };
    if (const auto* comp = std::get_if<Request::ConvertComp>(&request.value)) {
        // Among comp conversions, only the logic_rendered_joins destination has a return route.
        if (comp->destination != CompDestination::logic_rendered_joins) return std::nullopt;
        return pick([](const Route& route) { return route.comp_return; }, comp->output,
                    {"handoff.json", "source.ptx", "preserved-media.zip"});
    }
    if (const auto* to_reaper = std::get_if<Request::ToReaper>(&request.value)) {
        return pick([](const Route& route) { return route.operation == RouteOperation::to_logic; },
                    to_reaper->output, {"handoff.json", "source.logicx/Alternatives/000/ProjectData"});
    }
    if (const auto* pro_tools = std::get_if<Request::ProToolsToReaper>(&request.value)) {
        return pick([](const Route& route) { return route.operation == RouteOperation::to_pro_tools; },
                    pro_tools->output, {"handoff.json", "source.ptx"});
    }
    return std::nullopt;
}

JobSummary summarize_job_folder(const fs::path& job_folder) {
    JobSummary summary;
    // The name is set before anything is read, so even an unreadable folder lists under its name.
    if (job_folder.has_filename()) summary.name = file_name_text(job_folder);
    auto request = read_saved_request(job_folder / request_file_name);
    // Without a readable request the summary has no request or result, and can_return stays false.
    if (!request) return summary;
    if (auto result = read_job_result(job_folder)) summary.result = std::move(result).value();
    summary.can_return = summary.result && std::holds_alternative<Reply::Converted>(summary.result->value) &&
                         find_return_route(*request).has_value();
    summary.request = std::move(request).value();
    return summary;
}

bool is_job_clearable(const fs::path& job_folder, bool has_result) {
    fs::path pointer_file = job_folder / pointer_file_name;
    // A folder with a publication pointer is clearable only when the pointer reads and its output
    // is gone; the result and lease checks still follow.
    if (exists_no_follow(pointer_file)) {
        auto pointer = read_publication_pointer(pointer_file);
        if (!pointer || !output_is_gone(pointer->output)) return false;
    }
    if (!has_result) return false;
    // A lease that cannot be probed is taken as a worker still at work.
    return !flag_or_default(probe_worker_lease(job_folder), true);
}

timespec request_time_of_job(const fs::path& job_folder) {
    struct stat status {};
    // stat follows links. A failure yields {0, 0}, which recent_job_order puts after every dated
    // job.
    if (::stat((job_folder / request_file_name).c_str(), &status) != 0) return timespec{0, 0};
    return status.st_mtim;
}

bool recent_job_order(const fs::path& a, timespec a_time, const fs::path& b, timespec b_time) {
    // Later times come first: 200 s sorts before 100 s whatever the nanoseconds.
    if (a_time.tv_sec != b_time.tv_sec) return a_time.tv_sec > b_time.tv_sec;
    if (a_time.tv_nsec != b_time.tv_nsec) return a_time.tv_nsec > b_time.tv_nsec;
    // Equal times fall back to the greater folder name first.
    return folder_name_descending(a, b);
}

bool folder_name_descending(const fs::path& a, const fs::path& b) {
    // Names compare by their native bytes, with no locale.
    return compare_texts(a.native(), b.native()) > 0;
}

}  // namespace porterly::desktop
