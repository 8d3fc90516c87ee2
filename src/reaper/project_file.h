#pragma once
// A saved REAPER project read whole for one of the source operations: size-capped, checked to be
// UTF-8 text, with the refusal texts every REAPER source read shares.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/errors/result.h"
#include "core/files/bounded_read.h"
#include "core/model/session_model.h"

namespace porterly::reaper {

inline constexpr std::string_view read_project_operation = "read REAPER project";
inline constexpr std::string_view read_project_advice = "Choose a saved REAPER project and retry";
inline constexpr std::string_view convert_project_operation = "convert REAPER project";
inline constexpr std::string_view convert_project_advice =
    "Your project is unchanged. Open it in REAPER, correct what this names and save it, then convert again";
inline constexpr std::string_view write_project_advice =
    "Your project is not changed. Correct what this names in your original project, then convert again";
inline constexpr std::string_view mixed_rates_advice =
    "Your project is not changed. Bring the audio files to one sample rate, then convert again";

// Operation "convert REAPER project" with the reader's shared advice.
core::Problem refuse_reaper_project(std::string_view item, std::string_view message);
// The same operation for what the writer cannot write, with the advice given.
core::Problem refuse_reaper_write(std::string_view item, std::string_view message,
                                  std::string_view advice = write_project_advice);

// The whole project file (at most 64 MiB), refused when it is not UTF-8 text; read once for all
// the source operations of a conversion while the file stays as it was.
core::Result<core::SharedText> read_reaper_project_text(const std::filesystem::path& project);

// The tempo a project starts with: the last TEMPO line before the first track whose value reads
// as a number. Clips and envelopes both convert their times with it.
struct ProjectTempo {
    double bpm = 120.0;
    bool found = false;  // false: no TEMPO line, or the last one before the first track is unreadable
};
ProjectTempo read_project_tempo(std::string_view text);

// The timing of a project file: its tempo map, time signatures, markers and track mix states.
core::Result<core::TimingSet> read_reaper_timing(const std::filesystem::path& project);

}  // namespace porterly::reaper
