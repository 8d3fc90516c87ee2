#pragma once
// Checks every route that writes a new output folder makes before any work is written: the
// output must not lie inside one of the route's inputs, and must be a fresh name under an
// existing folder on a drive where safe publication works.

#include <filesystem>

#include "core/errors/result.h"

namespace porterly::core {

// Refuses an output that is the source or lies inside it, by path (component by component,
// links in the source resolved) or by identity (the output or one of its ancestors is the
// source's folder reached another way: a link, a second mount). A source that cannot be
// resolved or examined passes: reading it is the route's own business.
Status refuse_output_inside_source(const std::filesystem::path& source, const std::filesystem::path& output);

// The output normalised, its name short enough, nothing at all at it (not even a dangling
// link), and its parent folder able to publish safely (the destination probe).
Status check_fresh_output_folder(const std::filesystem::path& output);

// refuse_output_inside_source, then check_fresh_output_folder.
Status select_fresh_output(const std::filesystem::path& source, const std::filesystem::path& output);

}  // namespace porterly::core
