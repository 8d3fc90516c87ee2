// Volume, pan and mute lanes of the session written as envelopes of the track mixers.

#include <string>
#include <variant>

#include "core/text/xml_document.h"
#include "live/container/tree_access.h"
#include "live/writing/set_parts.h"

namespace porterly::live {

namespace {

// Holds placed this far before a point keep the previous value until just before the change.
constexpr double hold_gap = 0.000001;              // beats before a point where a held value ends
// Any volume event above this is refused, per the message below 6 dB above unity.
constexpr double loudest_volume_point = 1.99526238;
constexpr double quietest_volume = 0.0003162277571;  // about 70 dB below unity
constexpr std::string_view lane_advice = "Your project is not changed. Convert without automation, or lower the value in the source";

core::Problem refuse_lane(std::string_view message, std::string_view advice = lane_advice) {
    return core::refuse("write Live automation", "automation", message, advice);
}

// Volume and pan: the first value before the arrangement, a hold before every point that follows
// a point without a ramp, and each point after the start.
TimedValues stepped_events(const core::AutomationLane& lane, double grid) {
    auto time_of = [&](const core::AutomationPoint& p) {
        // Ticks plus a fraction in 65,536ths of a tick, divided by the grid, give beats: 1,440
        // ticks with fraction 32,768 on a 960 grid is 1,440.5 ÷ 960 ≈ 1.5005 beats.
        return (static_cast<double>(p.time.ticks) + p.time.fraction / 65536.0) / grid;
    };
    // Relies on at least one point; write_lanes calls this only after check_automation_lane.
    TimedValues events{{live_before_start, lane.points.front().value}};
    for (std::size_t i = 0; i < lane.points.size(); ++i) {
        const core::AutomationPoint& point = lane.points[i];
        const double at = time_of(point);
        // After a point without a ramp, its value is repeated just before the next point so Live
        // holds it and then jumps; points 0.5 at beat 4 and 1 at beat 8 give events at beat 4
        // (0.5), 7.999999 (0.5) and 8 (1). No hold is added when the points are within hold_gap.
        if (i > 0 && !lane.points[i - 1].ramp && at - hold_gap > time_of(lane.points[i - 1]))
            events.emplace_back(at - hold_gap, lane.points[i - 1].value);
        // A point at beat 0 is not written again; for the first point its value is already the
        // before-start event.
        if (at != 0) events.emplace_back(at, point.value);
    }
    return events;
}

// Reuses the envelope already aimed at the target id; otherwise it appends one whose Id is its
// index among the envelopes, so with two existing envelopes the new one gets "2", along with empty
// events and a transform view state.
core::Result<Element> envelope_for(Element track, const std::string& id) {
    Element envelopes = TRY(set_xml_value_at_path(track, "AutomationEnvelopes/Envelopes"));
    for (Element envelope : child_elements(envelopes))
        if (live_value_text(envelope, "EnvelopeTarget/PointeeId") == id) return envelope;
    Element envelope = append_element(envelopes, "AutomationEnvelope");
    set_attribute(envelope, "Id", std::to_string(child_elements(envelopes).size() - 1));
    set_attribute(append_element(append_element(envelope, "EnvelopeTarget"), "PointeeId"), "Value", id);
    Element automation = append_element(envelope, "Automation");
    append_element(automation, "Events");
    Element view = append_element(automation, "AutomationTransformViewState");
    set_attribute(append_element(view, "IsTransformPending"), "Value", "false");
    append_element(view, "TimeAndValueTransforms");
    return envelope;
}

}  // namespace

core::Status write_lanes(Element live_set, std::span<const core::AutomationLane> lanes,
                         std::uint32_t ticks_per_quarter, std::vector<core::Entry>& notes) {
    // Lanes address tracks by their index in this document order.
    std::vector<Element> tracks = child_elements(TRY(core::require_xml_path(live_set, "Tracks")));
    const double grid = ticks_per_quarter;
    std::uint64_t raised = 0;
    for (const core::AutomationLane& lane : lanes) {
        const bool volume = std::holds_alternative<core::VolumeTarget>(lane.target);
        const bool pan = std::holds_alternative<core::PanTarget>(lane.target);
        const bool mute = std::holds_alternative<core::MuteTarget>(lane.target);
        // Lanes for other targets are passed over without a note.
        if (!volume && !pan && !mute) continue;
        // The lane is checked before any of its points are used.
        if (std::optional<std::string> failure = core::check_automation_lane(lane)) return std::unexpected(refuse_lane(*failure));

        TimedValues events;
        if (mute) {
            // Mute is written inverted onto the Speaker switch, which is off when the track is
            // muted, so a muted value of 1 becomes 0; mute gets no holds.
            events.emplace_back(live_before_start, 1 - lane.points.front().value);
            for (const core::AutomationPoint& point : lane.points) {
                const double at = (static_cast<double>(point.time.ticks) + point.time.fraction / 65536.0) / grid;
                if (at != 0) events.emplace_back(at, 1 - point.value);
            }
        } else {
            events = stepped_events(lane, grid);
            if (volume) {
                for (auto& [time, value] : events) {
                    // Checked on the final events, holds included; one point over the limit
                    // refuses the whole write.
                    if (value > loudest_volume_point)
                        return std::unexpected(refuse_lane("A volume move goes higher than Live can hold (6 dB above unity)"));
                }
                // Counts only source points below the floor, not the holds derived from them,
                // before every event is raised to the floor.
                for (const core::AutomationPoint& point : lane.points)
                    if (point.value < quietest_volume) ++raised;
                for (auto& [time, value] : events) value = std::max(value, quietest_volume);
            }
        }
        if (lane.track >= tracks.size())
            return std::unexpected(refuse_lane("A lane belongs to a track the session does not have",
                                               "Your project is not changed. Convert without automation"));
        Element track = tracks[static_cast<std::size_t>(lane.track)];
        // Mute lanes drive the mixer's Speaker control.
        const std::string control = volume ? "Volume" : pan ? "Pan" : "Speaker";
        Element target = TRY(core::require_xml_path(track, "DeviceChain/Mixer/" + control + "/AutomationTarget"));
        const std::string id = TRY(core::require_attribute(target, "Id"));
        Element envelope = TRY(envelope_for(track, id));
        // Mute lanes use on/off events, volume and pan use number events.
        TRY(replace_automation_events(envelope, mute ? "BoolEvent" : "FloatEvent", events));
    }
    // One summary note covers all lanes that were raised.
    if (raised > 0)
        notes.push_back({core::Element::automation, core::Fate::approximated,
                         std::to_string(raised) +
                             " automation values were quieter than Live's fader can hold, so they were raised to its quietest."});
    return {};
}

}  // namespace porterly::live
