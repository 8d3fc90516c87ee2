#pragma once
// The Pro Tools destination's write: "session.ptx" with the note tracks, one rendered audio file
// per track with audio in "Audio to import", "Read me first.txt", and the report notes.

#include <filesystem>
#include <span>

#include "core/automation/automation.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::pro_tools {

inline constexpr std::string_view audio_folder_name = "Audio to import";
inline constexpr std::string_view instructions_name = "Read me first.txt";
inline constexpr std::string_view notes_session_name = "session.ptx";

// `output` must not exist yet; on any refusal nothing is left there.
core::Result<core::WrittenProject> write_pro_tools_stems(const core::SessionModel& session,
                                                         std::span<const core::AudioClip> clips,
                                                         const core::TimingSet& timing,
                                                         std::span<const core::AutomationLane> lanes,
                                                         const std::filesystem::path& output);

}  // namespace porterly::pro_tools
