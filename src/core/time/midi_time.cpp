/*
 * Moves MIDI source times by signed offsets in 128-bit arithmetic and refuses results outside
 * 0..2^64-1. next_reversible_midi_time consumes one event per call from the front of the caller's
 * span.
 */
#include "core/time/midi_time.h"

namespace porterly::core {

TimeResult<std::uint64_t> offset_midi_time(std::uint64_t time, std::int64_t offset) {
    __int128 sum = static_cast<__int128>(time) + offset;
    // Example: time 5 with offset -6 gives -1 and is refused, and UINT64_MAX with offset 1 is
    // refused as well.
    if (sum < 0 || sum > static_cast<__int128>(UINT64_MAX)) return std::unexpected(std::string(midi_time_range_text));
    return static_cast<std::uint64_t>(sum);
}

std::optional<TimedMidiEvent> next_reversible_midi_time(std::span<const OffsetMidiEvent>& events, std::uint64_t base,
                                                        std::string_view item, ProblemSlot& slot) {
    if (events.empty()) return std::nullopt;
    const OffsetMidiEvent& event = take_front(events);
    auto time = offset_midi_time(base, event.offset);
    if (!time) return end_with<TimedMidiEvent>(slot, refuse_native_logic_round_trip(item, time.error()));
    return TimedMidiEvent{*time, event.value, event.byte};
}

}  // namespace porterly::core
