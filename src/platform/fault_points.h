#pragma once
// A test seam in the file-system calls of this module: a plan makes the Nth matching call of one
// named call fail with an error, or ends the process just before or just after it (a crash at
// that moment). Without a plan every call runs normally; the check costs one atomic load.

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace porterly::platform {

enum class FaultAction {
    fail,         // the call does nothing and fails with `error`
    exit_before,  // the process ends before the call takes effect
    exit_after,   // the call takes effect, then the process ends
};

// Call names: "create_new_file", "write_all", "full_sync", "sync_folder", "rename_exclusive",
// "rename_replacing", "make_folder", "remove_tree", "lock_exclusive".
struct FaultPlan {
    std::string call;
    std::string path_end;  // only calls whose path ends with this text count; empty: every call
    unsigned nth = 1;       // counted from 1 among the matching calls
    FaultAction action = FaultAction::fail;
    int error = EIO;
};

// The status a process ended by a plan exits with.
inline constexpr int fault_exit_status = 86;

// One plan at a time; it fires once.
void install_fault_plan(FaultPlan plan);
void clear_fault_plan();

// Counting mode, for tests that enumerate every fault point of a run: while on, each named call
// is counted (whatever its path), with or without a plan.
void start_counting_fault_points();
std::map<std::string, unsigned> stop_counting_fault_points();

// Called by this module's calls. fault_before answers the errno to fail with (or ends the
// process); fault_after ends the process when the plan asked for it at this call.
std::optional<int> fault_before(std::string_view call, std::string_view path = {});
void fault_after(std::string_view call);

}  // namespace porterly::platform
