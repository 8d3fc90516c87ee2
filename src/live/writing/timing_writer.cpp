// The main track's tempo and time signature, the locators and the track mixers of a new set.

#include <algorithm>
#include <optional>
#include <string>

#include "core/text/xml_document.h"
#include "live/container/tree_access.h"
#include "live/timing/live_time.h"
#include "live/writing/number_text.h"
#include "live/writing/set_parts.h"

namespace porterly::live {

namespace {

// In write_timing, a tempo change at beat b becomes a hold of the previous tempo at b −
// ramp_length followed by the new tempo at b, so Live's linear ramp between them is near-instant.
constexpr double ramp_length = 0.000001;               // beats: a tempo change becomes a ramp this long
// The largest Volume gain written by write_mixers; louder states are clamped to it and counted for
// a note.
constexpr double loudest_fader = 1.9952623149688795;   // +6 dB

// Returns the Id of the main track's mixer control's AutomationTarget; envelopes name their
// control by this Id in EnvelopeTarget/PointeeId. It fails if the path or the attribute is
// missing.
core::Result<std::string> target_id(Element main, std::string_view control) {
    Element target = TRY(core::require_xml_path(main, "DeviceChain/Mixer/" + std::string(control) + "/AutomationTarget"));
    return core::require_attribute(target, "Id");
}

// Codes keep the input order, so codes[i] belongs to time_signatures[i] in write_timing. The first
// meter with no Live code refuses the whole write.
core::Result<std::vector<std::uint32_t>> meter_codes(const core::TimingSet& timing) {
    std::vector<std::uint32_t> codes;
    for (const core::MeterPoint& meter : timing.time_signatures) {
        std::optional<std::uint32_t> code = live_time_signature_code(meter.numerator, meter.denominator);
        if (!code)
            return std::unexpected(core::refuse(
                write_set_operation, "time signature",
                "The time signature " + std::to_string(meter.numerator) + "/" + std::to_string(meter.denominator) +
                    " cannot be written in a Live Set; Live counts beats in halves, quarters, eighths and other powers of two",
                "Your project is not changed. Correct the time signature in the source, then convert again"));
        codes.push_back(*code);
    }
    return codes;
}

}  // namespace

// The list is cleared and rebuilt in the given order, with Ids 0, 1, 2 and so on. For "BoolEvent"
// each value becomes true at 0.5 or above (0.7 gives true, 0.4 gives false); every other event
// name gets decimal text.
core::Status replace_automation_events(Element envelope, std::string_view event_name, const TimedValues& events) {
    Element list = TRY(set_xml_value_at_path(envelope, "Automation/Events"));
    clear_children(list);
    const bool switches = event_name == "BoolEvent";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& [time, value] = events[i];
        set_three_attributes(append_element(list, event_name), "Id", std::to_string(i), "Time", decimal_text(time),
                             "Value", switches ? bool_text(value >= 0.5) : decimal_text(value));
    }
    return {};
}

// Writes the tempo to Manual, then to the Value of the FloatEvent in every main-track envelope
// whose PointeeId is the tempo control's Id, so the envelope agrees with the fader. Envelopes of
// other controls are skipped.
core::Status write_main_tempo(Element live_set, double tempo) {
    Element main = TRY(set_xml_value_at_path(live_set, "MainTrack"));
    TRY(write_live_value(main, "DeviceChain/Mixer/Tempo/Manual", std::string_view(decimal_text(tempo))));
    const std::string id = TRY(target_id(main, "Tempo"));
    for (Element envelope : child_elements(TRY(core::require_xml_path(main, "AutomationEnvelopes/Envelopes")))) {
        std::string target = TRY(live_value_at_path(envelope, "EnvelopeTarget/PointeeId"));
        if (target != id) continue;
        Element event = TRY(set_xml_value_at_path(envelope, "Automation/Events/FloatEvent"));
        set_attribute(event, "Value", decimal_text(tempo));
    }
    return {};
}

