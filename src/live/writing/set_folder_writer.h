#pragma once
// A new Live set in its output folder: tracks that hold audio and notes split in two, each audio
// file copied under "Samples/Imported/", the set built and written as "session.als", and the
// folder checked as it lies on disk before it is handed over.

#include <filesystem>
#include <span>
#include <string>

#include "core/adapters/adapters.h"
#include "core/automation/automation.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::live {

inline constexpr std::string_view live_set_file_name = "session.als";

// "Samples/Imported/" + the four-digit number + "-" + the file's name with every character but
// ASCII letters, digits, "-" and "." made "_", of which the last 80 characters are kept.
std::string placed_sample_path(const std::filesystem::path& source, std::size_t number);

core::Result<core::WrittenProject> write_live_set(const core::SessionModel& session, std::span<const core::AudioClip> clips,
                                                  const core::TimingSet& timing,
                                                  std::span<const core::AutomationLane> lanes,
                                                  std::span<const core::PluginChain> chains,
                                                  const std::filesystem::path& output);

}  // namespace porterly::live
