#pragma once
// The worker's generic one-way conversion: a project read with the source adapter of one
// program and written with the destination adapter of another through the conversion
// pipeline, answered with a "converted" reply whose report says what was kept and lost.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/adapters/adapter_registry.h"
#include "desktop/records/reply.h"

namespace porterly::desktop {

// Checks the output location, reads everything the source adapter can give, finds or starts
// the lineage, runs the pipeline and builds the reply. `edition` absent means "unknown".
core::Result<Reply> run_registry_conversion(const core::AdapterRegistry& registry, std::string_view from,
                                            std::string_view to, const std::filesystem::path& source,
                                            const std::filesystem::path& output,
                                            const std::optional<std::string>& edition,
                                            const core::ReadOptions& options);

// The report of a converted reply: compact JSON, members in ascending name order at every
// level: how_to_open (for the four programs), loss_summary, notice (null when none), one_way
// (Logic Pro to REAPER only).
std::string registry_report_text(std::string_view from, std::string_view to, std::span<const core::Entry> ledger,
                                 const std::optional<std::string>& notice);

// The opening hint for a destination program; empty for an id that is not one of the four.
std::string_view how_to_open_text(std::string_view to);

}  // namespace porterly::desktop
