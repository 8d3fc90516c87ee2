#pragma once
// The one record layer: JSON records read and written from one description of their members.
// Readers walk an object's members in their order: a member the record does not declare is
// refused at once (or skipped where the record allows it), each value must have its member's
// type, and the first required member that never occurred is refused once the walk ends.
// Writers put the members in their declared order.
//
// A record type describes its members once, next to the type (found by argument-dependent lookup):
//     constexpr auto record_members(RecordTag<SoundChoice>) {
//         return std::tuple(required("track_identity", &SoundChoice::track_identity),
//                           required("audio", &SoundChoice::audio));
//     }
// Value types add their own `read_value` / `write_value` overloads in their namespace.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors/result.h"
#include "core/text/json.h"

namespace porterly::core {

inline constexpr std::string_view invalid_path_text = "path contains invalid UTF-8 characters";
inline constexpr std::string_view nul_path_text = "path contains a NUL character";

// A path as a JSON string; a path whose bytes are not UTF-8, or that holds a NUL (which reading
// refuses), cannot be written.
JsonResult<Json> path_value(const std::filesystem::path& path);

// Typed reads and writes of one value; `what` names the member in the error.
JsonResult<void> read_value(const Json& value, std::string_view what, std::string& out);
JsonResult<void> read_value(const Json& value, std::string_view what, bool& out);
JsonResult<void> read_value(const Json& value, std::string_view what, std::uint64_t& out);
JsonResult<void> read_value(const Json& value, std::string_view what, std::uint32_t& out);
JsonResult<void> read_value(const Json& value, std::string_view what, std::uint16_t& out);
JsonResult<void> read_value(const Json& value, std::string_view what, std::filesystem::path& out);
inline JsonResult<Json> write_value(const std::string& value) { return Json(value); }
inline JsonResult<Json> write_value(bool value) { return Json(value); }
inline JsonResult<Json> write_value(std::uint64_t value) { return Json(value); }
inline JsonResult<Json> write_value(std::uint32_t value) { return Json(value); }
inline JsonResult<Json> write_value(std::uint16_t value) { return Json(value); }
inline JsonResult<Json> write_value(const std::filesystem::path& value) { return path_value(value); }
// A ready-made JSON value, written unchanged.
inline JsonResult<Json> write_value(const Json& value) { return value; }

// An optional value: null reads as none, and none is written as null.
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
template <class T>
JsonResult<Json> write_value(const std::optional<T>& value) {
    if (!value) return Json(nullptr);
    return write_value(*value);
}

// A list: every element read by its own rules; the first refused element refuses the list.
template <class T>
JsonResult<void> read_value(const Json& value, std::string_view what, std::vector<T>& out) {
    if (!value.is_array())
        return std::unexpected("invalid type for \"" + std::string(what) + "\": " + json_type_text(value) +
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
template <class T>
JsonResult<Json> write_value(const std::vector<T>& values) {
    Json list = Json::array();
    for (const T& value : values) list.push_back(TRY(write_value(value)));
    return list;
}

// A map keyed by text, as an object whose member names are the keys (in ascending order).
template <class T>
JsonResult<void> read_value(const Json& value, std::string_view what, std::map<std::string, T>& out) {
    if (!value.is_object())
        return std::unexpected("invalid type for \"" + std::string(what) + "\": " + json_type_text(value) +
                               ", expected an object");
    std::map<std::string, T> entries;
    for (const auto& [key, element] : value.items()) {
        T entry{};
        auto read = read_value(element, std::string(what) + "." + key, entry);
        if (!read) return read;
        entries.emplace(key, std::move(entry));
    }
    out = std::move(entries);
    return {};
}
template <class T>
JsonResult<Json> write_value(const std::map<std::string, T>& entries) {
    Json object = Json::object();
    for (const auto& [key, entry] : entries) object[key] = TRY(write_value(entry));
    return object;
}

// One declared member of a record bound to the value it reads into: its name, whether it must
// occur, and how its value is read.
struct Field {
    std::string_view name;
    bool required;
    std::function<JsonResult<void>(const Json&)> read;
};

enum class UnknownMembers { refuse, skip };

// Reads the members of `object` (a record named `record` in errors) into the bound fields.
// A union's tag, already read by read_kind, is named in `tag` and passed over.
JsonResult<void> read_fields(const Json& object, std::string_view record, std::span<const Field> fields,
                             UnknownMembers unknown = UnknownMembers::refuse, std::string_view tag = {});

// How a described member is read and written: `required` must occur and is always written;
// `defaulted` may be left out and is always written; `sparse` may be left out and is written
// only when it differs from its type's empty value (false, none, empty); `read_only` may be left
// out and is never written (kept in memory only, read back when an older writer left it in).
enum class MemberPresence { required, defaulted, sparse, read_only };

template <class Record, class T>
struct Member {
    std::string_view name;
    T Record::*field;
    MemberPresence presence;
};

template <class Record, class T>
constexpr Member<Record, T> required(std::string_view name, T Record::*field) {
    return {name, field, MemberPresence::required};
}
template <class Record, class T>
constexpr Member<Record, T> defaulted(std::string_view name, T Record::*field) {
    return {name, field, MemberPresence::defaulted};
}
template <class Record, class T>
constexpr Member<Record, T> sparse(std::string_view name, T Record::*field) {
    return {name, field, MemberPresence::sparse};
}
template <class Record, class T>
constexpr Member<Record, T> read_only(std::string_view name, T Record::*field) {
    return {name, field, MemberPresence::read_only};
}

template <class Record>
struct RecordTag {};

template <class Record>
concept DescribedRecord = requires { record_members(RecordTag<Record>{}); };

// A record that passes over members it does not declare says so with
//     constexpr UnknownMembers record_unknown_members(RecordTag<Entry>) { return UnknownMembers::skip; }
template <class Record>
constexpr UnknownMembers unknown_members_of() {
    if constexpr (requires { record_unknown_members(RecordTag<Record>{}); })
        return record_unknown_members(RecordTag<Record>{});
    else
        return UnknownMembers::refuse;
}

// The members of a described record bound to `out` for reading.
template <DescribedRecord Record>
auto bound_fields(Record& out) {
    auto bind = [&out](const auto&... member) {
        return std::array<Field, sizeof...(member)>{Field{
            member.name, member.presence == MemberPresence::required,
            [&out, name = member.name, field = member.field](const Json& value) {
                return read_value(value, name, out.*field);
            }}...};
    };
    return std::apply(bind, record_members(RecordTag<Record>{}));
}

// Reads a described record from `object`; `record` names it in errors.
template <DescribedRecord Record>
JsonResult<void> read_record(const Json& object, std::string_view record, Record& out,
                             UnknownMembers unknown = unknown_members_of<Record>(), std::string_view tag = {}) {
    auto fields = bound_fields(out);
    return read_fields(object, record, std::span<const Field>(fields), unknown, tag);
}

// Reads a described record from an array holding its members in declared order; members past
// the end of a shorter array are left out.
JsonResult<void> read_positional_fields(const Json& array, std::string_view record, std::span<const Field> fields);
template <DescribedRecord Record>
JsonResult<void> read_record_positional(const Json& array, std::string_view record, Record& out) {
    auto fields = bound_fields(out);
    return read_positional_fields(array, record, std::span<const Field>(fields));
}

// Adds the members of a described record to `object`, in their declared order (read-only ones left out).
template <DescribedRecord Record>
JsonResult<void> write_record(Json& object, const Record& record) {
    JsonResult<void> written;
    auto write_one = [&](const auto& member) {
        if (!written || member.presence == MemberPresence::read_only) return;
        const auto& value = record.*(member.field);
        using Value = std::remove_cvref_t<decltype(value)>;
        // Only a type with an empty value can be sparse.
        if constexpr (std::is_default_constructible_v<Value>)
            if (member.presence == MemberPresence::sparse && value == Value{}) return;
        auto json = write_value(value);
        if (!json) {
            written = std::unexpected(std::move(json).error());
            return;
        }
        object[std::string(member.name)] = std::move(*json);
    };
    std::apply([&](const auto&... member) { (write_one(member), ...); }, record_members(RecordTag<Record>{}));
    return written;
}

// A described record nested as a value: its errors are prefixed with where it was.
template <DescribedRecord Record>
JsonResult<void> read_value(const Json& value, std::string_view what, Record& out) {
    auto read = read_record(value, record_name(RecordTag<Record>{}), out);
    if (!read) return std::unexpected(std::string(what) + ": " + read.error());
    return {};
}
template <DescribedRecord Record>
JsonResult<Json> write_value(const Record& record) {
    Json object = Json::object();
    TRY(write_record(object, record));
    return object;
}

// A union tagged by "kind" (anywhere among its members): the index of the kind named. The
// object is never copied: a copy of a deeply nested value would recurse past the stack.
JsonResult<std::size_t> read_kind(const Json& value, std::string_view record, std::span<const std::string_view> names);
inline constexpr std::string_view kind_tag = "kind";

// A variant of described records tagged by "kind": `names` gives each alternative's kind in
// order. Errors name the union `record` ("Request") and an alternative "<kind> <noun>"
// ("inspect request").
template <class Variant, std::size_t N>
JsonResult<Variant> read_tagged(const Json& value, std::string_view record,
                                const std::array<std::string_view, N>& names, std::string_view noun) {
    static_assert(std::variant_size_v<Variant> == N);
    std::size_t index = TRY(read_kind(value, record, names));
    using Reader = JsonResult<Variant> (*)(const Json&, const std::string&);
    static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Reader, N>{+[](const Json& object, const std::string& what) -> JsonResult<Variant> {
            std::variant_alternative_t<I, Variant> alternative{};
            using Alternative = std::variant_alternative_t<I, Variant>;
            TRY(read_record(object, what, alternative, unknown_members_of<Alternative>(), kind_tag));
            return JsonResult<Variant>(Variant(std::in_place_index<I>, std::move(alternative)));
        }...};
    }(std::make_index_sequence<N>{});
    return readers[index](value, std::string(names[index]) + " " + std::string(noun));
}

// The union as an object: "kind" first, then the alternative's members.
template <class Variant, std::size_t N>
JsonResult<Json> write_tagged(const Variant& value, const std::array<std::string_view, N>& names) {
    Json object = Json::object();
    object[std::string(kind_tag)] = std::string(names[value.index()]);
    TRY(std::visit([&object](const auto& alternative) { return write_record(object, alternative); }, value));
    return object;
}

// Reads `text` as one JSON value and hands it to `read`.
template <class T, class Reader>
JsonResult<T> parse_record(std::string_view text, Reader read) {
    auto value = TRY(parse_json(text));
    return read(value);
}

// Puts "what: " in front of a nested record's error, so the error tells where it was.
inline std::string nested_error(std::string_view what, const std::string& error) {
    return std::string(what) + ": " + error;
}

// Matches a value name exactly against its list; another text is refused with the list.
JsonResult<std::size_t> read_value_name(const Json& value, std::string_view what,
                                        std::span<const std::string_view> names);

}  // namespace porterly::core
