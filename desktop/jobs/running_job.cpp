/*
 * Watches the one worker this process started and moves it to the finished slot once it ends.
 * refresh_running_job reaps the child with a non-blocking waitpid and then reads the job folder. A
 * readable result gives WithResult; otherwise, signs that the worker got going give Interrupted
 * with a recorded diagnostic, and their absence gives NeverStarted. Everything runs under the
 * JobsGuard from lock_jobs, which holds the mutex for as long as it lives, and each move to the
 * finished slot bumps change_counter.
 */
#include "desktop/jobs/running_job.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "desktop/jobs/saved_records.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

// lstat does not follow links, so a link named like the ready file does not count.
bool is_regular_file_here(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether the worker got going: anything it would have left behind once at work.
bool worker_got_going(const fs::path& folder) {
    struct stat status {};
    // A job folder that is gone or is not a folder counts as got going, so the job ends as
    // Interrupted rather than NeverStarted.
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return true;
    return is_regular_file_here(folder / ready_file_name) || exists_no_follow(folder / reply_file_name) ||
           exists_no_follow(folder / recovery_file_name);
}

// Waits for the child without blocking; false while it still runs.
bool reap_if_ended(WorkerChild& child, const fs::path& folder) {
    if (child.reaped) return true;
    int status = 0;
    pid_t answer = 0;
    do {
        // WNOHANG makes waitpid answer 0 at once while the child runs; EINTR is retried.
        answer = ::waitpid(child.pid, &status, WNOHANG);
    } while (answer < 0 && errno == EINTR);
    if (answer == 0) return false;
    if (answer < 0) {
        // The process can no longer be waited for (already reaped elsewhere, or not our child):
        // unless its lease shows it still at work, it is gone, and what it left is all there is.
        if (flag_or_default(probe_worker_lease(folder), false)) return false;
        child.reaped = true;
        child.wait_status.reset();
        return true;
    }
    child.reaped = true;
    child.wait_status = status;
    return true;
}

}  // namespace

// The unique_lock moves into the guard, so the mutex stays locked until the guard is destroyed.
JobsGuard lock_jobs(Jobs& jobs) { return JobsGuard(std::unique_lock<std::mutex>(jobs.lock_), jobs.record_); }

std::optional<std::string> record_jobs_diagnostic(JobsGuard& jobs, const std::string& text) {
    // The hook runs with the mutex held, and std::mutex is not recursive, so a hook that locked
    // the jobs again would deadlock.
    if (!jobs->diagnostic_hook) return std::nullopt;
    return jobs->diagnostic_hook(text);
}

std::string wait_status_text(const std::optional<int>& wait_status) {
    if (!wait_status) return "wait status unknown";
    int status = *wait_status;
    if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        std::string text = "signal: " + std::to_string(signal);
        // sigabbrev_np gives null for an unknown signal, which then gets no name. An abort with a
        // core dump reads "signal: 6 (SIGABRT) (core dumped)".
        if (const char* name = ::sigabbrev_np(signal)) text += " (SIG" + std::string(name) + ")";
        if (WCOREDUMP(status)) text += " (core dumped)";
        return text;
    }
    return "unrecognised wait status: " + std::to_string(status);
}

void refresh_running_job(JobsGuard& jobs) {
    if (!jobs->running) return;
    RunningJob& running = *jobs->running;
    if (!reap_if_ended(running.child, running.folder)) return;

    // The job stays NeverStarted unless a result is read or worker_got_going finds a sign of work.
    JobEnd end{JobEnd::NeverStarted{}};
    auto result = read_job_result(running.folder);
    if (result) {
        end.value = JobEnd::WithResult{};
    } else if (worker_got_going(running.folder)) {
        const HostFailure& failure = result.error();
        // The failure's detail is preferred; the advice text is used only when there is no detail.
        std::string reason = failure.detail ? *failure.detail : failure.advice.what;
        std::string text =
            "worker ended (" + wait_status_text(running.child.wait_status) + ") without a complete result: " + reason;
        end.value = JobEnd::Interrupted{record_jobs_diagnostic(jobs, text)};
    }

    jobs->finished = FinishedJob{running.id, running.folder, std::move(end)};
    // can_return belongs to the running job, so it is copied to the finished slot before running
    // is reset.
    jobs->finished_can_return = jobs->can_return;
    jobs->running.reset();
    ++jobs->change_counter;
}

}  // namespace porterly::desktop
