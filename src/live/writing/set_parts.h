#pragma once
// The steps of building a set, shared by the files of the set builder.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/result.h"
#include "live/writing/set_builder.h"

namespace porterly::live {

inline constexpr double live_before_start = -63072000;  // the time of the value before the arrangement
inline constexpr std::string_view write_set_operation = "write Live Set";
inline constexpr std::string_view write_set_advice =
    "Your original is unchanged. Restore the audio files beside the session and convert again";

using TimedValues = std::vector<std::pair<double, double>>;  // (beats, value)

// Tick values as exact beat texts.
core::Result<std::string> ticks_to_beats_exact(std::uint64_t ticks, std::uint32_t ticks_per_quarter,
                                               std::string_view item);
// Gives every control of a cloned subtree the counter's next value.
void renumber_track_controls(Element element, std::uint64_t& counter);
bool is_control_element(std::string_view name);
// No two controls of the tree share an identifier.
core::Status check_unique_control_ids(Element root);

core::Result<Element> build_midi_track(Element prototype, Element clip_prototype, const core::SessionTrack& track,
                                       std::uint32_t ticks_per_quarter);
core::Status fill_audio_track(Element track, const AudioContext& audio, const core::SessionModel& session,
                              const core::TimingSet& timing, std::uint64_t index);

core::Status write_main_tempo(Element live_set, double tempo);
core::Status write_timing(Element live_set, const core::SessionModel& session, const core::TimingSet& timing,
                          std::vector<core::Entry>& notes);
core::Status write_locators(Element live_set, const core::TimingSet& timing, std::uint32_t ticks_per_quarter);
core::Status write_mixers(Element live_set, std::span<const core::MixState> states, std::vector<core::Entry>& notes);
core::Status write_lanes(Element live_set, std::span<const core::AutomationLane> lanes,
                         std::uint32_t ticks_per_quarter, std::vector<core::Entry>& notes);
// Replaces an envelope's events with one `event_name` element a pair.
core::Status replace_automation_events(Element envelope, std::string_view event_name, const TimedValues& events);

}  // namespace porterly::live
