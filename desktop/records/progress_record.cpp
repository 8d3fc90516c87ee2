/*
 * Writes a small JSON progress record into a job folder, replacing it through a temporary file so
 * that a reader only ever sees a complete record. ProgressRecordScope installs a process-wide
 * progress sink for its own lifetime. Each report the sink gets passes through a shared
 * ProgressThrottle before write_progress_record runs, and the destructor installs an empty sink.
 * Write errors are dropped.
 */
#include "desktop/records/progress_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "core/errors/cancellation.h"
#include "platform/files.h"

namespace porterly::desktop {

// For example, stage "copying" with 3 done of 10 gives {"stage":"copying","done":3,"total":10}.
std::string progress_record_text(std::string_view stage, std::uint64_t done, std::uint64_t total) {
    std::string text = "{\"stage\":\"";
    text += stage;
    text += "\",\"done\":";
    text += std::to_string(done);
    text += ",\"total\":";
    text += std::to_string(total);
    text += '}';
    return text;
}

void write_progress_record(const std::filesystem::path& record, std::string_view stage, std::uint64_t done,
                           std::uint64_t total) {
    std::filesystem::path temporary = record;
    temporary += ".part";
    std::string text = progress_record_text(stage, done, total);

    // O_TRUNC throws away any leftover ".part" from an earlier failed attempt. If the open fails,
    // nothing has been created and the call just returns.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    bool written = platform::write_all(fd, text.data(), text.size()).has_value();
    if (written) written = platform::full_sync(fd).has_value();
    // The file is closed even when the write or the sync failed, so the descriptor is always
    // released, and a failed close also counts as a failed write.
    written = platform::close_file(fd).has_value() && written;
    if (written) written = std::rename(temporary.c_str(), record.c_str()) == 0;
    // Only a whole, flushed record ever carries the final name.
    if (!written) ::unlink(temporary.c_str());
}

namespace {

// Each record is flushed to the device, so counts that tick quickly (one per copied file) are
// written at most every quarter second; a new stage and a finished count always are.
struct ProgressThrottle {
    static constexpr std::chrono::milliseconds interval{250};
    std::mutex lock;
    std::string stage;
    std::chrono::steady_clock::time_point written{};
    bool any = false;

    bool due(std::string_view next_stage, std::uint64_t done, std::uint64_t total) {
        std::lock_guard guard(lock);
        const auto now = std::chrono::steady_clock::now();
        // The first report always passes. For example, two "copying" reports 100 ms apart with 4
        // of 10 done: the second is skipped, but 10 of 10 or a new stage is written at once.
        if (any && next_stage == stage && done != total && now - written < interval) return false;
        any = true;
        stage = next_stage;
        written = now;
        return true;
    }
};

}  // namespace

ProgressRecordScope::ProgressRecordScope(const std::filesystem::path& job_folder) {
    // The throttle sits behind a shared pointer so that every copy of the sink shares one timing
    // state. The record path is built once, here.
    core::install_progress_sink([record = job_folder / progress_file_name,
                                 throttle = std::make_shared<ProgressThrottle>()](
                                    std::string_view stage, std::uint64_t done, std::uint64_t total) {
        if (throttle->due(stage, done, total)) write_progress_record(record, stage, done, total);
    });
}

ProgressRecordScope::~ProgressRecordScope() { core::install_progress_sink({}); }

}  // namespace porterly::desktop
