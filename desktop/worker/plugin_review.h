#pragma once
// Which of a project's plug-ins a destination would carry: the plug-in part of a review.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/adapters/adapter_registry.h"
#include "desktop/records/reply.h"

namespace porterly::desktop {

struct PluginReviewOutcome {
    std::optional<PluginsFound> found{};  // absent when the plug-ins could not be read
    std::string note{};                   // set exactly when they could not be read
};

// One line per plug-in of every track chain; a failed plug-in read is not a failure of the
// review but a note. Fails only when `from` or `to` has no adapter.
core::Result<PluginReviewOutcome> review_plugins(const core::AdapterRegistry& registry, std::string_view from,
                                                 std::string_view to, const std::filesystem::path& source,
                                                 const core::ReadOptions& options);

// The outcome (and the reason, when not carried) of one plug-in at a destination.
PluginReview::Line review_plugin_line(const core::DestinationAdapter& destination, const core::PluginEntry& entry);

}  // namespace porterly::desktop
