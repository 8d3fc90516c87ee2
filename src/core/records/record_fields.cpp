/*
 * Reads and writes single JSON values for the record layer and matches JSON members to declared
 * fields. Each typed read checks the JSON type, and the narrower integers also their range.
 * read_fields binds an object's members by name and read_positional_fields binds an array's
 * elements by position. read_kind and read_value_name turn a string into its index in a name list.
 * Every error is a text that names the member or the record, and the first error stops the read.
 */
#include "core/records/record_fields.h"

#include "core/text/utf8.h"

namespace porterly::core {

namespace {

std::unexpected<std::string> wrong_type(const Json& value, std::string_view what, std::string_view expected) {
    return std::unexpected("invalid type for \"" + std::string(what) + "\": " + json_type_text(value) +
                           ", expected " + std::string(expected));
}

// For the names a and b this gives "a", "b", each quoted and separated by a comma and a space.
std::string quoted_list(std::span<const std::string_view> names) {
    std::string list;
    for (auto name : names) {
        if (!list.empty()) list += ", ";
        list += "\"" + std::string(name) + "\"";
    }
    return list;
}

}  // namespace

JsonResult<Json> path_value(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    // The UTF-8 check comes first, so a path that fails both checks is reported as invalid UTF-8.
    if (!is_utf8(bytes)) return std::unexpected(std::string(invalid_path_text));
    if (bytes.find('\0') != std::string::npos) return std::unexpected(std::string(nul_path_text));
    return Json(bytes);
}

JsonResult<void> read_value(const Json& value, std::string_view what, std::string& out) {
    if (!value.is_string()) return wrong_type(value, what, "a string");
    out = value.get<std::string>();
    return {};
}

JsonResult<void> read_value(const Json& value, std::string_view what, bool& out) {
    if (!value.is_boolean()) return wrong_type(value, what, "a boolean");
    out = value.get<bool>();
    return {};
}

JsonResult<void> read_value(const Json& value, std::string_view what, std::uint64_t& out) {
    // Only values that the JSON type reports as unsigned integers pass, so the value is never
    // converted from another type.
    if (!value.is_number_unsigned()) return wrong_type(value, what, "a whole number from 0 to 18446744073709551615");
    out = value.get<std::uint64_t>();
    return {};
}

JsonResult<void> read_value(const Json& value, std::string_view what, std::uint32_t& out) {
    if (!value.is_number_unsigned()) return wrong_type(value, what, "a whole number from 0 to 4294967295");
    auto number = value.get<std::uint64_t>();
    // For example, 4294967296 passes the type check but is refused here, and out stays unchanged.
    if (number > UINT32_MAX)
        return std::unexpected("out of range for \"" + std::string(what) + "\": " + std::to_string(number) +
                               ", expected a whole number from 0 to 4294967295");
    out = static_cast<std::uint32_t>(number);
    return {};
}

JsonResult<void> read_value(const Json& value, std::string_view what, std::uint16_t& out) {
    if (!value.is_number_unsigned()) return wrong_type(value, what, "a whole number from 0 to 65535");
    auto number = value.get<std::uint64_t>();
    // For example, 65536 passes the type check but is refused here, and out stays unchanged.
    if (number > UINT16_MAX)
        return std::unexpected("out of range for \"" + std::string(what) + "\": " + std::to_string(number) +
                               ", expected a whole number from 0 to 65535");
    out = static_cast<std::uint16_t>(number);
    return {};
}

JsonResult<void> read_value(const Json& value, std::string_view what, std::filesystem::path& out) {
    if (!value.is_string()) return wrong_type(value, what, "a path string");
    // The system would end the path at the NUL and so open another file than the one named.
    if (value.get_ref<const std::string&>().find('\0') != std::string::npos)
        return std::unexpected("invalid path for \"" + std::string(what) + "\": it contains a NUL character");
    out = std::filesystem::path(value.get<std::string>());
    return {};
}

JsonResult<void> read_fields(const Json& object, std::string_view record, std::span<const Field> fields,
                             UnknownMembers unknown, std::string_view tag) {
    if (!object.is_object()) return wrong_type(object, record, "an object");
    // seen records, for each declared field by its index, whether a member has already filled it.
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [name, value] : object.items()) {
        // The union's tag was read earlier by read_kind, so it is neither a declared member nor an
        // unknown one here.
        if (!tag.empty() && name == tag) continue;
        std::size_t index = 0;
        for (const auto& field : fields) {
            if (field.name == name) break;
            ++index;
        }
        // An index equal to the field count means no declared field has this name.
        if (index == fields.size()) {
            if (unknown == UnknownMembers::skip) continue;
            std::vector<std::string_view> declared;
            for (const auto& field : fields) declared.push_back(field.name);
            return std::unexpected("unknown member \"" + name + "\" in " + std::string(record) + ", expected one of " +
                                   quoted_list(declared));
        }
        // A second member bound to the same field is refused rather than overwriting the first.
        if (seen[index]) return std::unexpected("duplicate member \"" + name + "\" in " + std::string(record));
        seen[index] = true;
        // Members are read in the object's order, so fields read before a failing member are
        // already written into their targets.
        auto read = fields[index].read(value);
        if (!read) return read;
    }
    std::size_t index = 0;
    // Required fields are checked in declared order once every member has been read, so the first
    // missing one is reported.
    for (const auto& field : fields) {
        if (field.required && !seen[index])
            return std::unexpected("missing member \"" + std::string(field.name) + "\" in " + std::string(record));
        ++index;
    }
    return {};
}

