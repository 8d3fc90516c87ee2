#pragma once
// The program's one JSON layer: strict reading (one value, duplicate members refused, whole
// numbers told from fractions and negatives) and writing with members in the order they were
// added. Errors are texts that name what was wrong; callers wrap them in their own Problem.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace porterly::core {

using Json = nlohmann::ordered_json;

template <class T>
using JsonResult = std::expected<T, std::string>;

// Exactly one JSON value with only white space around it.
JsonResult<Json> parse_json(std::string_view text);

// Compact ("{"a":1}") and two-space indented forms; invalid UTF-8 is replaced, never thrown.
std::string dump_json(const Json& value);
std::string dump_json_pretty(const Json& value);
// Compact, for records that must hold their texts exactly: invalid UTF-8 is an error.
JsonResult<std::string> dump_json_exact(const Json& value);

// "a string", "an unsigned integer", ... for error texts.
std::string json_type_text(const Json& value);

// Typed reads of one value; `what` names the value in the error.
JsonResult<std::string> json_text(const Json& value, std::string_view what);
JsonResult<std::uint64_t> json_u64(const Json& value, std::string_view what);
JsonResult<std::int64_t> json_i64(const Json& value, std::string_view what);
JsonResult<double> json_number(const Json& value, std::string_view what);
JsonResult<bool> json_flag(const Json& value, std::string_view what);
JsonResult<std::vector<std::string>> json_texts(const Json& value, std::string_view what);
// One of a fixed set of texts, answered as its position in `allowed`; any other text is an
// "unknown variant" error that lists the allowed texts.
JsonResult<std::size_t> json_choice(const Json& value, std::string_view what, std::span<const std::string_view> allowed);

}  // namespace porterly::core
