#pragma once
// Errors are values: every fallible operation returns Result<T> (a value or a Problem).
// TRY(expr) unwraps a Result or returns its error from the enclosing function.

#include <expected>
#include <utility>

#include "core/errors/problem.h"

namespace porterly::core {

template <class T>
using Result = std::expected<T, Problem>;

// Nothing on success, a Problem otherwise.
using Status = std::expected<void, Problem>;

inline Status ok() { return {}; }

template <class T, class E>
T take_value(std::expected<T, E>&& result) {
    return std::move(*result);
}
template <class E>
void take_value(std::expected<void, E>&&) {}

}  // namespace porterly::core

// Works with any std::expected whose error type converts to the caller's error type.
#define TRY(...)                                                              \
    __extension__({                                                           \
        auto try_result_ = (__VA_ARGS__);                                     \
        if (!try_result_.has_value())                                         \
            return std::unexpected(std::move(try_result_).error());           \
        ::porterly::core::take_value(std::move(try_result_));                 \
    })