JsonResult<void> read_positional_fields(const Json& array, std::string_view record, std::span<const Field> fields) {
    if (!array.is_array()) return wrong_type(array, record, "an array");
    // An array longer than the declared fields is refused; a shorter one leaves its last fields
    // unread.
    if (array.size() > fields.size())
        return std::unexpected("invalid length: expected " + std::to_string(fields.size()) + " fields for " +
                               std::string(record));
    for (std::size_t index = 0; index < fields.size(); ++index) {
        // For example, with three fields and a two-element array, the third field must not be
        // required.
        if (index >= array.size()) {
            if (fields[index].required)
                return std::unexpected("missing member \"" + std::string(fields[index].name) + "\" in " +
                                       std::string(record));
            continue;
        }
        TRY(fields[index].read(array[index]));
    }
    return {};
}

JsonResult<std::size_t> read_kind(const Json& value, std::string_view record, std::span<const std::string_view> names) {
    if (!value.is_object()) return wrong_type(value, record, "an object");
    // find looks the member up in place, so the object is never copied.
    auto member = value.find(std::string(kind_tag));
    if (member == value.end()) return std::unexpected("missing member \"kind\" in " + std::string(record));
    if (!member->is_string()) return wrong_type(*member, kind_tag, "a string");
    const auto& kind = member->get_ref<const std::string&>();
    // The result is the position of the kind in names, which read_tagged uses to pick the
    // alternative.
    for (std::size_t index = 0; index < names.size(); ++index)
        if (names[index] == kind) return index;
    return std::unexpected("unknown kind \"" + kind + "\" of " + std::string(record) + ", expected one of " +
                           quoted_list(names));
}

JsonResult<std::size_t> read_value_name(const Json& value, std::string_view what,
                                        std::span<const std::string_view> names) {
    if (!value.is_string()) return wrong_type(value, what, "one of " + quoted_list(names));
    const auto& text = value.get_ref<const std::string&>();
    // Matching is exact and case-sensitive; the index returned is the name's position in the list.
    for (std::size_t index = 0; index < names.size(); ++index)
        if (names[index] == text) return index;
    return std::unexpected("unknown value \"" + text + "\" for \"" + std::string(what) + "\", expected one of " +
                           quoted_list(names));
}

}  // namespace porterly::core
