#pragma once
// Logic's project clock codes, the audio writer's profile check and the exact move of source
// note ticks onto Logic's 960 ticks per quarter note.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/errors/result.h"
#include "logic/writer/native_document.h"

namespace porterly::logic {

inline constexpr std::uint32_t logic_ticks_per_quarter = 960;

struct LogicClock {
    std::uint8_t code = 0;
    std::uint16_t value = 0;
    bool operator==(const LogicClock&) const = default;
};

// 44,100 and 48,000 Hz only; no rate is rounded to a neighbour.
core::Result<LogicClock> encode_logic_clock(std::uint32_t sample_rate);

core::Status check_logic_audio_profile(std::uint32_t sample_rate, std::uint16_t meter_numerator,
                                       std::uint16_t meter_denominator, std::uint64_t track_count, double tempo);

// Exact or refused: nothing is rounded.
core::Result<std::uint32_t> to_logic_ticks(std::uint32_t source_ticks_per_quarter, std::string_view item,
                                           std::uint64_t source_ticks);

// One 16-byte event record.
void append_event_record(ByteBuffer& events, const std::array<std::uint8_t, 16>& record);

}  // namespace porterly::logic
