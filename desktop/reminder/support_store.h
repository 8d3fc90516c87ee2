#pragma once
// The desktop's side of the support reminder: the state of this run under its lock, loaded at
// "start", stepped per event, and stored so that a showing is answered only once recorded.

#include <filesystem>
#include <mutex>
#include <optional>

#include "desktop/reminder/support_schedule.h"

namespace porterly::desktop {

class SupportReminder {
public:
    explicit SupportReminder(std::optional<std::filesystem::path> data_folder) : data_folder_(std::move(data_folder)) {}

    // One event from the page, handled whole under the reminder's lock.
    ReminderAction handle(ReminderEvent event, const ReminderContext& context, std::int64_t now);

    ReminderState state() const;

private:
    ReminderAction advance(ReminderEvent event, const ReminderContext& context, std::int64_t now);
    ReminderAction store(const ReminderInput& input);
    bool write(const ReminderStep& step);

    std::optional<std::filesystem::path> data_folder_;
    mutable std::mutex lock_;
    ReminderState state_;
};

}  // namespace porterly::desktop
