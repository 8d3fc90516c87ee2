/*
 * Text and count helpers for the session model. Enum values index fixed tables listed in
 * declaration order, and tempo changes are counted as the points after the first.
 */
#include "core/model/session_model.h"

namespace porterly::core {

std::uint64_t tempo_change_count(const TimingSet& timing) {
    return timing.tempo_points.empty() ? 0 : timing.tempo_points.size() - 1;
}

std::string_view plugin_format_text(PluginFormat format) {
    constexpr std::string_view texts[] = {"audio_unit", "vst2", "vst3", "aax", "built_in"};
    return texts[static_cast<std::size_t>(format)];
}

std::string_view plugin_role_text(PluginRole role) {
    constexpr std::string_view texts[] = {"instrument", "audio_effect", "midi_effect"};
    return texts[static_cast<std::size_t>(role)];
}

}  // namespace porterly::core
