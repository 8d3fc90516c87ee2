#pragma once
// The checks of where a new conversion would be written, made before its job folder exists.

#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "desktop/jobs/advised_error.h"
#include "desktop/records/request.h"

namespace porterly::desktop {

// The output path of a request and the projects it must stay out of, in the order they are
// checked; none for the kinds without output (inspect, recover, recover_saved).
struct OutputPaths {
    std::filesystem::path output;
    std::vector<std::filesystem::path> projects;
};

std::optional<OutputPaths> output_paths_of(const Request& request);

// Refuses an output without a folder name or parent, under a linked or unreadable parent, where
// anything already exists (an empty folder too: the worker never writes into an existing one),
// inside the saved-jobs folder or inside one of the projects.
std::expected<void, HostFailure> check_output_location(const std::filesystem::path& jobs_folder,
                                                       const OutputPaths& paths);

// Whether `path` equals `base` or lies below it, component by component.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& base);

}  // namespace porterly::desktop
