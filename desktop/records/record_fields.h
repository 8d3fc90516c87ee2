#pragma once
// Reading and writing the members of the worker's job records (requests, replies, failures).
// Readers walk an object's members in their order: a member the record does not declare is
// refused at once (or skipped where the record allows it), each value must have its member's
// type, and the first required member that never occurred is refused once the walk ends.
// Record types add their own `read_value` overloads in namespace porterly::desktop.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/json.h"
#include "core/errors/result.h"

namespace porterly::desktop {

using core::Json;
using core::JsonResult;

inline constexpr std::string_view invalid_path_text = "path contains invalid UTF-8 characters";

bool is_valid_utf8(std::string_view text);

// A path as a JSON string; a path whose bytes are not UTF-8 cannot be written.
JsonResult<Json> path_value(const std::filesystem::path& path);

// Typed reads of one value; `what` names the member in the error.
JsonResult<void> read_value(const Json& value, std::string_view what, std::string& out);
JsonResult<void> read_value(const Json& value, std::string_view what, bool& out);
JsonResult<void> read_value(const Json& value, std::string_view what, std::uint64_t& out);
JsonResult<void> read_value(const Json& value, std::string_view what, std::uint16_t& out);
JsonResult<void> read_value(const Json& value, std::string_view what, std::filesystem::path& out);

// An optional member: null reads as none.
template <class T>
JsonResult<void> read_value(const Json& value, std::string_view what, std::optional<T>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    T inner{};
    auto read = read_value(value, what, inner);
    if (!read) return read;
    out = std::move(inner);
    return {};
}

// A list: every element read by its own rules; the first refused element refuses the list.
template <class T>
JsonResult<void> read_value(const Json& value, std::string_view what, std::vector<T>& out) {
    if (!value.is_array())
        return std::unexpected("invalid type for \"" + std::string(what) + "\": " + core::json_type_text(value) +
                               ", expected an array");
    std::vector<T> elements;
    elements.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        T element{};
        std::string element_what = std::string(what) + "[" + std::to_string(index) + "]";
        auto read = read_value(value[index], element_what, element);
        if (!read) return read;
        elements.push_back(std::move(element));
    }
    out = std::move(elements);
    return {};
}

// One declared member of a record: its name, whether it must occur, and how its value is read.
struct Field {
    std::string_view name;
    bool required;
    std::function<JsonResult<void>(const Json&)> read;
};

template <class T>
Field required(std::string_view name, T& target) {
    return Field{name, true, [name, &target](const Json& value) { return read_value(value, name, target); }};
}

// Left out, the member keeps the value `target` already holds.
template <class T>
Field defaulted(std::string_view name, T& target) {
    return Field{name, false, [name, &target](const Json& value) { return read_value(value, name, target); }};
}

enum class UnknownMembers { refuse, skip };

// Reads the members of `object` (a record named `record` in errors) into the bound fields.
// A union's tag, already read by read_kind, is named in `tag` and passed over.
JsonResult<void> read_fields(const Json& object, std::string_view record, std::initializer_list<Field> fields,
                             UnknownMembers unknown = UnknownMembers::refuse, std::string_view tag = {});

// A union tagged by "kind" (anywhere among its members): the index of the kind named. The
// object is never copied: a copy of a deeply nested value would recurse past the stack.
JsonResult<std::size_t> read_kind(const Json& value, std::string_view record, std::span<const std::string_view> names);
inline constexpr std::string_view kind_tag = "kind";

// Reads `text` as one JSON value and hands it to `read`.
template <class T, class Reader>
JsonResult<T> parse_record(std::string_view text, Reader read) {
    auto value = core::parse_json(text);
    if (!value) return std::unexpected(std::move(value).error());
    return read(*value);
}

// Puts "what: " in front of a nested record's error, so the error tells where it was.
inline std::string nested_error(std::string_view what, const std::string& error) {
    return std::string(what) + ": " + error;
}

// Matches a value name exactly against its list; another text is refused with the list.
JsonResult<std::size_t> read_value_name(const Json& value, std::string_view what,
                                        std::span<const std::string_view> names);

}  // namespace porterly::desktop
