// `--worker <job folder>`: runs one conversion out of process. The worker claims the job and the
// single conversion slot with advisory locks, says it is ready, reads and runs the request and
// leaves a reply in the job folder; the desktop process learns everything from those files.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "core/files/bounded_read.h"
#include "core/files/durable_file.h"
#include "core/files/output_path.h"
#include "core/publication/publication_workspace.h"
#include "desktop/records/failure.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "desktop/worker/worker_dispatch.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "shell/modes.h"
#include "shell/worker_signals.h"

namespace porterly::shell {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view ready_text = "signal-handler-installed";
constexpr std::string_view lost_cause_sentence =
    " The technical record of this problem could not be saved beside the job.";

// Before the job is claimed nothing of it may be written (another worker may own it), so such
// failures, and a reply that cannot be written, end here.
int unrecorded_exit(const std::string& text) {
    std::string line = "Could not record job result: " + text + "\n";
    std::fputs(line.c_str(), stderr);
    return 2;
}

std::string system_error_text(int error) { return core::IoError::from_errno(error).display(); }

enum class LeaseFailure { open_failed, held_elsewhere, lock_failed };

struct LeaseError {
    LeaseFailure failure = LeaseFailure::open_failed;
    int error = 0;
};

// A lease file opened read-write (created when missing, never truncated) and locked exclusively
// without waiting. The lock lasts as long as the open file: until the worker ends.
std::expected<platform::FileDescriptor, LeaseError> take_lease(const fs::path& path) {
    auto fd = platform::open_lock_file(path);
    if (!fd && fd.error() == ENOENT) {
        fd = platform::create_lock_file(path);
        // Another process made it in between: open the one that is there now.
        if (!fd && fd.error() == EEXIST) fd = platform::open_lock_file(path);
    }
    if (!fd) return std::unexpected(LeaseError{LeaseFailure::open_failed, fd.error()});
    platform::FileDescriptor lease(*fd);
    if (auto locked = platform::lock_exclusive_now(lease.get()); !locked)
        return std::unexpected(LeaseError{
            locked.error() == EWOULDBLOCK ? LeaseFailure::held_elsewhere : LeaseFailure::lock_failed, locked.error()});
    return lease;
}

// The folder that holds the job folders; none for the root or an empty path. A trailing
// separator names no folder of its own.
std::optional<fs::path> jobs_folder_of(const fs::path& job) {
    fs::path trimmed = job;
    while (!trimmed.has_filename() && trimmed.has_relative_path()) trimmed = trimmed.parent_path();
    if (!trimmed.has_relative_path()) return std::nullopt;
    return trimmed.parent_path();
}

core::Problem conversion_slot_problem(const fs::path& job, const LeaseError& error) {
    if (error.failure == LeaseFailure::held_elsewhere)
        return core::refuse("start conversion", job.native(), "Another conversion is already running",
                            "Check the earlier job in Jobs & recovery. Wait for it to finish, then retry with a fresh "
                            "output.");
    return core::with_io_cause(
        core::refuse("start conversion", job.native(), "Porterly could not reserve the conversion slot",
                     "Check that the drive holding your saved jobs has free space and is not read-only, then try "
                     "again. Nothing was changed"),
        core::IoError::from_errno(error.error));
}

core::Problem cancellation_problem(const std::string& reason) {
    core::Problem problem;
    problem.operation = "install cancellation";
    problem.item = "process";
    problem.message = core::plain_words(reason);
    problem.detail = reason;
    problem.advice = core::reword_advice("Restart Porterly before converting");
    return problem;
}

// Everything after the job lease is held: every failure here becomes the job's failed reply.
core::Result<desktop::Reply> run_claimed_job(const fs::path& job,
                                             const std::expected<platform::FileDescriptor, LeaseError>& slot) {
    if (!slot) return std::unexpected(conversion_slot_problem(job, slot.error()));
    // Publications of this run record where they are, so that an interrupted one can be found.
    TRY(core::install_publication_observer(job / "publication.json"));
    if (auto installed = install_cancellation_handler(); !installed)
        return std::unexpected(cancellation_problem(installed.error()));
    TRY(core::replace_record(job / "ready.next", job / "ready", ready_text, core::file_operation_problem));
    desktop::Request request = TRY(desktop::read_worker_request(job / "request.json"));
    return desktop::run_worker_request(std::move(request), job);
}

// "failure-cause.txt", written whole; false when it could not be.
bool write_failure_cause(const fs::path& path, const std::string& cause) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = platform::write_all(fd, cause.data(), cause.size()).has_value();
    return platform::close_file(fd).has_value() && written;
}

desktop::Reply reply_of(const fs::path& job, core::Result<desktop::Reply> outcome) {
    if (outcome) return std::move(*outcome);
    const core::Problem& problem = outcome.error();
    bool cause_kept = problem.detail.empty() || write_failure_cause(job / "failure-cause.txt", problem.detail);
    desktop::Failure failure = desktop::failure_from_problem(problem);
    if (!cause_kept) failure.recovery += lost_cause_sentence;
    return desktop::Reply{desktop::Reply::Failed{std::move(failure)}};
}

int record_outcome(const fs::path& job, core::Result<desktop::Reply> outcome) {
    desktop::Reply reply = reply_of(job, std::move(outcome));
    auto text = desktop::write_reply_json(reply);
    if (!text) return unrecorded_exit(text.error());
    std::string write_error;
    auto written = core::replace_record(job / "reply.next", job / "reply.json", *text, [&](const core::IoError& error) {
        write_error = error.display();
        return core::file_operation_problem(error);
    });
    if (!written) return unrecorded_exit(write_error.empty() ? written.error().message : write_error);
    return 0;
}

}  // namespace

int run_worker_mode(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("Missing worker job directory\n", stderr);
        return 2;
    }
    const fs::path job = argv[2];

    auto job_lease = take_lease(job / "worker.lease");
    if (!job_lease) {
        switch (job_lease.error().failure) {
            case LeaseFailure::held_elsewhere: return unrecorded_exit("This saved job already has an active worker");
            case LeaseFailure::lock_failed:
                return unrecorded_exit(
                    "Porterly could not reserve this saved job; check that its drive has free space and is not "
                    "read-only");
            case LeaseFailure::open_failed: return unrecorded_exit(system_error_text(job_lease.error().error));
        }
    }
    auto jobs_folder = jobs_folder_of(job);
    if (!jobs_folder) return unrecorded_exit("Porterly cannot find where this job is saved");
    auto slot = take_lease(*jobs_folder / "conversion.lease");
    if (!slot && slot.error().failure == LeaseFailure::open_failed)
        return unrecorded_exit(system_error_text(slot.error().error));

    // Both leases stay held until the reply is written; they close (never deleted) on return.
    return record_outcome(job, run_claimed_job(job, slot));
}

}  // namespace porterly::shell
