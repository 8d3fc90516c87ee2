#pragma once
// Checks the round-trip routes apply to what a Logic project gives them: a volume lane before it
// is carried, the source range of a MIDI region before it is written back, and the bounded read
// of a round-trip input.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"

namespace porterly::core {

struct VolumePoint {
    std::int64_t position = 0;  // 1/65,536 tick units from the project start
    double amplitude = 0.0;
    double second_value = 0.0;  // always 0.0 for a Logic volume point
    bool mark = false;
    bool operator==(const VolumePoint&) const = default;
};

// One track's Read-mode volume automation.
struct VolumeLane {
    std::string track;  // the track's identity
    std::vector<VolumePoint> points;
    bool operator==(const VolumeLane&) const = default;
};

inline constexpr std::size_t max_volume_events = 1'000'000;

// The first fault of a lane as a message text, or nothing.
std::optional<std::string> check_volume_events(const VolumeLane& lane);

// What a MIDI region's source range check needs of the region.
struct MidiSourceRange {
    std::string_view name;
    std::span<const std::int64_t> event_positions;  // of its notes and controllers
    std::uint64_t length = 0;
    std::uint64_t loop_length = 0;
    bool looped = false;
};

struct CheckedMidiRange {
    std::uint64_t pre_roll = 0;
    std::uint64_t length = 0;
    std::uint64_t loop_length = 0;
    bool looped = false;
    bool operator==(const CheckedMidiRange&) const = default;
};

// The pre-roll a region's earliest event needs, refused where it cannot be written back exactly.
Result<CheckedMidiRange> check_midi_source_range(const MidiSourceRange& region);

// A round-trip input read whole within the project-file cap.
Result<std::string> read_round_trip_input(const std::filesystem::path& path);

}  // namespace porterly::core
