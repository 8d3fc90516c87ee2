#pragma once
// The files of a ".logicx" bundle, each pinned by size and digest under a stable name, for the
// routes that keep or check a faithful copy of the source project.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/result.h"
#include "core/files/file_snapshot.h"

namespace porterly::logic {

inline constexpr unsigned bundle_nesting_budget = 32;

// Appends a snapshot of every regular file below `folder` (the root at first, depth 0); links,
// special entries and nesting past the budget are refused. Snapshots appended before a refusal
// stay in `snapshots`; the caller discards the list with the problem.
core::Status walk_logic_bundle(const std::filesystem::path& root, const std::filesystem::path& folder, unsigned depth,
                               std::vector<core::FileSnapshot>& snapshots);

using LocatedSnapshots = std::vector<std::pair<std::filesystem::path, core::FileSnapshot>>;

// The same walk, keeping each file's path on disk beside its snapshot.
core::Status walk_logic_bundle_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                                     unsigned depth, LocatedSnapshots& files);

// "source.logicx/<path>", or the portable Autosave form for "Alternatives/NNN/Autosave/<name>".
std::string bundle_relative_name(const std::vector<std::string>& components);

}  // namespace porterly::logic
