/*
 * Holds one run's reminder state behind a mutex and moves it by passing each event to
 * step_support_reminder, writing the record to "support-reminder.json" in the data folder when a
 * step asks for it. handle takes the lock and routes ticks and other events. advance reads the
 * file on the first start. store does any write, and when the write fails it steps again from the
 * same prior state with store_failed set, so the state kept and the action returned take the
 * failure into account. The private methods rely on lock_ already being held by handle.
 */
#include "desktop/reminder/support_store.h"

#include <system_error>

#include "desktop/startup/run_marker.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

// The copy is taken under the lock, so it cannot interleave with an event being handled.
ReminderState SupportReminder::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

ReminderAction SupportReminder::handle(ReminderEvent event, const ReminderContext& context, std::int64_t now) {
    std::lock_guard guard(lock_);
    // Every other event goes through advance, which steps it with an empty context.
    if (event != ReminderEvent::tick) return advance(event, context, now);
    // Ticks step in memory; only a showing goes through the store.
    ReminderInput input{event, {}, now, context, false};
    ReminderStep step = step_support_reminder(state_, input);
    // A tick that doesn't show is adopted as stepped, with no write even if the step asked for
    // one. A show is stepped again inside store from the same state and input, which the pure step
    // turns into the same result. It is returned only after its write succeeds or the failure has
    // been stepped in.
    if (step.action != ReminderAction::show) {
        state_ = step.state;
        return step.action;
    }
    return store(input);
}

ReminderAction SupportReminder::advance(ReminderEvent event, const ReminderContext& context, std::int64_t now) {
    ReminderInput input{event, {}, now, event == ReminderEvent::tick ? context : ReminderContext{}, false};
    // The file is read only for the first start; a later start or any other event carries an empty
    // read. Without a data folder the record counts as unreadable.
    if (event == ReminderEvent::start && state_.phase == ReminderPhase::not_started) {
        if (!data_folder_) {
            input.read.state = ReminderFileState::unreadable;
        } else {
            std::string bytes;
            input.read = read_support_reminder_file(*data_folder_, bytes);
            // The file reader reports valid once it has the bytes; read_support_state then gives
            // the real judgement of them.
            if (input.read.state == ReminderFileState::valid) input.read = read_support_state(bytes);
        }
    }
    return store(input);
}

bool SupportReminder::write(const ReminderStep& step) {
    if (!data_folder_ || !step.state.record) return false;
    const fs::path& folder = *data_folder_;
    fs::path file = folder / "support-reminder.json";
    std::error_code error;
    // Setting aside first renames the current file to ".unreadable"; if that rename fails, nothing
    // is written.
    if (step.store == ReminderStore::set_aside_then_write) {
        fs::rename(file, folder / "support-reminder.json.unreadable", error);
        if (error) return false;
    }
    fs::create_directories(folder, error);
    if (error) return false;
    auto written = replace_by_rename(file, reminder_record_text(*step.state.record));
    // On failure any "support-reminder.json.next" in the folder is removed, ignoring errors, and
    // the write counts as failed.
    if (!written) {
        fs::remove(folder / "support-reminder.json.next", error);
        return false;
    }
    return true;
}

ReminderAction SupportReminder::store(const ReminderInput& input) {
    ReminderStep step = step_support_reminder(state_, input);
    // A step with nothing to store counts as stored.
    if (step.store == ReminderStore::nothing || write(step)) {
        state_ = step.state;
        return step.action;
    }
    ReminderInput failed = input;
    failed.store_failed = true;
    ReminderStep again = step_support_reminder(state_, failed);
    state_ = again.state;
    return again.action;
}

}  // namespace porterly::desktop
