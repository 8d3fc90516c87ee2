/*
 * Validates Logic round-trip data before it is carried: volume points must have valid gains and
 * strictly increasing times, a MIDI region's earliest event fixes a pre-roll that must fit beside
 * its length, and inputs are read whole under a size bound.
 */
#include "core/handoff_checks/round_trip_checks.h"

#include <algorithm>
#include <cmath>

#include "core/files/bounded_read.h"

namespace porterly::core {

namespace {
Problem refuse_region(std::string_view name, std::string_view message) {
    return refuse("inspect native Logic session", name, message,
                  "Keep the original. Save a complete supported Logic project copy; report this specific intake "
                  "limitation before converting. No MIDI or sound equivalence is implied by an inventory");
}

// NaN, infinities and negative values are refused; zero gain is allowed.
bool usable_gain(double value) { return std::isfinite(value) && value >= 0.0; }
}  // namespace

std::optional<std::string> check_volume_events(const VolumeLane& lane) {
    // Refused when the track identity is empty, there are no points, or there are more than
    // max_volume_events points.
    if (lane.track.empty() || lane.points.empty() || lane.points.size() > max_volume_events)
        return "Volume target/events absent or event budget exceeded";
    for (std::size_t i = 0; i < lane.points.size(); ++i) {
        const VolumePoint& point = lane.points[i];
        if (point.position < 0 || !usable_gain(point.amplitude) || !usable_gain(point.second_value))
            return "Volume time/gain must be finite and nonnegative";
        // Equal times are refused as well as decreasing ones, so each time occurs once in a lane.
        if (i > 0 && point.position <= lane.points[i - 1].position)
            return "Volume events must have distinct increasing times";
    }
    return std::nullopt;
}

Result<CheckedMidiRange> check_midi_source_range(const MidiSourceRange& region) {
    if (region.length == 0 || region.loop_length == 0)
        return std::unexpected(refuse_region(region.name, "The MIDI source or playback range is empty"));
    // With no events the earliest position stays 0, so no pre-roll is needed.
    std::int64_t earliest = 0;
    if (!region.event_positions.empty())
        earliest = *std::min_element(region.event_positions.begin(), region.event_positions.end());
    CheckedMidiRange checked{0, region.length, region.loop_length, region.looped};
    // Events at or after the start need no pre-roll. For an earliest event at -3 the pre-roll
    // below becomes -(-3+1)+1 = 3; this form never negates the minimum value itself.
    if (earliest >= 0) return checked;
    // A looped region with events before its start is refused rather than given a pre-roll.
    if (region.looped)
        return std::unexpected(
            refuse_region(region.name, "Looped MIDI with source pre-roll needs an explicit loop-start mapping"));
    // The magnitude of the most negative 64-bit value still fits in 64 unsigned bits.
    checked.pre_roll = static_cast<std::uint64_t>(-(earliest + 1)) + 1;
    // Pre-roll plus length must fit in 64 unsigned bits: with a pre-roll of 3, any length above
    // UINT64_MAX - 3 is refused.
    if (region.length > UINT64_MAX - checked.pre_roll)
        return std::unexpected(refuse_region(region.name, "MIDI source and pre-roll exceed the reversible range"));
    return checked;
}

Result<std::string> read_round_trip_input(const std::filesystem::path& path) {
    return read_bounded_file(path, "read Logic round-trip input",
                             "Restore the complete readable saved project/handoff and selected REAPER project; keep "
                             "originals and retry to a fresh output");
}

}  // namespace porterly::core
