#include "core/text/json.h"

#include "core/errors/result.h"

#include <set>

namespace porterly::core {

namespace {

struct DuplicateMember {
    std::string name;
};

}  // namespace

JsonResult<Json> parse_json(std::string_view text) {
    // One set of member names per open object: a name seen twice in one object is refused.
    std::vector<std::set<std::string>> open_objects;
    auto watch = [&](int, nlohmann::json::parse_event_t event, Json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            open_objects.emplace_back();
        } else if (event == Event::object_end) {
            if (!open_objects.empty()) open_objects.pop_back();
        } else if (event == Event::key && !open_objects.empty()) {
            const auto& name = parsed.get_ref<const std::string&>();
            if (!open_objects.back().insert(name).second) throw DuplicateMember{name};
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), watch);
    } catch (const DuplicateMember& duplicate) {
        return std::unexpected("duplicate member \"" + duplicate.name + "\"");
    } catch (const Json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_json_pretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

JsonResult<std::string> dump_json_exact(const Json& value) {
    try {
        return value.dump();
    } catch (const Json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

std::string json_type_text(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_unsigned: return "an unsigned integer";
        case Json::value_t::number_integer: return "a negative integer";
        case Json::value_t::number_float: return "a fraction";
        default: return "an unusable value";
    }
}

namespace {
std::unexpected<std::string> wrong_type(const Json& value, std::string_view what, std::string_view expected) {
    return std::unexpected("invalid type for \"" + std::string(what) + "\": " + json_type_text(value) + ", expected " +
                           std::string(expected));
}
}  // namespace

JsonResult<std::string> json_text(const Json& value, std::string_view what) {
    if (!value.is_string()) return wrong_type(value, what, "a string");
    return value.get<std::string>();
}

JsonResult<std::uint64_t> json_u64(const Json& value, std::string_view what) {
    if (!value.is_number_unsigned()) return wrong_type(value, what, "an unsigned integer");
    return value.get<std::uint64_t>();
}

JsonResult<std::int64_t> json_i64(const Json& value, std::string_view what) {
    if (value.is_number_unsigned()) {
        auto unsigned_value = value.get<std::uint64_t>();
        if (unsigned_value > static_cast<std::uint64_t>(INT64_MAX)) return wrong_type(value, what, "a 64-bit integer");
        return static_cast<std::int64_t>(unsigned_value);
    }
    if (!value.is_number_integer()) return wrong_type(value, what, "an integer");
    return value.get<std::int64_t>();
}

JsonResult<double> json_number(const Json& value, std::string_view what) {
    if (!value.is_number()) return wrong_type(value, what, "a number");
    return value.get<double>();
}

JsonResult<bool> json_flag(const Json& value, std::string_view what) {
    if (!value.is_boolean()) return wrong_type(value, what, "a boolean");
    return value.get<bool>();
}

JsonResult<std::vector<std::string>> json_texts(const Json& value, std::string_view what) {
    if (!value.is_array()) return wrong_type(value, what, "an array of strings");
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_string()) return wrong_type(element, what, "an array of strings");
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

JsonResult<std::size_t> json_choice(const Json& value, std::string_view what, std::span<const std::string_view> allowed) {
    auto text = TRY(json_text(value, what));
    std::string list;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        if (allowed[i] == text) return i;
        if (!list.empty()) list += ", ";
        list += "\"" + std::string(allowed[i]) + "\"";
    }
    return std::unexpected("unknown variant \"" + text + "\" for \"" + std::string(what) + "\", expected one of " + list);
}

}  // namespace porterly::core
