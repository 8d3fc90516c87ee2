#pragma once
// The Pro Tools reader as the core sees it, registered under "pro_tools". A session is read as
// notes only (MIDI tracks and their notes) or, failing that, through its comp: each audio
// track's chosen take becomes clips on the session's audio files, checked beside the session,
// with the session's MIDI tracks added when they can be read. The decode of one file is shared
// by all the operations of a conversion.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/adapters/adapters.h"
#include "pro_tools/source/session_reading.h"

namespace porterly::pro_tools {

class ProToolsSourceAdapter final : public core::SourceAdapter {
public:
    // `template_grid`: the note grid of the writer's template session, used for sessions without
    // MIDI; 960 when it is not known.
    explicit ProToolsSourceAdapter(std::optional<std::uint32_t> template_grid = std::nullopt);

    std::string_view format_id() const override;
    core::Result<core::SessionModel> read_session(const std::filesystem::path& project) const override;
    core::Result<core::TimingSet> read_timing(const std::filesystem::path& project) const override;
    // Tracks, MIDI notes, audio regions, tempo map, meter map, track states, plug-in state and
    // stock plug-ins.
    core::CarriedFeatures carried_features() const override;
    core::Result<core::PluginSet> read_plugins(const std::filesystem::path& project,
                                               const core::ReadOptions& options) const override;

private:
    std::optional<std::uint32_t> template_grid_;
    SessionReadings readings_;
};

}  // namespace porterly::pro_tools
