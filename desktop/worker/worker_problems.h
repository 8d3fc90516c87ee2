#pragma once
// Problems the worker's own steps raise, shared by the dispatch, the review and the runs.

#include <string_view>

#include "core/errors/problem.h"

namespace porterly::desktop {

// A stop the user asked for. Such a problem is passed on as it is: never reworded, never
// turned into a refusal, never swallowed into a note.
inline bool is_cancelled(const core::Problem& problem) { return problem.code == core::ProblemCode::cancelled; }

// No source adapter is registered under `from`.
core::Problem unreadable_source_kind(std::string_view from);

// A request kind whose route this version does not carry out yet. It says so plainly rather
// than pretending to convert.
core::Problem route_not_available(std::string_view kind);

}  // namespace porterly::desktop
