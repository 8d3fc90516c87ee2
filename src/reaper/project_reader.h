#pragma once
// A saved REAPER project read loosely into the session model: tracks with the notes of their MIDI
// items, the starting tempo, the note grid, the audio clips whose WAV files were found and
// checked, and plain notes for what could not be carried.

#include <filesystem>

#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::reaper {

// Options: leave_out_muted_regions leaves out the notes of muted MIDI items; unstretched_flex
// reads time-stretched audio items at their original speed instead of refusing them.
core::Result<core::SessionModel> read_reaper_project(const std::filesystem::path& project,
                                                     const core::ReadOptions& options = {});

}  // namespace porterly::reaper
