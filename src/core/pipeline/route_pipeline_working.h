#pragma once
// The working copy a generic conversion hands to the destination writer: the session's tracks
// named as the destination needs, every time moved to its grid, the lanes and plug-in chains
// re-addressed, and what the destination cannot take set aside for the report.

#include <cstdint>
#include <span>
#include <vector>

#include "core/adapters/adapters.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"
#include "core/model/session_subsets.h"

namespace porterly::core {

struct GridRecord {
    bool changed = false;
    std::uint32_t grid = 0;  // the destination's, when changed
    RescaleTally tally;
    bool operator==(const GridRecord&) const = default;
};

struct WorkingCopy {
    SessionModel session;  // tracks, tempo, ticks per quarter and clips; the reader's notes stay apart
    TimingSet timing;      // the full working timing
    std::vector<std::uint64_t> order;  // the session's track positions in working order
    std::uint64_t named_tracks = 0;     // given a "Track" name
    std::uint64_t numbered_tracks = 0;  // given a number because they shared a name
    GridRecord grid;
};

// Tracks with an empty or blank name become "Track {position}"; answers how many.
std::uint64_t give_track_names(std::vector<SessionTrack>& tracks);
// Repeated names get " 2", " 3", ... (the first free one); answers how many were renamed.
std::uint64_t give_distinct_track_names(std::vector<SessionTrack>& tracks);

// Moves every tick value of the copy from its grid to `grid`, counting inexact values.
void rescale_working_copy(WorkingCopy& copy, std::uint32_t grid);

// Copy, names and grid as the destination asks.
// Takes the session's tracks, clips and timing (moved, not copied): the caller keeps its notes.
WorkingCopy make_working_copy(SessionModel& session, TimingSet timing, const DestinationAdapter& destination);

struct PreparedLanes {
    std::vector<AutomationLane> accepted;
    std::vector<AutomationLane> refused;
    std::uint64_t of_tracks_not_written = 0;
};

// Checks the lanes, re-addresses them through the working order, moves them to the working grid
// (checking them again there) and splits them by what the destination accepts; a destination
// that carries no automation accepts and refuses none.
Result<PreparedLanes> prepare_lanes(std::span<const AutomationLane> lanes, std::uint64_t session_tracks,
                                    const WorkingCopy& copy, std::uint32_t session_grid,
                                    const DestinationAdapter& destination, bool carries_automation);

struct PluginCounts {
    std::uint64_t by_other_makers = 0;
    std::uint64_t built_in = 0;
    std::uint64_t with_settings = 0;  // of by_other_makers
    std::uint64_t unreadable = 0;
    bool operator==(const PluginCounts&) const = default;
};

// Over the chains' entries, a chain repeated under the same key counted once.
PluginCounts count_plugins(const PluginSet& plugins);

struct PreparedPlugins {
    PluginSet for_writer;
    PluginCounts of_tracks_not_written;
};

Result<PreparedPlugins> prepare_plugins(const PluginSet& plugins, std::uint64_t session_tracks, const WorkingCopy& copy,
                                        bool carries_plugins);

}  // namespace porterly::core
