#pragma once
// What a REAPER project holds beyond the session model's reach: the master track's own mix, regions,
// folders, sends and a forced sample rate. The project reader turns these counts into report notes,
// so nothing the conversion leaves behind goes unsaid.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace porterly::reaper {

struct ProjectSurvey {
    double master_volume = 1.0;  // linear
    double master_pan = 0.0;
    bool master_muted = false;
    std::uint64_t regions = 0;  // each saved as a start and an end marker line of one index
    std::uint64_t folders = 0;  // tracks that start a folder
    std::uint64_t sends = 0;    // receives between tracks (AUXRECV)
    std::uint64_t off_master = 0;  // tracks that do not play through the master (MAINSEND 0)
    std::uint64_t flipped_tracks = 0;  // tracks with their polarity inverted (IPHASE)
    std::vector<double> marker_seconds;
    std::vector<double> tempo_seconds;  // points of the tempo envelope: tempo and time signature changes  // where the tempo map reads a marker: each marker, each region's start
    std::optional<std::uint32_t> forced_sample_rate;  // SAMPLERATE with its "use this rate" switch on
};

ProjectSurvey survey_reaper_project(std::string_view text);

}  // namespace porterly::reaper
