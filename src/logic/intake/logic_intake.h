#pragma once
// The intake of a saved Logic Pro bundle: its revision, tempo map, tracks with their channel
// states, MIDI regions with notes and controllers, and song settings, read without guessing.

#include <filesystem>

#include "core/errors/result.h"
#include "logic/intake/intake_model.h"

namespace porterly::logic {

// With `structural_review` on: any admitted sample rate, the legacy layouts and wide positions.
// Off: 48 kHz, layouts 2512 to 2514 and narrow positions only.
core::Result<LogicIntake> read_logic_intake(const std::filesystem::path& bundle, bool structural_review);

inline core::Result<LogicIntake> read_logic_intake_any_rate(const std::filesystem::path& bundle) {
    return read_logic_intake(bundle, true);
}

// The layout versions the intake admits.
bool is_current_layout(std::uint64_t version);
bool is_legacy_layout(std::uint64_t version);

}  // namespace porterly::logic
