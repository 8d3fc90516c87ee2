#pragma once
// A new Logic Pro project from the session model: instrument tracks with their names and notes
// and the project tempo, written as the bundle "session.logicx" inside the output folder.

#include <cstdint>
#include <filesystem>

#include "core/adapters/adapters.h"
#include "core/errors/result.h"
#include "core/files/output_files.h"
#include "core/model/session_model.h"

namespace porterly::logic {

inline constexpr std::uint64_t logic_writer_track_limit = 255;

// The tempo as Logic stores it (beats per minute × 10,000), or the refusal.
core::Result<std::uint32_t> logic_tempo_word(double tempo);

// The bundle's three files, keyed by their paths inside the output folder.
core::Result<core::OutputFiles> build_logic_project_files(const core::SessionModel& session);

// Writes the bundle; the output folder must not exist yet. Returns the bundle's path.
core::Result<core::WrittenProject> create_logic_project(const core::SessionModel& session,
                                                        const std::filesystem::path& output);

}  // namespace porterly::logic
