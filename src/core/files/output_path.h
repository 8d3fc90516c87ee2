#pragma once
// Checks on a chosen output path before anything is written, the exclusive rename that the
// safety of publication rests on, and the probe that proves a drive keeps existing folders.

#include <expected>
#include <chrono>
#include <filesystem>
#include <functional>

#include "core/errors/result.h"

namespace porterly::core {

// The common problem of a failed file operation ("local file operation", "filesystem").
Problem file_operation_problem(const IoError& error);

// Absolute form without touching the disk, then the canonical parent folder joined with the
// final name. The parent must exist; the root and a path ending in ".." are refused.
Result<std::filesystem::path> normalize_output_path(const std::filesystem::path& path);

// A final name longer than 255 bytes cannot be saved on any disk.
Status check_name_length(const std::filesystem::path& normalized_output);

// The problem for an output path where something already exists.
Problem refuse_existing_output(const std::filesystem::path& output);

// An atomic rename that fails with "already exists" when the target name exists; never
// falls back to a replacing rename.
std::expected<void, IoError> rename_without_replace(const std::filesystem::path& from,
                                                    const std::filesystem::path& to);

using ExclusiveRename =
    std::function<std::expected<void, IoError>(const std::filesystem::path&, const std::filesystem::path&)>;

// Creates a probe folder in `parent` and checks that the exclusive rename works and refuses to
// replace an existing folder. The probe folder is removed whatever the outcome.
// Removes the probe folders beside an output that a crashed conversion left behind: folders
// named ".porterly-publication-probe-*" holding nothing but the empty "source" and "target"
// folders, unchanged for at least `older_than`.
void remove_abandoned_probes(const std::filesystem::path& parent, std::chrono::seconds older_than);

Status probe_destination(const std::filesystem::path& parent);
// The same with another rename, so a drive that replaces folders can be stood in for.
Status probe_destination(const std::filesystem::path& parent, const ExclusiveRename& rename);

}  // namespace porterly::core
