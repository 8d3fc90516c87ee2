/*
 * Scans a REAPER project text once and tallies what the session model can't carry: the master's
 * volume, pan and mute, regions, marker and tempo-point times, folder, send, off-master and
 * polarity-flipped tracks, and a forced sample rate. A depth counter follows the chunk nesting, so
 * only the project's own lines and the direct lines of TRACK and TEMPOENVEX chunks are read.
 */
#include "reaper/project_survey.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "reaper/project_text.h"
#include "reaper/tempo_map.h"

namespace porterly::reaper {

namespace {

// A missing token, one that does not parse, and one that parses to infinity or NaN all give the
// fallback.
double finite_number(const std::vector<std::string_view>& tokens, std::size_t index, double fallback) {
    NumberValue number = token_number(tokens, index);
    return number.present && std::isfinite(number.value) ? number.value : fallback;
}

}  // namespace

ProjectSurvey survey_reaper_project(std::string_view text) {
    ProjectSurvey survey;
    std::set<std::string, std::less<>> open_regions;
    // Depth 1 holds the project's own lines, depth 2 a track's own lines.
    std::size_t depth = 0;
    bool in_track = false;
    bool in_tempo = false;
    TokenizedLines lines(text);
    std::string_view line;
    std::vector<std::string_view> tokens;
    while (lines.next(line, tokens)) {
        if (tokens.empty()) continue;
        std::string_view key = tokens.front();
        if (key.starts_with('<')) {
            // Only openers directly inside the project set the flags; lines of chunks nested
            // deeper are skipped, since depth then passes 2.
            if (depth == 1) {
                in_track = key == "<TRACK";
                in_tempo = key == "<TEMPOENVEX";
            }
            ++depth;
            continue;
        }
        if (key == ">") {
            // A stray closer never takes depth below zero, and returning to the project level ends
            // any track or tempo chunk.
            if (depth > 0) --depth;
            if (depth <= 1) in_track = in_tempo = false;
            continue;
        }
        if (depth == 1) {
            if (key == "MASTER_VOLUME") {
                survey.master_volume = finite_number(tokens, 1, 1.0);
                survey.master_pan = finite_number(tokens, 2, 0.0);
            } else if (key == "MASTERMUTESOLO") {
                auto flags = tokens.size() > 1 ? parse_u32(tokens[1]) : std::nullopt;
                // Bit 0 of the flags is mute; a missing or unparsable value reads as not muted.
                survey.master_muted = flags && (*flags & 1u) != 0;
            } else if (key == "MARKER" && tokens.size() > 2) {
                // A region's start and end share an index: the first line opens it, the second closes it.
                auto seconds = parse_real(tokens[2]);
                if (!seconds) continue;
                if (marker_line_is_region(trim_white_space(line))) {
                    // Example: region lines "MARKER 3 4.0" then "MARKER 3 8.0" count one region
                    // and add only 4.0. A line whose time fails to parse has already been dropped
                    // whole by this point.
                    if (auto open = open_regions.find(tokens[1]); open != open_regions.end()) {
                        open_regions.erase(open);
                        continue;
                    }
                    open_regions.emplace(tokens[1]);
                    ++survey.regions;
                }
                survey.marker_seconds.push_back(*seconds);
            } else if (key == "SAMPLERATE" && tokens.size() > 2 && tokens[2] != "0") {
                survey.forced_sample_rate = parse_u32(tokens[1]);
            }
        } else if (depth == 2 && in_tempo) {
            if (key == "PT" && tokens.size() > 1) {
                if (auto seconds = parse_real(tokens[1])) survey.tempo_seconds.push_back(*seconds);
            }
        } else if (depth == 2 && in_track) {
            if (key == "ISBUS" && tokens.size() > 1 && tokens[1] == "1") ++survey.folders;
            else if (key == "AUXRECV") ++survey.sends;
            else if (key == "MAINSEND" && tokens.size() > 1 && tokens[1] == "0") ++survey.off_master;
            else if (key == "IPHASE" && tokens.size() > 1 && tokens[1] != "0") ++survey.flipped_tracks;
        }
    }
    return survey;
}

}  // namespace porterly::reaper
