#pragma once
// The write-failure problems shared by the project writers, and writing a new project's files.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/errors/result.h"

namespace porterly::core {

// Relative path (with "/" separators) to the file's bytes; written in ascending key order.
using OutputFiles = std::map<std::string, std::string>;

Problem describe_write_failure(const std::filesystem::path& output, const IoError& error);
std::optional<Problem> describe_optional_write_failure(const std::filesystem::path& output,
                                                       const std::optional<IoError>& error);

// Creates the output folder (its parent must exist) and every file in it, each created new and
// synchronised with its folder. On any failure the output folder is removed whole.
Status write_output_files(const std::filesystem::path& output, const OutputFiles& files);

}  // namespace porterly::core