core::Status write_timing(Element live_set, const core::SessionModel& session, const core::TimingSet& timing,
                          std::vector<core::Entry>& notes) {
    const std::vector<std::uint32_t> codes = TRY(meter_codes(timing));
    const double grid = session.ticks_per_quarter;
    const auto& points = timing.tempo_points;
    // Only the first tempo point is checked for tick 0; without one, session.tempo is the starting
    // tempo.
    const double initial_tempo = !points.empty() && points.front().position == 0 ? points.front().bpm : session.tempo;
    // Falls back to the code 201 when the first time signature is not at tick 0.
    const std::uint32_t initial_code =
        !timing.time_signatures.empty() && timing.time_signatures.front().position == 0 ? codes.front() : 201;

    Element main = TRY(set_xml_value_at_path(live_set, "MainTrack"));
    const std::string tempo_id = TRY(target_id(main, "Tempo"));
    const std::string meter_id = TRY(target_id(main, "TimeSignature"));
    TRY(write_live_value(main, "DeviceChain/Mixer/Tempo/Manual", std::string_view(decimal_text(initial_tempo))));
    TRY(write_live_value(main, "DeviceChain/Mixer/TimeSignature/Manual", initial_code));

    // Each envelope opens with an event at live_before_start holding the starting value. With a
    // starting tempo of 120 and a change to 90 at beat 2, the events are (live_before_start, 120),
    // (1.999999, 120), (2, 90).
    TimedValues tempo_events{{live_before_start, initial_tempo}};
    double previous = initial_tempo;
    std::uint64_t changes = 0;
    for (const core::TempoPoint& point : points) {
        // Tick-0 points are already in the starting tempo. A tick-0 point that is not first is
        // skipped too, and so is not counted as a change.
        if (point.position == 0) continue;
        // Ticks become beats through the grid: at 480 ticks a quarter, tick 960 is beat 2.
        const double at = static_cast<double>(point.position) / grid;
        // The hold that starts each ramp must stay after the event before it, however close.
        if (at - ramp_length > tempo_events.back().first) tempo_events.emplace_back(at - ramp_length, previous);
        tempo_events.emplace_back(at, point.bpm);
        previous = point.bpm;
        ++changes;
    }
    // Time signatures step rather than ramp, so their events need no hold before each change.
    TimedValues meter_events{{live_before_start, initial_code}};
    for (std::size_t i = 0; i < timing.time_signatures.size(); ++i) {
        const std::uint64_t tick = timing.time_signatures[i].position;
        if (tick != 0) meter_events.emplace_back(static_cast<double>(tick) / grid, codes[i]);
    }

    // Only envelopes whose PointeeId matches the tempo or time-signature Id are replaced; if none
    // matches, those events are written nowhere.
    for (Element envelope : child_elements(TRY(core::require_xml_path(main, "AutomationEnvelopes/Envelopes")))) {
        std::string target = TRY(live_value_at_path(envelope, "EnvelopeTarget/PointeeId"));
        if (target == tempo_id) TRY(replace_automation_events(envelope, "FloatEvent", tempo_events));
        if (target == meter_id) TRY(replace_automation_events(envelope, "EnumEvent", meter_events));
    }
    if (changes > 0)
        notes.push_back({core::Element::tempo_map, core::Fate::approximated,
                         std::to_string(changes) +
                             " tempo changes are written as very short ramps, because Live ramps between its tempo points."});
    return {};
}

// Rebuilds the locator list from the markers in order, with Ids taken from the marker index and
// times in beats. Marker positions are converted here without ticks_to_beats_exact, so no
// exactness check applies.
core::Status write_locators(Element live_set, const core::TimingSet& timing, std::uint32_t ticks_per_quarter) {
    Element locators = TRY(set_xml_value_at_path(live_set, "Locators/Locators"));
    clear_children(locators);
    for (std::size_t k = 0; k < timing.markers.size(); ++k) {
        const core::Marker& marker = timing.markers[k];
        Element locator = append_element(locators, "Locator");
        set_attribute(locator, "Id", std::to_string(k));
        const std::pair<std::string_view, std::string> children[] = {
            {"LomId", "0"},
            {"Time", decimal_text(static_cast<double>(marker.position) / ticks_per_quarter)},
            {"Name", marker.name},
            {"Annotation", ""},
            {"IsSongStart", "false"},
        };
        for (const auto& [name, value] : children) set_attribute(append_element(locator, name), "Value", value);
    }
    return {};
}

// Pairs the i-th track element with the i-th mix state in document order. Tracks beyond the states
// keep their values, and states beyond the tracks are ignored.
core::Status write_mixers(Element live_set, std::span<const core::MixState> states, std::vector<core::Entry>& notes) {
    std::vector<Element> tracks = child_elements(TRY(core::require_xml_path(live_set, "Tracks")));
    std::uint64_t louder = 0;
    std::uint64_t switched_off = 0;
    for (std::size_t i = 0; i < std::min(tracks.size(), states.size()); ++i) {
        const core::MixState& state = states[i];
        // The count is taken before the clamp below, so it names exactly the tracks whose volume
        // was cut.
        if (state.volume > loudest_fader) ++louder;
        if (state.switched_off) ++switched_off;
        TRY(write_live_value(tracks[i], "DeviceChain/Mixer/SoloSink", std::string_view(bool_text(state.solo))));
        TRY(write_live_value(tracks[i], "DeviceChain/Mixer/Volume/Manual",
                             std::string_view(decimal_text(std::clamp(state.volume, 0.0, loudest_fader)))));
        TRY(write_live_value(tracks[i], "DeviceChain/Mixer/Pan/Manual", std::string_view(decimal_text(state.pan))));
        // The speaker stays on only when the track is neither muted nor switched off, which is how
        // a switched-off track ends up muted.
        TRY(write_live_value(tracks[i], "DeviceChain/Mixer/Speaker/Manual",
                             std::string_view(bool_text(!state.mute && !state.switched_off))));
    }
    if (louder > 0)
        notes.push_back({core::Element::volume, core::Fate::approximated,
                         std::to_string(louder) + " tracks are louder than Live's fader allows, so they were set to its loudest."});
    if (switched_off > 0)
        notes.push_back({core::Element::deactivated_tracks, core::Fate::approximated,
                         std::to_string(switched_off) +
                             " switched-off tracks are written muted, because Live has no switched-off state in this file."});
    return {};
}

}  // namespace porterly::live
