#pragma once
// MIDI times of the round trips: a source time moved by a signed offset, refused outside 0..2^64-1.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/time/exact_time.h"
#include "core/errors/refusals.h"
#include "core/errors/sequence_step.h"

namespace porterly::core {

inline constexpr std::string_view midi_time_range_text = "MIDI source time exceeds its reversible range";

TimeResult<std::uint64_t> offset_midi_time(std::uint64_t time, std::int64_t offset);

struct OffsetMidiEvent {
    std::int64_t offset = 0;
    std::uint16_t value = 0;
    std::uint8_t byte = 0;
};

struct TimedMidiEvent {
    std::uint64_t time = 0;
    std::uint16_t value = 0;
    std::uint8_t byte = 0;
    bool operator==(const TimedMidiEvent&) const = default;
};

std::optional<TimedMidiEvent> next_reversible_midi_time(std::span<const OffsetMidiEvent>& events, std::uint64_t base,
                                                        std::string_view item, ProblemSlot& slot);

// Any returned-note record with a signed `offset`; yields (time, the note) with the note unchanged.
template <class Note>
std::optional<std::pair<std::uint64_t, Note>> next_native_note_time(std::span<const Note>& notes, std::uint64_t base,
                                                                    ProblemSlot& slot) {
    if (notes.empty()) return std::nullopt;
    const Note& note = take_front(notes);
    auto time = offset_midi_time(base, note.offset);
    if (!time) {
        slot = refuse_native_logic_midi("note", time.error());
        return std::nullopt;
    }
    return std::pair<std::uint64_t, Note>{*time, note};
}

}  // namespace porterly::core
