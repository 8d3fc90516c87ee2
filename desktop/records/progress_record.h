#pragma once
// "progress.json" in a job folder: the latest coarse step of a generic conversion, for people
// and tools that look into the folder. Nothing in the program reads it back, so a failed write
// never touches the conversion.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace porterly::desktop {

inline constexpr std::string_view progress_file_name = "progress.json";

// {"stage":"<stage>","done":<done>,"total":<total>} on one line, no newline. Stages are plain
// lower-case words, so the text is written as it is.
std::string progress_record_text(std::string_view stage, std::uint64_t done, std::uint64_t total);

// Replaces `record` whole: "<record>.part" is written, flushed to the device and renamed over
// it. Any failure is swallowed and the temporary file removed when possible.
void write_progress_record(const std::filesystem::path& record, std::string_view stage, std::uint64_t done,
                           std::uint64_t total);

// Puts a sink writing "<job folder>/progress.json" into the process-wide progress slot for the
// life of this object (replacing any sink there), and empties the slot when it goes.
class ProgressRecordScope {
public:
    explicit ProgressRecordScope(const std::filesystem::path& job_folder);
    ~ProgressRecordScope();
    ProgressRecordScope(const ProgressRecordScope&) = delete;
    ProgressRecordScope& operator=(const ProgressRecordScope&) = delete;
};

}  // namespace porterly::desktop
