#pragma once
// One named command from a page: its name, JSON arguments, the calling window and the way to
// answer it. Each call is answered exactly once, with a reply or a rejection value.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/json.h"

namespace porterly::desktop {

struct CommandAnswer {
    bool accepted = false;  // false: `value` is the rejection (advised error, Failure or text)
    core::Json value;
};

using AnswerSink = std::function<void(CommandAnswer)>;

struct CommandCall {
    std::string command;
    core::Json args = core::Json::object();
    std::string window;  // "main", "about" or "meadow"
    AnswerSink answer;

    void reply(core::Json value) const { answer(CommandAnswer{true, std::move(value)}); }
    void reject(core::Json value) const { answer(CommandAnswer{false, std::move(value)}); }
};

// Reads a call's arguments by key, with the channel's refusal texts.
class CommandArgs {
public:
    explicit CommandArgs(const CommandCall& call) : call_(call) {}

    std::expected<std::string, std::string> text(std::string_view key) const;
    std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
    std::expected<bool, std::string> flag(std::string_view key) const;
    std::expected<std::optional<bool>, std::string> optional_flag(std::string_view key) const;
    // The raw value of a required key, for records the command reads itself.
    std::expected<const core::Json*, std::string> value(std::string_view key) const;
    // The present, non-null value of an optional key; none when absent or null.
    const core::Json* optional_value(std::string_view key) const;

    // "invalid args `key` for command `name`: reason"
    std::string invalid(std::string_view key, std::string_view reason) const;

private:
    const CommandCall& call_;
};

}  // namespace porterly::desktop
