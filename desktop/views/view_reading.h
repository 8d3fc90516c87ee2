#pragma once
// Lenient reads of job records held as JSON values, for the views: what is absent or of another
// type reads as empty, and the views turn it into text instead of failing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/json.h"

namespace porterly::desktop::view_reading {

// The member, or null when absent or when `object` is not an object.
const core::Json* member(const core::Json& object, std::string_view name);

// The member's text; empty when absent or not a text.
std::string text(const core::Json& object, std::string_view name);

// The member as a list of texts; none when absent, not a list, or holding a non-text.
std::optional<std::vector<std::string>> texts(const core::Json& object, std::string_view name);

// The text elements of the member's list, others left out; empty when it is not a list.
std::vector<std::string> text_elements(const core::Json& object, std::string_view name);

// The member as a non-negative whole number; 0 otherwise.
std::uint64_t count(const core::Json& object, std::string_view name);

std::string join(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace porterly::desktop::view_reading
