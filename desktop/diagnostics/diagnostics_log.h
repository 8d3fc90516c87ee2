#pragma once
// The desktop's log of failures for support. Each record gets an id that the user sees as a
// reference; the record itself goes, redacted, to "diagnostics.log" (rotated three times) and to
// an in-memory list of the last 64 records of this run.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/record_fields.h"

namespace porterly::desktop {

inline constexpr std::string_view application_version = "1.0.0";

enum class DiagnosticSource { shell, host, window };
std::string_view diagnostic_source_text(DiagnosticSource source);

struct Diagnostic {
    std::string id;
    std::uint64_t time_ms = 0;
    std::string operation;
    std::string item;
    std::optional<std::string> job_id;
    std::vector<std::string> cause_chain;
    std::string source;
    std::string build;

    bool operator==(const Diagnostic&) const = default;
};

// Read back with keys in any order and other keys passed over; a missing job_id is null.
constexpr auto record_members(core::RecordTag<Diagnostic>) {
    using core::defaulted;
    using core::required;
    return std::tuple(required("id", &Diagnostic::id), required("time_ms", &Diagnostic::time_ms),
                      required("operation", &Diagnostic::operation), required("item", &Diagnostic::item),
                      defaulted("job_id", &Diagnostic::job_id), required("cause_chain", &Diagnostic::cause_chain),
                      required("source", &Diagnostic::source), required("build", &Diagnostic::build));
}
constexpr core::UnknownMembers record_unknown_members(core::RecordTag<Diagnostic>) { return core::UnknownMembers::skip; }

// One compact JSON line (no line feed), keys in the stored order.
std::string diagnostic_line(const Diagnostic& record);
// A line read back: keys in any order, extra keys ignored; none when it is not one record.
std::optional<Diagnostic> parse_diagnostic_line(std::string_view line);

inline constexpr std::size_t diagnostic_cause_limit = 16;
inline constexpr std::size_t recent_diagnostic_limit = 64;
inline constexpr std::uint64_t diagnostics_rotation_size = 1'048'576;
inline constexpr int diagnostics_older_files = 3;

// "diagnostics.log" for 0, "diagnostics.log.<n>" for 1 to 3.
std::filesystem::path diagnostics_log_name(const std::filesystem::path& folder, int n);

// The first record with `id` in file n; none when the file is missing, unreadable or holds none.
std::optional<Diagnostic> read_diagnostic_record(const std::filesystem::path& folder, std::string_view id, int n);

class Diagnostics {
public:
    Diagnostics(std::filesystem::path log_folder, std::optional<std::string> home,
                std::uint64_t rotation_size = diagnostics_rotation_size);

    // Never fails toward its caller: a record kept off the disk is still found in memory.
    std::string record(std::string_view operation, std::string_view item, std::span<const std::string> causes,
                       DiagnosticSource source);

    // The recent records first, then the log files, newest first.
    std::optional<Diagnostic> find(std::string_view id) const;

    const std::filesystem::path& log_folder() const { return log_folder_; }
    const std::optional<std::string>& home() const { return home_; }

private:
    void append_to_file(const std::string& line);

    std::filesystem::path log_folder_;
    std::optional<std::string> home_;
    std::uint64_t rotation_size_;
    std::atomic<std::uint64_t> sequence_{0};
    std::mutex file_lock_;
    mutable std::mutex recent_lock_;
    std::deque<Diagnostic> recent_;
};

// The value of HOME, when set, UTF-8 and not empty.
std::optional<std::string> home_for_redaction();

// Milliseconds since 1970 by the system clock; 0 before it.
std::uint64_t now_milliseconds();

}  // namespace porterly::desktop
