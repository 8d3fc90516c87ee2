#pragma once
// The parts of one track chunk of a written project: envelopes, effect chain, MIDI item and audio
// items, each appended to the project text in its fixed line form.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/automation/automation.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"
#include "reaper/project_clock.h"
#include "reaper/text_writing.h"

namespace porterly::reaper {

// The highest volume REAPER's volume envelope holds: 12 dB above unity as a linear factor.
inline constexpr double highest_envelope_volume = 3.9810717055349727;

// The volume, pan or mute envelope of one lane; lanes of other targets add nothing.
core::Status append_envelope(TextPieces& pieces, const ProjectClock& clock, const core::AutomationLane& lane);

// The effect chain of a track with every entry that can be written; nothing when none can.
void append_effect_chain(std::string& text, const core::PluginChain& chain);

// One MIDI item from position 0 holding every note of the track, each on its own channel.
core::Status append_midi_item(TextPieces& pieces, const ProjectClock& clock, const core::SessionTrack& track,
                              std::string_view quoted_name);

// One audio item playing `quoted_file` (a name in the media folder) at the project's rate.
void append_audio_item(std::string& text, const ProjectClock& clock, const core::AudioClip& clip,
                       std::string_view quoted_name, std::string_view quoted_file, std::uint32_t sample_rate);

// Refusals of the writer's automation ("write REAPER automation", item "automation").
core::Problem refuse_reaper_automation(std::string_view message);

}  // namespace porterly::reaper
