#pragma once
// The "create native Pro Tools project" operation: a new session holding MIDI tracks with their
// notes and the session tempo, made by editing the two embedded template sessions.

#include <cstdint>

#include "core/errors/result.h"
#include "core/model/session_model.h"
#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools {

inline constexpr std::size_t max_written_tracks = 255;

// The stored bytes of the new session (XOR layer applied), already re-opened as a check. Reads
// the tracks' names and notes, the tempo and the grid; nothing else of the session.
core::Result<Bytes> write_pro_tools_session(const core::SessionModel& session);

// `ticks` of the input grid on the template grid; exact or refused with the track's name.
core::Result<std::uint64_t> to_native_ticks(std::uint64_t ticks, std::uint32_t template_grid,
                                            std::uint32_t input_grid, std::string_view track_name);

}  // namespace porterly::pro_tools
