#pragma once
// The one step that makes a publication visible: the payload folder moved to the output path
// by a rename that can never replace anything.

#include <filesystem>

#include "core/publication/publication_workspace.h"
#include "core/errors/result.h"

namespace porterly::core {

// Moves `payload` to `output`, synchronises `parent` and removes the workspace; the lease is
// closed last whatever happens. A failed move keeps the workspace and names it to the user.
Status commit_conversion(const std::filesystem::path& workspace, Lease& lease, const std::filesystem::path& payload,
                         const std::filesystem::path& output, const std::filesystem::path& parent);

}  // namespace porterly::core
