#pragma once
// The failure record: a core Problem once it leaves the code that raised it, as the worker's
// failed reply, the interrupted saved-job state and the command-line job check hand it on.

#include <string>

#include "core/errors/problem.h"

namespace porterly::desktop {

struct Failure {
    std::string status{};     // the problem's code: "REFUSED", "CANCELLED" or "RECOVERY_REQUIRED"
    std::string operation{};  // what was being done
    std::string item{};       // what it was done to
    std::string detail{};     // what went wrong (the problem's message)
    std::string recovery{};   // what the user can do next (the problem's advice)
    std::string cause{};      // the technical detail; kept in memory only, never written

    bool operator==(const Failure&) const = default;
};

Failure failure_from_problem(const core::Problem& problem);

// The failure as one compact JSON object of five members: status, operation, item, detail,
// recovery. The cause is never written.
std::string serialize_failure(const Failure& failure);

}  // namespace porterly::desktop
