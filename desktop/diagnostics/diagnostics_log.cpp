/*
 * Records each failure in two places: as one JSON line appended to diagnostics.log, inside a
 * folder created with owner-only permissions, and in a bounded in-memory deque for this run.
 * record redacts the texts against HOME and builds an id from clock milliseconds plus an atomic
 * counter. It then appends the line under file_lock_ and stores the record under recent_lock_.
 * Before each append, a newest file at or over the rotation size shifts the numbered files up by
 * one. find searches memory first, then each file from newest to oldest.
 */
#include "desktop/diagnostics/diagnostics_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "core/records/record_fields.h"
#include "core/text/json.h"
#include "desktop/diagnostics/redaction.h"
#include "core/text/utf8.h"
#include "desktop/records/record_file.h"
#include "platform/files.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

std::string_view diagnostic_source_text(DiagnosticSource source) {
    switch (source) {
        case DiagnosticSource::shell: return "shell";
        case DiagnosticSource::host: return "host";
        case DiagnosticSource::window: return "window";
    }
    return "shell";
}

std::uint64_t now_milliseconds() {
    timespec now{};
    // If the clock call fails, or reports a time before 1970, the result is 0 rather than a
    // wrapped unsigned value.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
    // For example, tv_sec 2 and tv_nsec 345678901 give 2000 + 345 = 2345.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
}

std::optional<std::string> home_for_redaction() {
    const char* home = std::getenv("HOME");
    // When HOME is unset, empty or not UTF-8, the result is none, and redaction then skips the
    // home-folder pass.
    if (home == nullptr || *home == '\0' || !core::is_utf8(home)) return std::nullopt;
    return std::string(home);
}

std::string diagnostic_line(const Diagnostic& record) {
    core::Json line = core::Json::object();
    // Every member is text or a number; stored texts were redacted and may carry repaired UTF-8.
    (void)core::write_record(line, record);
    return core::dump_json(line);
}

std::optional<Diagnostic> parse_diagnostic_line(std::string_view line) {
    auto value = core::parse_json(line);
    if (!value) return std::nullopt;
    Diagnostic record;
    if (!core::read_record(*value, "Diagnostic", record)) return std::nullopt;
    return record;
}

fs::path diagnostics_log_name(const fs::path& folder, int n) {
    std::string name = "diagnostics.log";
    // For example, n 2 gives "diagnostics.log.2"; n 0, or any negative n, gives the plain name.
    if (n > 0) name += "." + std::to_string(n);
    return folder / name;
}

std::optional<Diagnostic> read_diagnostic_record(const fs::path& folder, std::string_view id, int n) {
    // Four files of about 1 MiB each; anything far larger is not ours to read whole.
    auto text = read_record_file(diagnostics_log_name(folder, n), 64ull << 20);
    // A file that is not valid UTF-8 is ignored as a whole rather than read line by line.
    if (!text || !core::is_utf8(*text)) return std::nullopt;
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a line feed is still read; after it, rest becomes empty and the loop
        // ends.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // A carriage return at the end of a line is dropped, so lines ending in CRLF parse.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Lines that do not parse as a record are skipped, not treated as an error.
        auto record = parse_diagnostic_line(line);
        if (record && record->id == id) return record;
    }
    return std::nullopt;
}

Diagnostics::Diagnostics(fs::path log_folder, std::optional<std::string> home, std::uint64_t rotation_size)
    : log_folder_(std::move(log_folder)), home_(std::move(home)), rotation_size_(rotation_size) {}

std::string Diagnostics::record(std::string_view operation, std::string_view item,
                                std::span<const std::string> causes, DiagnosticSource source) {
    Diagnostic record;
    record.time_ms = now_milliseconds();
    // The counter keeps ids distinct within a run even when two records share a millisecond, for
    // example "d-5000-7" and "d-5000-8".
    std::uint64_t sequence = sequence_.fetch_add(1);
    record.id = "d-" + std::to_string(record.time_ms) + "-" + std::to_string(sequence);
    record.operation = diagnostic_text(operation, home_);
    record.item = diagnostic_item(item, home_);
    // Causes beyond diagnostic_cause_limit (16) are dropped without any marker.
    for (std::size_t i = 0; i < causes.size() && i < diagnostic_cause_limit; ++i) {
        record.cause_chain.push_back(diagnostic_text(causes[i], home_));
    }
    record.source = std::string(diagnostic_source_text(source));
    record.build = std::string(application_version);

    // Disk failures are silent here; the record still reaches the in-memory list below.
    append_to_file(diagnostic_line(record) + "\n");

    // The id is copied before the record is moved into the deque.
    std::string id = record.id;
    std::lock_guard lock(recent_lock_);
    recent_.push_back(std::move(record));
    while (recent_.size() > recent_diagnostic_limit) recent_.pop_front();
    return id;
}

namespace {

// The folder and its parents, private to this user.
bool make_private_folder(const fs::path& folder) {
    std::error_code error;
    // An existing folder is accepted as it is; its permissions are not changed.
    if (fs::is_directory(folder, error)) return true;
    // Parents are created first, by recursion; the check that the parent differs from the folder
    // stops the recursion at the root.
    if (folder.has_parent_path() && folder.parent_path() != folder && !make_private_folder(folder.parent_path())) {
        return false;
    }
    // EEXIST counts as success, which covers a folder created by someone else between the check
    // and this call.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

void rotate(const fs::path& folder) {
    std::error_code error;
    // With three older files, the oldest (.3) is removed, then .2 becomes .3, .1 becomes .2 and
    // the base file becomes .1.
    fs::remove(diagnostics_log_name(folder, diagnostics_older_files), error);
    for (int n = diagnostics_older_files - 1; n >= 0; --n) {
        fs::path from = diagnostics_log_name(folder, n);
        // A missing number in the chain is skipped, not treated as an error.
        if (!fs::exists(from, error)) continue;
        // A failed rename stops the rotation; the line is then still appended to whatever the
        // newest file holds.
        if (!platform::rename_replacing(from, diagnostics_log_name(folder, n + 1))) return;
    }
}

}  // namespace

void Diagnostics::append_to_file(const std::string& line) {
    std::lock_guard lock(file_lock_);
    if (!make_private_folder(log_folder_)) return;
    fs::path newest = diagnostics_log_name(log_folder_, 0);
    struct stat status {};
    // If stat fails, for example because there is no file yet, rotation is skipped and open
    // creates the file.
    if (::stat(newest.c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_size) >= rotation_size_) {
        rotate(log_folder_);
    }
    // O_NOFOLLOW refuses a symbolic link as the final component; a newly created file gets mode
    // 0600.
    int fd = ::open(newest.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // If the file cannot be opened, the line is lost from disk but stays in memory.
    if (fd < 0) return;
    (void)platform::write_all(fd, line.data(), line.size());
    (void)platform::close_file(fd);
}

std::optional<Diagnostic> Diagnostics::find(std::string_view id) const {
    {
        std::lock_guard lock(recent_lock_);
        for (const Diagnostic& record : recent_) {
            if (record.id == id) return record;
        }
    }
    // Files 0 to 3 are read from newest to oldest; the first match wins.
    for (int n = 0; n <= diagnostics_older_files; ++n) {
        if (auto record = read_diagnostic_record(log_folder_, id, n)) return record;
    }
    return std::nullopt;
}

}  // namespace porterly::desktop
