#pragma once
// A set written with only MIDI tracks, notes and one tempo is read back before it is handed
// over, by strict rules that accept nothing a plain-note conversion could not carry back, and
// compared with the session it was written from.

#include <cstdint>
#include <string_view>

#include "core/errors/result.h"
#include "core/model/session_model.h"
#include "live/container/live_document.h"

namespace porterly::live {

inline constexpr std::uint32_t live_grid_ticks = 960'000;

// The Value at `path` must be exactly `expected`; otherwise the feature is named.
core::Status expect_plain_midi_value(Element element, std::string_view path, std::string_view expected,
                                     std::string_view item);
// The element at `path` must have no child element.
core::Status expect_empty_live_part(Element element, std::string_view path, std::string_view item);
// A beat text as whole ticks of 960,000 a beat (within 0.001 tick).
core::Result<std::uint64_t> beats_to_grid_ticks(std::string_view text, std::string_view item);
core::Result<std::uint8_t> parse_midi_byte(std::string_view text, std::string_view item);

core::Status read_back_plain_midi_set(std::string_view gzip_bytes, const core::SessionModel& session);

}  // namespace porterly::live
