#pragma once
// Writing the event lines of a "<SOURCE MIDI" chunk into a project text being built: one line per
// message with its delta in ticks from the previous one, and the program's timing filler (a text
// event the MIDI source reader recognises) for gaps longer than one line can carry.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors/result.h"

namespace porterly::reaper {

// The largest delta one line carries (2^31 - 1).
inline constexpr std::uint64_t largest_line_delta = 2'147'483'647;
// Every REAPER project text the program builds stays within this many bytes (2^26 - 1).
inline constexpr std::size_t project_text_limit = 67'108'863;

// Refused once `text` has grown past the shared limit; `what` names what filled it ("notes",
// "markers"), so the user is told what to cut.
core::Status check_project_text_size(const std::string& text, std::string_view what);

// Appends the line (or filler lines, then the line) of one message at the absolute `tick` and
// moves `last_tick` to it. Refused when `tick` lies before `last_tick`, when the text (after
// `text_before` bytes of the same project written before it) has grown past the shared limit, or
// when the stop flag is raised; lines appended before a refusal stay in the text, so callers drop
// the whole text on failure.
core::Status write_reaper_midi_events(std::string& text, std::uint64_t& last_tick, std::uint64_t tick,
                                      std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                      std::size_t text_before = 0);

}  // namespace porterly::reaper
