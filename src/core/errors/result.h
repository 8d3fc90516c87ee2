#pragma once
// Errors are values: every fallible operation returns Result<T> (a value or a Problem).
// TRY(expr) unwraps a Result or returns its error from the enclosing function; TRY_MAP(expr, map)
// returns map(error) instead, for a layer that words the failure in its own terms.

#include <expected>
#include <utility>

#include "core/errors/problem.h"

namespace porterly::core {

// A value or a Problem. Dropping one unread is a compile error: a failure must be passed on,
// handled, or set aside with a (void) cast that says why.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Problem> {
public:
    using std::expected<T, Problem>::expected;
    Result() = default;
    Result(const std::expected<T, Problem>& other) : std::expected<T, Problem>(other) {}
    Result(std::expected<T, Problem>&& other) : std::expected<T, Problem>(std::move(other)) {}
};

// Nothing on success, a Problem otherwise.
using Status = Result<void>;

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

// Works with any std::expected; `map` (a function or lambda) turns its error into the caller's.
#define TRY_MAP(expression, ...)                                              \
    __extension__({                                                           \
        auto try_result_ = (expression);                                      \
        if (!try_result_.has_value())                                         \
            return std::unexpected((__VA_ARGS__)(std::move(try_result_).error())); \
        ::porterly::core::take_value(std::move(try_result_));                 \
    })
