#pragma once
// The single-instance lock and the run marker: only one desktop copy runs, and a run that did
// not end normally is noticed at the next start.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace porterly::desktop {

struct InstanceLock {
    enum class Outcome { taken, held_elsewhere, failed };
    Outcome outcome = Outcome::failed;
    int fd = -1;          // open and locked while the process lives, when taken
    int error_code = 0;   // errno, when failed
};

// Creates the data folder and locks "instance.lock" there without waiting.
InstanceLock take_instance_lock(const std::filesystem::path& data_folder);

std::filesystem::path run_marker_path(const std::filesystem::path& data_folder);

// The process id an earlier run left in the marker when that process is gone (the marker text,
// trimmed, a 32-bit decimal other than `own_pid`, naming no process we may signal).
std::optional<std::uint32_t> abnormal_previous_run(const std::filesystem::path& data_folder, pid_t own_pid);

// Writes the pid through "run-in-progress.next" and a rename; the errno on failure.
std::expected<void, int> write_run_marker(const std::filesystem::path& data_folder, pid_t own_pid);

// At a clean exit: removes the marker only when it still names this process.
void remove_run_marker(const std::filesystem::path& data_folder, pid_t own_pid);

// Writes `bytes` under the file's name followed by ".next", then renames it over the file.
std::expected<void, int> replace_by_rename(const std::filesystem::path& file, std::string_view bytes);
// The same through a temporary file of another name.
std::expected<void, int> replace_by_rename(const std::filesystem::path& file, const std::filesystem::path& temporary,
                                           std::string_view bytes);

}  // namespace porterly::desktop
