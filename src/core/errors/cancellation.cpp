/*
 * Holds the process-wide stop flag, which is only ever raised, and a mutex-guarded slot for a
 * single progress callback. Long work polls check_cancelled, and reports its steps through
 * report_progress.
 */
#include "core/errors/cancellation.h"

#include <atomic>
#include <mutex>

namespace porterly::core {

namespace {
std::atomic<bool> stop_flag{false};

struct ProgressSlot {
    std::mutex lock;
    ProgressSink sink;
};

ProgressSlot& progress_slot() {
    // A function-local static is initialized on first use, in a thread-safe way.
    static ProgressSlot slot;
    return slot;
}
}  // namespace

void raise_stop_flag() { stop_flag.exchange(true); }

bool stop_requested() { return stop_flag.load(); }

Problem cancelled_problem() {
    // Built directly: these texts are never cleaned or reworded.
    return Problem{
        .operation = "publish conversion",
        .item = "uncommitted attempt",
        .message = "You stopped the conversion before anything was saved",
        .advice = "Inputs are preserved. Retry with a fresh destination when ready",
        .detail = {},
        .code = ProblemCode::cancelled,
    };
}

Status check_cancelled() {
    // Once the flag is raised, every later call returns the cancelled problem, since nothing
    // clears the flag.
    if (stop_requested()) return std::unexpected(cancelled_problem());
    return {};
}

void install_progress_sink(ProgressSink sink) {
    auto& slot = progress_slot();
    std::lock_guard guard(slot.lock);
    slot.sink = std::move(sink);
}

void report_progress(std::string_view stage, std::uint64_t done, std::uint64_t total) {
    auto& slot = progress_slot();
    std::lock_guard guard(slot.lock);
    // The sink runs under the lock so that steps never interleave.
    if (slot.sink) slot.sink(stage, done, total);
}

}  // namespace porterly::core
