#pragma once
// A Live set's arrangement as the session model: one track per MIDI or audio track with the
// notes of its arrangement clips, the audio clips with their checked files, and the set's
// tempo; what the model cannot hold is counted into report notes.

#include <filesystem>

#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::live {

inline constexpr double live_lowest_tempo = 20.0;
inline constexpr double live_highest_tempo = 400.0;

core::Result<core::SessionModel> read_live_set(const std::filesystem::path& path);

}  // namespace porterly::live
