/*
 * Reads typed arguments out of a call's JSON and builds the refusal texts used when a key is
 * missing or has the wrong type. The required readers go through value, which fails on a missing
 * key or on args that are not an object. The optional readers go through optional_value, which
 * treats an absent key, a null value or non-object args alike as none. Type mismatches are wrapped
 * by invalid with the key, the command name and expected_text's wording.
 */
#include "desktop/host/command_call.h"

namespace porterly::desktop {

namespace {

// Joins the value's type text to the kind that was wanted, so a number given where a string was
// expected ends in "expected a string".
std::string expected_text(const core::Json& value, std::string_view expected) {
    return "invalid type: " + core::json_type_text(value) + ", expected " + std::string(expected);
}

}  // namespace

std::string CommandArgs::invalid(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + call_.command + "`: " + std::string(reason);
}

std::expected<const core::Json*, std::string> CommandArgs::value(std::string_view key) const {
    const core::Json& args = call_.args;
    if (args.is_object()) {
        auto found = args.find(std::string(key));
        if (found != args.end()) return &*found;
    }
    // A key present with a null value counts as found here, so the required readers then refuse it
    // as the wrong type rather than as missing.
    return std::unexpected("command " + call_.command + " missing required key " + std::string(key));
}

const core::Json* CommandArgs::optional_value(std::string_view key) const {
    const core::Json& args = call_.args;
    if (!args.is_object()) return nullptr;
    auto found = args.find(std::string(key));
    if (found == args.end() || found->is_null()) return nullptr;
    return &*found;
}

std::expected<std::string, std::string> CommandArgs::text(std::string_view key) const {
    auto found = value(key);
    if (!found) return std::unexpected(found.error());
    if (!(*found)->is_string()) return std::unexpected(invalid(key, expected_text(**found, "a string")));
    return (*found)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> CommandArgs::optional_text(std::string_view key) const {
    const core::Json* found = optional_value(key);
    if (found == nullptr) return std::optional<std::string>();
    if (!found->is_string()) return std::unexpected(invalid(key, expected_text(*found, "a string")));
    return std::optional<std::string>(found->get<std::string>());
}

std::expected<bool, std::string> CommandArgs::flag(std::string_view key) const {
    auto found = value(key);
    if (!found) return std::unexpected(found.error());
    if (!(*found)->is_boolean()) return std::unexpected(invalid(key, expected_text(**found, "a boolean")));
    return (*found)->get<bool>();
}

std::expected<std::optional<bool>, std::string> CommandArgs::optional_flag(std::string_view key) const {
    const core::Json* found = optional_value(key);
    if (found == nullptr) return std::optional<bool>();
    if (!found->is_boolean()) return std::unexpected(invalid(key, expected_text(*found, "a boolean")));
    return std::optional<bool>(found->get<bool>());
}

}  // namespace porterly::desktop
