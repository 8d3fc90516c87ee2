#pragma once
// One MIDI region per track of a new project, copied out of the region template.

#include <cstdint>

#include "core/errors/result.h"
#include "core/model/session_model.h"
#include "logic/writer/native_document.h"

namespace porterly::logic {

// Writes the track's notes as one region at the song start: a region sequence (MSeq, Trak,
// EvSq) appended to the document and a placement in the track's arrangement. `track_number` is
// the track's native number, `position` its place in the session counted from 1, `row` the
// position of its arrange row.
core::Status write_midi_region(NativeDocument& document, const core::SessionTrack& track,
                               std::uint32_t ticks_per_quarter, std::uint32_t track_number, std::uint8_t position,
                               std::size_t row);

}  // namespace porterly::logic
