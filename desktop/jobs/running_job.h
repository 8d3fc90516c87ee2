#pragma once
// The one conversion this desktop process started: the worker while it runs and how it ended
// once reaped. One record under one mutex, the only lock of the jobs code; the job watcher, the
// job start and the commands that read the record each take it.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace porterly::desktop {

// A started worker process. Dropping it neither signals nor waits for the worker.
struct WorkerChild {
    pid_t pid = 0;
    bool reaped = false;
    // The wait status once reaped; none when the worker was gone before it could be waited for.
    std::optional<int> wait_status;
};

struct RunningJob {
    std::string id;
    std::filesystem::path folder;
    WorkerChild child;
};

// How a reaped job ended.
struct JobEnd {
    // "reply.json" (or "recovery.json") could be read as a reply.
    struct WithResult {};
    // No readable result although the worker got going; the id of the diagnostic recorded.
    struct Interrupted {
        std::optional<std::string> diagnostic_id;
    };
    // No result and no sign that the worker began.
    struct NeverStarted {};

    std::variant<WithResult, Interrupted, NeverStarted> value;
};

struct FinishedJob {
    std::string id;
    std::filesystem::path folder;
    JobEnd end;
};

using DiagnosticHook = std::function<std::optional<std::string>(const std::string& text)>;
// Nanoseconds since the epoch, or an error text.
using ReplacementClock = std::function<std::expected<unsigned __int128, std::string>()>;

struct JobsRecord {
    std::optional<RunningJob> running;
    bool cancel_requested = false;
    bool cancel_sent = false;
    bool can_return = false;  // the running job's route allows a return
    std::optional<FinishedJob> finished;
    bool finished_can_return = false;
    std::uint64_t change_counter = 0;
    DiagnosticHook diagnostic_hook;      // must not take the jobs lock
    ReplacementClock replacement_clock;  // for job ids; the system clock when empty
};

class JobsGuard;

// The desktop process's jobs state.
class Jobs {
public:
    Jobs() = default;
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

private:
    friend JobsGuard lock_jobs(Jobs& jobs);
    std::mutex lock_;
    JobsRecord record_;
};

// The record, held locked for as long as the guard lives.
class JobsGuard {
public:
    JobsRecord* operator->() { return record_; }
    JobsRecord& operator*() { return *record_; }

private:
    friend JobsGuard lock_jobs(Jobs& jobs);
    JobsGuard(std::unique_lock<std::mutex> lock, JobsRecord& record) : lock_(std::move(lock)), record_(&record) {}
    std::unique_lock<std::mutex> lock_;
    JobsRecord* record_;
};

JobsGuard lock_jobs(Jobs& jobs);

// Reaps the running worker without waiting. Once it has ended, reads what it left in its job
// folder and moves the job to the finished slot; a worker still at work changes nothing.
void refresh_running_job(JobsGuard& jobs);

// Records a diagnostic through the installed hook; none without a hook.
std::optional<std::string> record_jobs_diagnostic(JobsGuard& jobs, const std::string& text);

// "exit status: 3", "signal: 9 (SIGKILL)", ...; for a worker that could not be waited for,
// "wait status unknown".
std::string wait_status_text(const std::optional<int>& wait_status);

}  // namespace porterly::desktop
