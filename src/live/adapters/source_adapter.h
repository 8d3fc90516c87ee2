#pragma once
// The Live reader as the core sees it: registered under the format id "live". Automation and
// plug-ins are not read from sets (the set reader counts them into its report notes).

#include <filesystem>
#include <string_view>

#include "core/adapters/adapters.h"

namespace porterly::live {

class LiveSourceAdapter final : public core::SourceAdapter {
public:
    std::string_view format_id() const override;
    // Both read options change nothing for a Live set.
    core::Result<core::SessionModel> read_session(const std::filesystem::path& project) const override;
    core::Result<core::TimingSet> read_timing(const std::filesystem::path& project) const override;
    // Tracks, MIDI notes, audio regions, tempo map, meter map, markers, volume, pan, track states.
    core::CarriedFeatures carried_features() const override;
};

}  // namespace porterly::live
