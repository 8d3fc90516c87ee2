/*
 * Keeps a small start-up log in "boot.log". write_boot_record creates the folder, cuts an
 * oversized log down to its last lines by rewriting it, and then appends one line. The is_* checks
 * filter the stage names, fact names and fact values that such a line is built from, and
 * now_seconds supplies a timestamp. Every failure is reported as the one kept_failure text.
 */
#include "desktop/startup/boot_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <system_error>
#include <vector>

#include "core/text/utf8.h"
#include "desktop/records/record_file.h"
#include "platform/files.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kept_failure = "The start-up record could not be kept.";
constexpr std::uint64_t trim_size = 8192;
constexpr std::size_t kept_lines = 100;

// The extra flag chooses the mode: O_TRUNC replaces the contents and O_APPEND adds to them. The
// file is closed even after a failed write. The result is true only when both the write and the
// close succeeded, so a close error is not lost.
bool write_whole(const fs::path& path, std::string_view text, int flags) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    if (fd < 0) return false;
    bool written = platform::write_all(fd, text.data(), text.size()).has_value();
    return platform::close_file(fd).has_value() && written;
}

}  // namespace

std::expected<void, std::string> write_boot_record(const fs::path& folder, std::string_view line) {
    std::error_code error;
    fs::create_directories(folder, error);
    // The is_directory check confirms that the folder can be used before the log path is built
    // inside it.
    if (error || !fs::is_directory(folder, error)) return std::unexpected(std::string(kept_failure));
    fs::path log = folder / "boot.log";
    // A missing log sets the error, so no trim is tried and the append below creates the file.
    std::uint64_t size = fs::file_size(log, error);
    if (!error && size > trim_size) {
        // The read is bounded: a log that grew far past its size is read only in part.
        auto text = read_record_file(log, 64ull << 20);
        // A failed or non-UTF-8 read gives empty text, so the log is truncated to nothing rather
        // than keeping bytes of unknown shape.
        std::string whole = text && core::is_utf8(*text) ? *text : std::string();
        std::vector<std::string_view> lines;
        std::string_view rest = whole;
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            std::string_view one = rest.substr(0, end);
            // A "\r" is removed only when a "\n" follows it, so CRLF lines are rewritten with LF.
            // A final line with no "\n" keeps its "\r" but still gets a "\n" when it is written
            // back.
            if (end != std::string_view::npos && !one.empty() && one.back() == '\r') one.remove_suffix(1);
            lines.push_back(one);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        std::size_t first = lines.size() > kept_lines ? lines.size() - kept_lines : 0;
        std::string kept;
        for (std::size_t i = first; i < lines.size(); ++i) kept.append(lines[i]).push_back('\n');
        if (!write_whole(log, kept, O_TRUNC)) return std::unexpected(std::string(kept_failure));
    }
    std::string appended = std::string(line) + "\n";
    if (!write_whole(log, appended, O_APPEND)) return std::unexpected(std::string(kept_failure));
    return {};
}

std::int64_t now_seconds() {
    timespec now{};
    // A clock failure and a time before 1970 both give 0.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
    return static_cast<std::int64_t>(now.tv_sec);
}

bool is_boot_stage(std::string_view stage) {
    static constexpr std::array<std::string_view, 8> stages{"page-start",     "modules-loaded", "opening-started",
                                                            "opening-skipped", "opening-failed", "watchdog",
                                                            "main-ready",     "script-error"};
    return std::ranges::find(stages, stage) != stages.end();
}

bool is_boot_fact(std::string_view name) {
    static constexpr std::array<std::string_view, 14> facts{
        "css-color-mix", "css-color-mix-var", "css-has",  "css-layer",  "font-content",
        "font-display",  "fonts-status",      "font-fallback", "webkit", "safari",
        "opening-skipped-reason", "opening-loader-ms", "opening-module-ms", "opening-mounted-ms"};
    return std::ranges::find(facts, name) != facts.end();
}

bool is_boot_fact_value(std::string_view value) {
    // Example: "1.5" and "ok-2" pass; "", a 25-byte value, and "a b" with its space all fail.
    if (value.empty() || value.size() > 24) return false;
    return std::ranges::all_of(value, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

}  // namespace porterly::desktop
