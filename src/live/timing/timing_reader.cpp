/*
 * Reads a Live set's timing: tempo steps and time signatures from the main track's automation,
 * locators as markers, and mixer states of MIDI and audio tracks. automation_points finds a
 * control's breakpoints through envelopes whose target matches the control's AutomationTarget Id,
 * falling back to breakpoints stored in the control itself. The tempo and signature readers split
 * those points into the value in force at the start and later steps. timing_of_set runs the four
 * readers on one TimingSet, each filling only its own fields; read_live_timing opens the set
 * first.
 */
#include "live/timing/timing_reader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "live/container/set_file.h"
#include "live/container/tree_access.h"
#include "live/timing/live_time.h"

namespace porterly::live {

namespace {

constexpr double jump_gap = 0.01;  // beats: two breakpoints closer than this form a jump
// Values differing by less than this are treated as equal.
constexpr double same_value = 1e-9;

void add_event_points(Element events, std::vector<AutomationPoint>& points) {
    for (Element event : child_elements(events)) {
        std::optional<double> time = attribute_number(event, "Time");
        std::optional<double> value = attribute_number(event, "Value");
        // Events lacking a readable Time or Value are dropped.
        if (time && value) points.push_back({*time, *value});
    }
}

// The value in force at the arrangement's start: the last point at or before 0, else the
// control's static value.
std::optional<double> initial_value(const std::vector<AutomationPoint>& points, Element main_track,
                                    std::string_view control) {
    std::optional<double> initial;
    for (const AutomationPoint& point : points)
        if (point.beats <= 0) initial = point.value;
    if (!initial) initial = live_number_at(main_track, "DeviceChain/Mixer/" + std::string(control) + "/Manual");
    return initial;
}

std::vector<AutomationPoint> after_start(const std::vector<AutomationPoint>& points) {
    std::vector<AutomationPoint> later;
    for (const AutomationPoint& point : points)
        if (point.beats > 0) later.push_back(point);
    return later;
}

void read_tempo_map(Element main_track, core::TimingSet& timing) {
    std::vector<AutomationPoint> points = automation_points(main_track, "Tempo");
    std::optional<double> initial = initial_value(points, main_track, "Tempo");
    std::vector<AutomationPoint> later = after_start(points);
    // No tempo map is written when nothing changes after the start or no initial tempo is known.
    if (later.empty() || !initial) return;

    std::vector<core::TempoPoint> steps{{0, *initial}};
    std::uint64_t gradual = 0;
    for (std::size_t i = 0; i < later.size(); ++i) {
        const AutomationPoint& point = later[i];
        // A jump is two points under jump_gap apart with different values; with 120 at beat 8 and
        // 140 at beat 8.005, the first is skipped and 140 is stepped in at 8.005 beats, tick
        // 7,684,800.
        if (i + 1 < later.size() && later[i + 1].beats - point.beats < jump_gap &&
            std::fabs(later[i + 1].value - point.value) > same_value)
            continue;  // the first half of a jump: the next point carries the new value
        // A point repeating the current step's tempo adds no step.
        if (std::fabs(point.value - steps.back().bpm) < same_value) continue;
        // For the first later point the comparison is against the initial tempo at beat 0.
        AutomationPoint previous = i == 0 ? AutomationPoint{0, *initial} : later[i - 1];
        // A changed value reached over at least jump_gap is a ramp, which is only counted as
        // gradual while still written as a step.
        if (point.beats - previous.beats >= jump_gap && std::fabs(previous.value - point.value) > same_value)
            ++gradual;
        steps.push_back({beats_to_ticks(point.beats), point.value});
    }
    timing.gradual_tempo_changes = gradual;
    // Tempo points are set only when at least one change follows the start, though the gradual
    // count is always stored.
    if (steps.size() >= 2) timing.tempo_points = std::move(steps);
}

void read_time_signatures(Element main_track, core::TimingSet& timing) {
    std::vector<AutomationPoint> points = automation_points(main_track, "TimeSignature");
    std::optional<double> initial = initial_value(points, main_track, "TimeSignature");
    if (!initial) return;
    std::vector<AutomationPoint> later = after_start(points);
    // The fraction of the code is ignored and NaN reads as 0, matching decode_time_signature.
    double whole = std::isnan(*initial) ? 0.0 : std::trunc(*initial);
    if (whole == 201.0 && later.empty()) return;  // a plain 4/4 set
    // The first entry is always at tick 0 with the start signature, then one per later point in
    // time order.
    timing.time_signatures.push_back(decode_time_signature(0, *initial));
    for (const AutomationPoint& point : later)
        timing.time_signatures.push_back(decode_time_signature(beats_to_ticks(point.beats), point.value));
}

void read_markers(Element live_set, core::TimingSet& timing) {
    std::optional<Element> locators = find_live_element(live_set, "Locators/Locators");
    if (!locators) return;
    for (Element locator : children_named(*locators, "Locator")) {
        std::optional<double> time = live_number_at(locator, "Time");
        // Locators without a Time are skipped; a missing name becomes empty.
        if (!time) continue;
        std::string name(live_value_text(locator, "Name").value_or(""));
        timing.markers.push_back({std::move(name), beats_to_ticks(*time)});
    }
}

void read_mix_states(Element live_set, core::TimingSet& timing) {
    std::optional<Element> tracks = find_live_element(live_set, "Tracks");
    if (!tracks) return;
    std::vector<core::MixState> states;
    for (Element track : child_elements(*tracks)) {
        std::string_view kind = track.name();
        // Only MIDI and audio tracks are read, in document order, the same tracks and order
        // read_live_set turns into session tracks.
        if (kind != "MidiTrack" && kind != "AudioTrack") continue;
        core::MixState state;
        // Missing values fall back to unity volume and centre pan; pan is forced into [-1, 1].
        state.volume = live_number_at(track, "DeviceChain/Mixer/Volume/Manual").value_or(1.0);
        state.pan = std::clamp(live_number_at(track, "DeviceChain/Mixer/Pan/Manual").value_or(0.0), -1.0, 1.0);
        // Mute holds only when the Speaker text is exactly "false" and solo only when SoloSink is
        // exactly "true", so missing values read as unmuted and unsoloed.
        state.mute = live_value_text(track, "DeviceChain/Mixer/Speaker/Manual") == "false";
        state.solo = live_value_text(track, "DeviceChain/Mixer/SoloSink") == "true";
        states.push_back(state);
    }
    const core::MixState plain;
    // Mix states are kept only when at least one track differs from a default MixState.
    if (std::any_of(states.begin(), states.end(), [&](const core::MixState& s) { return !(s == plain); })) {
        timing.mix_states = std::move(states);
        // Volume and pan were read from the set, so the report may call them kept.
        timing.levels_read = true;
    }
}

}  // namespace

std::vector<AutomationPoint> automation_points(Element main_track, std::string_view control) {
    std::vector<AutomationPoint> points;
    const std::string mixer_path = "DeviceChain/Mixer/" + std::string(control);
    std::optional<Element> target = find_live_element(main_track, mixer_path + "/AutomationTarget");
    std::optional<std::string_view> id;
    // The view points into the document's attribute text, which outlives this call's use of it.
    if (target && target->attribute("Id")) id = std::string_view(target->attribute("Id").value());
    std::optional<Element> envelopes = find_live_element(main_track, "AutomationEnvelopes/Envelopes");
    if (id && envelopes) {
        for (Element envelope : children_named(*envelopes, "AutomationEnvelope")) {
            // Every envelope aimed at the control contributes, so points from several matching
            // envelopes are merged.
            if (live_value_text(envelope, "EnvelopeTarget/PointeeId") != *id) continue;
            if (std::optional<Element> events = find_live_element(envelope, "Automation/Events"))
                add_event_points(*events, points);
        }
    }
    // Live 9 keeps a control's breakpoints inside the control itself.
    if (points.empty()) {
        if (std::optional<Element> events = find_live_element(main_track, mixer_path + "/ArrangerAutomation/Events"))
            add_event_points(*events, points);
    }
    // strong_order gives a total order even for NaN or -0 times, and the stable sort keeps equal
    // times in document order, which jump detection in read_tempo_map needs.
    std::stable_sort(points.begin(), points.end(), [](const AutomationPoint& a, const AutomationPoint& b) {
        return std::strong_order(a.beats, b.beats) < 0;
    });
    return points;
}

core::MeterPoint decode_time_signature(std::uint64_t tick, double code) {
    // NaN reads as 0 and the value is clamped to the uint32 range before the cast.
    double limited = std::isnan(code) ? 0.0 : std::clamp(code, 0.0, 4'294'967'295.0);
    auto whole = static_cast<std::uint32_t>(std::trunc(limited));
    // The power is capped at 5, so the denominator is at most 32; code 302 gives 302 / 99 = 3
    // (eighths) and 302 % 99 + 1 = 6, that is 6/8.
    std::uint32_t power = std::min<std::uint32_t>(whole / 99, 5);
    return core::MeterPoint{tick, whole % 99 + 1, std::uint32_t{1} << power};
}

core::TimingSet timing_of_set(Element live_set, Element main_track) {
    core::TimingSet timing;
    read_tempo_map(main_track, timing);
    read_time_signatures(main_track, timing);
    read_markers(live_set, timing);
    read_mix_states(live_set, timing);
    return timing;
}

core::Result<core::TimingSet> read_live_timing(const std::filesystem::path& path) {
    OpenedSet set = TRY(open_live_set(path));
    return timing_of_set(set.live_set, set.main_track);
}

}  // namespace porterly::live
