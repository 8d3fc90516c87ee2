#pragma once
// The Logic Pro reader as the core sees it: registered under the format id "logic". Every
// operation reads the bundle afresh.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/adapters/adapters.h"

namespace porterly::logic {

class LogicSourceAdapter final : public core::SourceAdapter {
public:
    std::string_view format_id() const override;

    core::Result<core::SessionModel> read_session(const std::filesystem::path& project) const override;
    core::Result<core::SessionModel> read_session_with_option(const std::filesystem::path& project,
                                                              const core::ReadOptions& options) const override;
    core::Result<core::TimingSet> read_timing(const std::filesystem::path& project) const override;
    core::Result<core::TimingSet> read_timing_with_option(const std::filesystem::path& project,
                                                          const core::ReadOptions& options) const override;

    // Tracks, MIDI notes, audio regions, tempo map, meter map, track states, automation,
    // plug-in state and stock plug-ins.
    core::CarriedFeatures carried_features() const override;

    core::Result<std::vector<core::AutomationLane>> read_automation_with_option(
        const std::filesystem::path& project, const core::ReadOptions& options) const override;
    std::vector<core::AutomationLeftOut> automation_left_out(const std::filesystem::path& project,
                                                             const core::ReadOptions& options) const override;
    std::uint64_t sloped_segment_count(const std::filesystem::path& project,
                                       const core::ReadOptions& options) const override;
    core::Result<core::PluginSet> read_plugins(const std::filesystem::path& project,
                                               const core::ReadOptions& options) const override;
};

}  // namespace porterly::logic
