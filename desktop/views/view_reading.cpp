/*
 * Implements the lenient readers the views use on reply JSON. Every read goes through member,
 * which yields null for a non-object or an absent name. Each typed reader turns null or a wrong
 * type into an empty result (empty text, none, an empty list or 0) rather than an error.
 */
#include "desktop/views/view_reading.h"

namespace porterly::desktop::view_reading {

const core::Json* member(const core::Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::string text(const core::Json& object, std::string_view name) {
    const core::Json* value = member(object, name);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// All or nothing: one non-text element makes the whole result none, where text_elements only drops
// it. An empty array gives an empty list, not none.
std::optional<std::vector<std::string>> texts(const core::Json& object, std::string_view name) {
    const core::Json* value = member(object, name);
    if (value == nullptr || !value->is_array()) return std::nullopt;
    std::vector<std::string> result;
    for (const core::Json& element : *value) {
        if (!element.is_string()) return std::nullopt;
        result.push_back(element.get<std::string>());
    }
    return result;
}

std::vector<std::string> text_elements(const core::Json& object, std::string_view name) {
    std::vector<std::string> result;
    const core::Json* value = member(object, name);
    if (value == nullptr || !value->is_array()) return result;
    for (const core::Json& element : *value) {
        if (element.is_string()) result.push_back(element.get<std::string>());
    }
    return result;
}

std::uint64_t count(const core::Json& object, std::string_view name) {
    const core::Json* value = member(object, name);
    if (value == nullptr) return 0;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    // A signed integer that is not negative is read as unsigned, so a stored 5 gives 5. A negative
    // number, a fraction or a non-number reads as 0.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
    return 0;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

}  // namespace porterly::desktop::view_reading
