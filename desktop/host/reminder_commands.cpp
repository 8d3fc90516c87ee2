// The support reminder's events from the page.

#include <array>

#include "desktop/host/command_groups.h"
#include "desktop/reminder/support_store.h"
#include "desktop/startup/boot_record.h"

namespace porterly::desktop {

namespace {

// An absent context gives a default ReminderContext. An array fills fields by position in the
// order of names, up to 5, and a shorter array leaves the rest at their defaults. An object fills
// fields by name, ignores unknown names, and leaves missing ones at their defaults.
std::expected<ReminderContext, std::string> read_context(const CommandArgs& args, const core::Json* value) {
    ReminderContext context;
    if (value == nullptr) return context;
    static constexpr std::array<std::string_view, 5> names{"audioBusy", "jobRunning", "overlayOpen", "userInteracted",
                                                           "idleSeconds"};
    std::array<const core::Json*, 5> members{};
    if (value->is_array()) {
        if (value->size() > 5) {
            return std::unexpected(args.invalid("context", "invalid length " + std::to_string(value->size()) +
                                                               ", expected struct ReminderContext with at most 5 elements"));
        }
        for (std::size_t i = 0; i < value->size(); ++i) members[i] = &(*value)[i];
    } else if (value->is_object()) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto found = value->find(std::string(names[i]));
            if (found != value->end()) members[i] = &*found;
        }
    } else {
        return std::unexpected(args.invalid("context", "invalid type: " + core::json_type_text(*value) +
                                                           ", expected struct ReminderContext"));
    }
    // The first four slots are booleans, in the same order as names. A slot that is present but
    // holds a non-boolean rejects the whole context.
    bool* flags[4] = {&context.audio_busy, &context.job_running, &context.overlay_open, &context.user_interacted};
    for (std::size_t i = 0; i < 4; ++i) {
        if (members[i] == nullptr) continue;
        if (!members[i]->is_boolean()) {
            return std::unexpected(args.invalid("context", "invalid type: " + core::json_type_text(*members[i]) +
                                                               ", expected a boolean"));
        }
        *flags[i] = members[i]->get<bool>();
    }
    if (const core::Json* idle = members[4]) {
        // Any non-negative integer is accepted, and negative ones are rejected. A value above
        // INT64_MAX is clamped, so 18446744073709551615 becomes INT64_MAX.
        if (!idle->is_number_unsigned() && !(idle->is_number_integer() && idle->get<std::int64_t>() >= 0)) {
            return std::unexpected(args.invalid("context", "invalid type: " + core::json_type_text(*idle) +
                                                               ", expected u64"));
        }
        std::uint64_t seconds = idle->get<std::uint64_t>();
        context.idle_seconds = seconds > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(seconds);
    }
    return context;
}

}  // namespace

// The event word and the context are both checked before the word is mapped and before the
// reminder's presence is checked. The reply is the action word for what the reminder's handler
// returns at the current time.
void support_reminder_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto event_word = args.text("event");
    if (!event_word) return call.reject(event_word.error());
    auto context = read_context(args, args.optional_value("context"));
    if (!context) return call.reject(context.error());
    auto event = reminder_event_of(*event_word);
    if (!event) return call.reject("The reminder was given a word it does not know.");
    if (host.reminder == nullptr) return call.reject("The support reminder is not available in this window.");
    call.reply(reminder_action_word(host.reminder->handle(*event, *context, now_seconds())));
}

}  // namespace porterly::desktop
