/*
 * Starts a conversion worker as a child process of the running executable and records it in the
 * shared jobs state. start_conversion holds the jobs lock for the whole sequence. It refuses while
 * a job runs or an earlier run's lease is held, then checks the output location and takes a
 * clock-based id. It then makes the job folder, writes request.json and opens worker.log, and
 * spawns the worker with its output in the log. A failure after the folder exists removes the
 * folder again. Smaller helpers resolve saved job ids, pick free output names and probe whether a
 * folder is writable.
 */
#include "desktop/jobs/job_start.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

#include "core/files/durable_file.h"
#include "desktop/jobs/job_failures.h"
#include "desktop/jobs/output_checks.h"
#include "desktop/jobs/saved_records.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"

// The environment of this process, passed unchanged to the spawned worker.
extern char** environ;

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

// Safe text shared by the start refusals, which all happen before any worker exists.
constexpr std::string_view nothing_started = "Nothing was started and your files are untouched.";

HostFailure start_refusal(std::string_view item, std::string_view what, std::string_view safe,
                          std::string_view next, std::optional<std::string> detail) {
    return HostFailure{std::string(item), advised_error(ErrorCategory::conversion_not_started, what, safe, next),
                       std::move(detail), "start conversion"};
}

HostFailure earlier_worker_failure(const Failure& failure) {
    return host_failure_from_failure(ErrorCategory::conversion_not_started, "start conversion", failure,
                                     nothing_started);
}

// Refuses while any job folder's lease is held: a worker of an earlier run may still be at work.
std::expected<void, HostFailure> refuse_earlier_workers(const fs::path& jobs_folder) {
    // If the jobs folder cannot be listed, its leases cannot be checked, so the start is refused.
    DIR* listing = ::opendir(jobs_folder.c_str());
    if (!listing) return std::unexpected(earlier_worker_failure(
        saved_record_io_failure(jobs_folder, core::IoError::from_errno(errno))));
    std::expected<void, HostFailure> answer;
    while (true) {
        // readdir returns null both at the end and on an error, so errno is cleared before each
        // call to tell the two apart.
        errno = 0;
        dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0)
                answer = std::unexpected(
                    earlier_worker_failure(saved_record_io_failure(jobs_folder, core::IoError::from_errno(errno))));
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        fs::path folder = jobs_folder / name;
        bool is_folder = entry->d_type == DT_DIR;
        // Some file systems report no entry type, and lstat decides instead. A link to a folder is
        // not followed, so it is skipped like any non-folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            if (::lstat(folder.c_str(), &status) != 0) {
                answer = std::unexpected(
                    earlier_worker_failure(saved_record_io_failure(folder, core::IoError::from_errno(errno))));
                break;
            }
            is_folder = S_ISDIR(status.st_mode);
        }
        if (!is_folder) continue;
        // An error while probing a lease refuses the start just as a held lease does. Each break
        // still reaches closedir below.
        auto held = probe_worker_lease(folder);
        if (!held) {
            answer = std::unexpected(earlier_worker_failure(held.error()));
            break;
        }
        if (*held) {
            answer = std::unexpected(earlier_worker_failure(saved_record_failure(
                folder, "A conversion is still running from before Porterly closed. Check its status in Jobs & "
                        "recovery and wait for it to finish before starting another conversion.")));
            break;
        }
    }
    ::closedir(listing);
    return answer;
}

