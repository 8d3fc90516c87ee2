/*
 * Parses JSON text strictly through a SAX handler that builds the value itself, and provides the
 * writers and typed readers declared in json.h. parse_json refuses a leading byte-order mark, then
 * feeds the parser's events to StrictBuilder, which keeps a stack of open containers and one name
 * set per open object and stops at the first error it records. The typed readers check the stored
 * number kind before converting and build their error texts from json_type_text.
 */
#include "core/text/json.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors/cancellation.h"
#include "core/errors/result.h"

namespace porterly::core {

namespace {

// Builds the value from the parser's events in one pass: each member name is checked against a
// hash set of its object's names (the library's own callback re-scans whole arrays, which is
// quadratic), members are appended without the ordered map's linear search, nesting and the
// number of values are bounded, and a raised stop flag ends the read.
class StrictBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // Every value event goes through add; returning false tells the parser to stop, and the first
    // failure's text is kept for parse_json.
    bool null() { return add(Json(nullptr)) != nullptr; }
    bool boolean(bool value) { return add(Json(value)) != nullptr; }
    bool number_integer(number_integer_t value) { return add(Json(value)) != nullptr; }
    bool number_unsigned(number_unsigned_t value) { return add(Json(value)) != nullptr; }
    bool number_float(number_float_t value, const string_t&) { return add(Json(value)) != nullptr; }
    bool string(string_t& value) { return add(Json(std::move(value))) != nullptr; }
    // Only binary formats produce this event; it is refused rather than stored.
    bool binary(binary_t&) { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(string_t& name) {
        // names_.back() is the set of the innermost open object, so the same name in two different
        // objects is allowed, but {"a":1,"a":2} fails here.
        if (!names_.back().insert(name).second) return fail("duplicate member \"" + name + "\"");
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }

    // The library's own message for malformed text becomes the error, unless a limit has already
    // failed first.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        return fail(error.what());
    }

    Json& result() { return root_; }
    const std::string& error() const { return error_; }

private:
    static constexpr std::size_t deepest = 256;
    static constexpr std::uint64_t most_values = 4'000'000;
    static constexpr std::uint64_t stop_check_every = 65'536;

    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    // Places `value` in the open container (or as the root); nothing when a limit is passed.
    Json* add(Json&& value) {
        // Containers count too, since open goes through add: [1,[2]] is four values.
        if (++values_ > most_values) return fail("more than 4000000 values"), nullptr;
        // Polled on every 65,536th value (65,536, 131,072, ...) so the stop check stays off the
        // per-value path.
        if (values_ % stop_check_every == 0 && stop_requested()) return fail("stopped"), nullptr;
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        // Pointers on open_ point into their parents' vectors, which only grow once every deeper
        // container has closed, so no open pointer is left dangling by a push_back.
        Json& container = *open_.back();
        if (container.is_array()) {
            auto& elements = container.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        // The name was checked against the object's other names already.
        auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(
            container.get_ref<Json::object_t&>());
        // The object map is used as its underlying vector, appending at the end without the map's
        // search for an existing key; the moved-from key_ is refilled by the next key event.
        members.emplace_back(std::move(key_), std::move(value));
        return &members.back().second;
    }

    bool open(Json&& container) {
        // Checked before adding: with 256 containers open, a 257th opening fails.
        if (open_.size() >= deepest) return fail("nested deeper than 256 levels");
        bool is_object = container.is_object();
        Json* placed = add(std::move(container));
        if (placed == nullptr) return false;
        open_.push_back(placed);
        // Only objects get a name set, so names_ holds one set per open object, in the same order
        // as they appear on open_.
        if (is_object) names_.emplace_back();
        return true;
    }

    bool close() {
        // The parser sends end events only for containers it opened, so open_ is not empty here.
        if (open_.back()->is_object()) names_.pop_back();
        open_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Json*> open_;
    std::vector<std::unordered_set<std::string>> names_;
    std::string key_;
    std::uint64_t values_ = 0;
    std::string error_;
};

}  // namespace

JsonResult<Json> parse_json(std::string_view text) {
    // The library passes over a byte-order mark silently; a record is plain JSON text.
    if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("a byte-order mark is not JSON"));
    StrictBuilder builder;
    try {
        // sax_parse in its default strict mode refuses any text after the first value; exceptions
        // it throws still become error texts.
        if (!Json::sax_parse(text.begin(), text.end(), &builder)) return std::unexpected(builder.error());
    } catch (const Json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    return std::move(builder.result());
}

// Indent -1 is the compact form; false leaves non-ASCII text as UTF-8 instead of escaping it.
std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_json_pretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

// The default error handler throws on invalid UTF-8, and that throw is returned as the error.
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
        // Parsed non-negative integers are stored as unsigned, so from parsed text this kind holds
        // only negatives.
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
    // Only unsigned integers pass: -1, 1.0 and "1" are all refused.
    if (!value.is_number_unsigned()) return wrong_type(value, what, "an unsigned integer");
    return value.get<std::uint64_t>();
}

JsonResult<std::int64_t> json_i64(const Json& value, std::string_view what) {
    // Example: 5, stored as unsigned, passes; 9223372036854775808 is above INT64_MAX and is
    // refused.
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
        // The first non-string element ends the read, and the error names that element's type.
        if (!element.is_string()) return wrong_type(element, what, "an array of strings");
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

JsonResult<std::size_t> json_choice(const Json& value, std::string_view what, std::span<const std::string_view> allowed) {
    auto text = TRY(json_text(value, what));
    std::string list;
    // The list of allowed texts is only finished when nothing matches: with {"a", "b"} and "c",
    // the error ends with expected one of "a", "b".
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        if (allowed[i] == text) return i;
        if (!list.empty()) list += ", ";
        list += "\"" + std::string(allowed[i]) + "\"";
    }
    return std::unexpected("unknown variant \"" + text + "\" for \"" + std::string(what) + "\", expected one of " + list);
}

}  // namespace porterly::core
