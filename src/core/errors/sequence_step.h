#pragma once
// Many small services are steps of a sequence: each call yields the next result, or nothing at
// the end. A step that fails stores its Problem in a slot the caller owns and ends the sequence;
// the caller then returns that problem. Steps walk a span the caller owns and advance it.

#include <optional>
#include <span>

#include "core/errors/problem.h"

namespace porterly::core {

using ProblemSlot = std::optional<Problem>;

// Ends a sequence with `problem`: stores it and yields nothing.
template <class T>
std::optional<T> end_with(ProblemSlot& slot, Problem problem) {
    slot = std::move(problem);
    return std::nullopt;
}

// Takes the first element off a span; the caller checks emptiness first.
template <class T>
const T& take_front(std::span<const T>& remaining) {
    const T& front = remaining.front();
    remaining = remaining.subspan(1);
    return front;
}

}  // namespace porterly::core