std::expected<std::string, HostFailure> new_job_id(JobsGuard& jobs) {
    // Builds the refusal used when the clock gives no usable time, with the given text as the
    // detail.
    auto clock_failure = [](std::string detail) {
        return std::unexpected(HostFailure{"conversion id",
                                           advised_error(ErrorCategory::conversion_not_started,
                                                         "Porterly could not set up this conversion.", nothing_started,
                                                         "Check that the computer's clock is set correctly, then "
                                                         "convert again."),
                                           std::move(detail), "start conversion"});
    };
    // A replacement clock set on the jobs state takes the place of the system clock, and its error
    // text becomes the detail.
    if (jobs->replacement_clock) {
        auto now = jobs->replacement_clock();
        if (!now) return clock_failure(now.error());
        return job_id_text(*now);
    }
    timespec now{};
    // A failed read or a time before the epoch is refused, because the id is built from an
    // unsigned count.
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0)
        return clock_failure("second time provided was later than self");
    // 128 bits hold seconds times 10^9 without overflow; 1 s and 5 ns give 1000000005.
    auto nanoseconds = static_cast<unsigned __int128>(now.tv_sec) * 1'000'000'000u +
                       static_cast<unsigned __int128>(now.tv_nsec);
    return job_id_text(nanoseconds);
}

std::expected<pid_t, HostFailure> spawn_worker(const fs::path& executable, const fs::path& job_folder, int log) {
    auto spawn_failure = [](int error) {
        return std::unexpected(start_refusal(
            "conversion worker", "Porterly could not start the conversion.", nothing_started,
            "Check the project and where the new copy goes, then convert again; if it keeps failing, quit and reopen "
            "Porterly.",
            core::IoError::from_errno(error).display()));
    };
    posix_spawn_file_actions_t actions;
    if (int error = ::posix_spawn_file_actions_init(&actions); error != 0) return spawn_failure(error);
    // The worker reads from /dev/null and writes both its output and its error stream to the log.
    // Each action is added only if the previous one succeeded.
    int error = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions, log, 1);
    if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions, log, 2);
    pid_t child = 0;
    if (error == 0) {
        std::string program = executable.native();
        std::string mode = "--worker";
        std::string folder = job_folder.native();
        // The argument vector is program, "--worker" and job folder, ended by a null pointer. The
        // strings stay alive until posix_spawn returns.
        std::vector<char*> arguments{program.data(), mode.data(), folder.data(), nullptr};
        error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ);
    }
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return spawn_failure(error);
    return child;
}

// Steps that fill the new job folder; a failure removes the folder again.
std::expected<pid_t, HostFailure> fill_job_folder(const fs::path& job_folder, const fs::path& executable,
                                                  const Request& request) {
    // Serialising first means a request that cannot be written fails before any file is created.
    auto text = write_request_json(request);
    if (!text) return std::unexpected(conversion_folder_failure(job_folder, text.error()));

    std::optional<core::IoError> write_error;
    // The text goes to a temporary name and is then put in place under the final name. The
    // callback keeps the I/O error so its text can be shown instead of the Problem message.
    auto written = core::replace_record(job_folder / request_temporary_name, job_folder / request_file_name, *text,
                                        [&write_error](const core::IoError& error) {
                                            write_error = error;
                                            return core::Problem{};
                                        });
    if (!written) {
        std::error_code ignored;
        fs::remove(job_folder / request_temporary_name, ignored);
        std::string detail = write_error ? write_error->display() : written.error().message;
        return std::unexpected(conversion_folder_failure(job_folder, detail));
    }

    // Opened close-on-exec. The dup2 actions still give the worker its own copies as output and
    // error.
    platform::FileDescriptor log(::open((job_folder / worker_log_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (log.get() < 0)
        return std::unexpected(conversion_folder_failure(job_folder, core::IoError::from_errno(errno).display()));
    return spawn_worker(executable, job_folder, log.get());
}

}  // namespace

// Digits come out lowest first and are each inserted at the front; 120 goes "0", "20", "120". Zero
// is handled first because the loop would leave the string empty.
std::string job_id_text(unsigned __int128 nanoseconds) {
    if (nanoseconds == 0) return "0";
    std::string digits;
    while (nanoseconds != 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(nanoseconds % 10)));
        nanoseconds /= 10;
    }
    return digits;
}

std::expected<fs::path, core::IoError> own_executable() {
    std::error_code error;
    // On Linux this link names the file of the running process.
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(core::IoError::from_error_code(error));
    return path;
}

