#pragma once
// When the quiet support reminder may show: a pure step over the remembered record and one
// event, and the strict reader of "support-reminder.json".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace porterly::desktop {

inline constexpr std::int64_t largest_safe_seconds = 9'007'199'254'740'991;  // 2^53 - 1

enum class ReminderStatus { none, declined };

struct ReminderRecord {
    std::int64_t first_seen_at = 0;
    std::int64_t shown_count = 0;
    std::int64_t last_shown_at = 0;
    ReminderStatus status = ReminderStatus::none;
    bool operator==(const ReminderRecord&) const = default;
};

// {"v":1,"firstSeenAt":..,"shownCount":..,"lastShownAt":..,"status":".."}, one line, no line feed.
std::string reminder_record_text(const ReminderRecord& record);

enum class ReminderFileState { missing, unreadable, valid, refused, newer_version, too_big };

struct ReminderRead {
    ReminderFileState state = ReminderFileState::missing;
    std::optional<ReminderRecord> record;  // when valid
};

// At most 257 bytes of the file, missing, or unreadable.
ReminderRead read_support_reminder_file(const std::filesystem::path& data_folder, std::string& bytes);
// The judgement of the bytes: valid, refused, newer version or too big.
ReminderRead read_support_state(std::string_view bytes);

enum class ReminderEvent { start, tick, dismiss, decline, support, busy, closed };
enum class ReminderAction { none, show, hide, open };
enum class ReminderStore { nothing, write, set_aside_then_write };
enum class ReminderPhase { not_started, active, off };

std::string_view reminder_action_word(ReminderAction action);
std::optional<ReminderEvent> reminder_event_of(std::string_view word);

struct ReminderState {
    std::optional<ReminderRecord> record;
    ReminderPhase phase = ReminderPhase::not_started;
    bool visible = false;
    bool persisted = true;
    bool operator==(const ReminderState&) const = default;
};

struct ReminderContext {
    bool audio_busy = false;
    bool job_running = false;
    bool overlay_open = false;
    bool user_interacted = false;
    std::int64_t idle_seconds = 0;
};

struct ReminderInput {
    ReminderEvent event = ReminderEvent::tick;
    ReminderRead read;  // for start
    std::int64_t now = 0;
    ReminderContext context;
    bool store_failed = false;
};

struct ReminderStep {
    ReminderState state;
    ReminderAction action = ReminderAction::none;
    ReminderStore store = ReminderStore::nothing;
};

ReminderStep step_support_reminder(const ReminderState& state, const ReminderInput& input);

}  // namespace porterly::desktop
