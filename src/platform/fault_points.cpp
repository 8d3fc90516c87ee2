/*
 * Holds the single process-wide fault plan and the call counts behind the file-system calls' test
 * hooks. A call runs fault_before first and, once it has taken effect, fault_after. Both share one
 * mutex around plan, matched, exit_pending and counts, while the two atomics let the usual no-plan
 * path return without locking.
 */
#include "platform/fault_points.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace porterly::platform {

namespace {

std::atomic<bool> armed{false};
std::mutex plan_lock;
FaultPlan plan;
unsigned matched = 0;
bool exit_pending = false;
std::atomic<bool> counting{false};
std::map<std::string, unsigned> counts;

}  // namespace

void install_fault_plan(FaultPlan new_plan) {
    std::lock_guard guard(plan_lock);
    plan = std::move(new_plan);
    matched = 0;
    exit_pending = false;
    armed.store(true);
}

void clear_fault_plan() {
    std::lock_guard guard(plan_lock);
    armed.store(false);
    exit_pending = false;
}

void start_counting_fault_points() {
    std::lock_guard guard(plan_lock);
    counts.clear();
    counting.store(true);
}

std::map<std::string, unsigned> stop_counting_fault_points() {
    std::lock_guard guard(plan_lock);
    counting.store(false);
    return std::exchange(counts, {});
}

std::optional<int> fault_before(std::string_view call, std::string_view path) {
    // The relaxed loads only decide whether to take the lock; both flags are read again under it.
    if (!armed.load(std::memory_order_relaxed) && !counting.load(std::memory_order_relaxed)) return std::nullopt;
    std::lock_guard guard(plan_lock);
    if (counting.load()) ++counts[std::string(call)];
    if (!armed.load() || call != plan.call) return std::nullopt;
    if (!path.ends_with(plan.path_end)) return std::nullopt;
    // matched counts only calls that pass the name and path filters; nth = 1 fires on the first of
    // them.
    if (++matched != plan.nth) return std::nullopt;
    // The plan is disarmed before it acts, so it fires only once.
    armed.store(false);
    switch (plan.action) {
        case FaultAction::fail: return plan.error;
        case FaultAction::exit_before: ::_exit(fault_exit_status);
        // exit_after only marks the call; fault_after for the same call name then ends the
        // process.
        case FaultAction::exit_after: exit_pending = true; break;
    }
    return std::nullopt;
}

void fault_after(std::string_view call) {
    std::lock_guard guard(plan_lock);
    if (exit_pending && call == plan.call) ::_exit(fault_exit_status);
}

}  // namespace porterly::platform