std::expected<std::string, HostFailure> start_conversion(Jobs& jobs, const fs::path& jobs_folder,
                                                         const fs::path& executable, const Request& request) {
    JobsGuard guard = lock_jobs(jobs);
    refresh_running_job(guard);
    if (guard->running)
        return std::unexpected(start_refusal("active conversion", "A conversion is already running.",
                                             "Its output and your projects are untouched.",
                                             "Wait for its result, then start the next one.", std::nullopt));
    // None of these checks writes anything: first a running job, then earlier workers' leases,
    // then the output location when the request has one.
    if (auto earlier = refuse_earlier_workers(jobs_folder); !earlier) return std::unexpected(earlier.error());
    if (auto paths = output_paths_of(request)) {
        if (auto checked = check_output_location(jobs_folder, *paths); !checked)
            return std::unexpected(checked.error());
    }

    // The id is taken only after every check has passed, and it names the job folder.
    auto id = TRY(new_job_id(guard));
    fs::path job_folder = jobs_folder / id;
    // On permission denied the folder-permission advice is given; every other error gives the
    // generic folder failure.
    if (auto made = platform::make_folder(job_folder, 0777); !made) {
        auto error = core::IoError::from_errno(made.error());
        if (error.kind == core::IoErrorKind::permission_denied)
            return std::unexpected(folder_permission_failure("prepare conversion folder", job_folder, error));
        return std::unexpected(conversion_folder_failure(job_folder, error.display()));
    }

    auto child = fill_job_folder(job_folder, executable, request);
    if (!child) {
        std::error_code ignored;
        // Removes the folder together with any request and log, so a failed start leaves no job
        // folder.
        fs::remove_all(job_folder, ignored);
        return std::unexpected(child.error());
    }

    // The state changes only after a successful spawn. The cancel flags and any finished result
    // are cleared for the new job, and the change counter is bumped.
    guard->can_return = find_return_route(request).has_value();
    guard->running = RunningJob{id, job_folder, WorkerChild{*child, false, std::nullopt}};
    guard->cancel_requested = false;
    guard->cancel_sent = false;
    guard->finished.reset();
    ++guard->change_counter;
    return id;
}

std::expected<fs::path, Failure> resolve_job_id(const fs::path& jobs_folder, std::string_view id) {
    // An empty id is not digits only. Allowing only digits keeps the id from naming ".." or a
    // nested path.
    bool digits_only = !id.empty();
    for (char c : id) digits_only = digits_only && c >= '0' && c <= '9';
    if (!digits_only)
        return std::unexpected(saved_record_failure(
            jobs_folder,
            "Porterly could not tell which saved conversion you chose. Choose one from Jobs & recovery."));
    fs::path job_folder = jobs_folder / std::string(id);
    struct stat status {};
    if (::lstat(job_folder.c_str(), &status) != 0)
        return std::unexpected(saved_record_io_failure(job_folder, core::IoError::from_errno(errno)));
    // A missing folder has already failed at lstat with its I/O error. A link is refused here so
    // the job folder cannot lead elsewhere.
    if (S_ISLNK(status.st_mode))
        return std::unexpected(saved_record_failure(job_folder, "Saved job is a linked folder; restore the original folder."));
    return job_folder;
}

fs::path unique_output_name(const fs::path& folder, std::string_view name) {
    // Tries "name", then "name 2" and so on up to "name 99". A candidate counts as free only when
    // lstat fails with ENOENT.
    for (int number = 1; number <= 99; ++number) {
        std::string candidate(name);
        if (number > 1) candidate += " " + std::to_string(number);
        fs::path path = folder / candidate;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT) return path;
    }
    // When all 99 names are taken, the plain name is answered even though it exists.
    return folder / std::string(name);
}

bool can_write_in_folder(const fs::path& folder) {
    // The probe name carries the process id. If the file cannot be opened the folder counts as not
    // writable; otherwise it is closed and unlinked.
    fs::path probe = folder / (".porterly-check-" + std::to_string(::getpid()));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace porterly::desktop
