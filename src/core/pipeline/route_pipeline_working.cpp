/*
 * Prepares the session for a destination writer. It moves the tracks, clips and timing into a
 * working copy, names blank tracks and numbers repeated names when the destination asks, and moves
 * every tick value to the destination's grid. prepare_lanes and prepare_plugins then read
 * copy.order and copy.grid, so they run after make_working_copy. They re-address lanes and chains
 * to working track positions and set aside those of tracks not written. Lanes are rechecked on the
 * new grid, and lane or plug-in content that the checks reject refuses the whole session.
 */
#include "core/pipeline/route_pipeline_working.h"

#include <glib.h>

#include <limits>
#include <map>
#include <set>
#include <string>

#include "core/automation/automation.h"
#include "core/pipeline/route_pipeline_checks.h"

namespace porterly::core {

namespace {

// The saturating ceiling for tick values that would overflow.
constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

// Invalid UTF-8 is never blank, so it keeps its name. An empty name is blank, because the loop
// never runs.
bool is_blank(const std::string& name) {
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
    for (const char* at = name.c_str(); *at != '\0'; at = g_utf8_next_char(at))
        if (!g_unichar_isspace(g_utf8_get_char(at))) return false;
    return true;
}

std::uint64_t end_of(std::uint64_t start, std::uint64_t length) {
    std::uint64_t end = 0;
    // An end past the 64-bit range saturates instead of wrapping.
    return __builtin_add_overflow(start, length, &end) ? max_u64 : end;
}

// The time is held as fixed point with 16 fraction bits, and adding half the divisor rounds to
// nearest. For example, 1 tick moved from a grid of 960 to 480 gives (65536*480 + 480)/960 =
// 32768, which is tick 0 with fraction 32768, half a tick. Callers pass a nonzero session_grid.
AutomationTime rescale_point_time(AutomationTime time, std::uint32_t grid, std::uint32_t session_grid) {
    using u128 = unsigned __int128;
    u128 fixed = (u128{time.ticks} << 16) | time.fraction;
    u128 moved = (fixed * grid + session_grid / 2) / session_grid;
    u128 ticks = moved >> 16;
    if (ticks > max_u64) return {max_u64, 0xFFFF};
    return {static_cast<std::uint64_t>(ticks), static_cast<std::uint16_t>(moved & 0xFFFF)};
}

std::optional<std::string> collapsed_lane(std::span<const AutomationLane> lanes) {
    for (const AutomationLane& lane : lanes)
        for (std::size_t i = 1; i < lane.points.size(); ++i)
            if (lane.points[i].time <= lane.points[i - 1].time)
                return "Two points of a " + std::string(automation_target_name(lane.target)) +
                       " lane fall on the same place on this program's grid, so the session cannot be converted safely";
    return std::nullopt;
}

}  // namespace

std::uint64_t give_track_names(std::vector<SessionTrack>& tracks) {
    std::uint64_t named = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!is_blank(tracks[i].name)) continue;
        // The number is the track's 1-based position, so a blank third track becomes "Track 3".
        tracks[i].name = "Track " + std::to_string(i + 1);
        ++named;
    }
    return named;
}

std::uint64_t give_distinct_track_names(std::vector<SessionTrack>& tracks) {
    std::set<std::string> taken;
    // Every original name is reserved, so no generated name can copy one.
    for (const SessionTrack& track : tracks) taken.insert(track.name);
    std::map<std::string, std::uint64_t> seen;
    std::uint64_t renamed = 0;
    for (SessionTrack& track : tracks) {
        std::uint64_t k = ++seen[track.name];
        if (k == 1) continue;
        std::string candidate = track.name + " " + std::to_string(k);
        while (taken.contains(candidate)) candidate = track.name + " " + std::to_string(++k);
        taken.insert(candidate);
        track.name = std::move(candidate);
        ++renamed;
    }
    return renamed;
}

void rescale_working_copy(WorkingCopy& copy, std::uint32_t grid) {
    const std::uint32_t source = copy.session.ticks_per_quarter;
    // An unknown or equal grid leaves the copy untouched, and grid.changed stays false.
    if (source == 0 || grid == source) return;
    RescaleTally& tally = copy.grid.tally;
    auto move = [&](std::uint64_t value, std::uint64_t RescaleTally::*counter) {
        return rescale_ticks(value, grid, source, tally, counter);
    };
    for (SessionTrack& track : copy.session.tracks) {
        for (NoteItem& note : track.notes) {
            std::uint64_t start = move(note.start, &RescaleTally::notes);
            std::uint64_t end = move(end_of(note.start, note.length), &RescaleTally::notes);
            note.start = start;
            // Both the start and the end are rescaled. A note that collapses to nothing keeps a
            // length of 1 tick so it is not lost, while a clip below may end up with length 0.
            note.length = std::max<std::uint64_t>(end > start ? end - start : 0, 1);
        }
    }
    for (AudioClip& clip : copy.session.audio_clips) {
        std::uint64_t position = move(clip.position, &RescaleTally::clip_edges);
        std::uint64_t end = move(end_of(clip.position, clip.length), &RescaleTally::clip_edges);
        clip.position = position;
        clip.length = end > position ? end - position : 0;
        clip.fade_in = move(clip.fade_in, &RescaleTally::fades);
        clip.fade_out = move(clip.fade_out, &RescaleTally::fades);
    }
    for (TempoPoint& point : copy.timing.tempo_points) point.position = move(point.position, &RescaleTally::tempo_changes);
    for (MeterPoint& meter : copy.timing.time_signatures)
        meter.position = move(meter.position, &RescaleTally::time_signature_changes);
    for (Marker& marker : copy.timing.markers) marker.position = move(marker.position, &RescaleTally::markers);
    copy.session.ticks_per_quarter = grid;
    copy.grid.changed = true;
    copy.grid.grid = grid;
}

WorkingCopy make_working_copy(SessionModel& session, TimingSet timing, const DestinationAdapter& destination) {
    WorkingCopy copy;
    copy.session.tracks = std::move(session.tracks);
    copy.session.tempo = session.tempo;
    copy.session.ticks_per_quarter = session.ticks_per_quarter;
    copy.session.audio_clips = std::move(session.audio_clips);
    copy.timing = std::move(timing);
    // The order starts as the identity, with working position i holding source track i.
    for (std::uint64_t i = 0; i < copy.session.tracks.size(); ++i) copy.order.push_back(i);

    if (destination.needs_track_names()) copy.named_tracks = give_track_names(copy.session.tracks);
    // Blank names are filled first, so the distinct pass also sees the generated "Track" names.
    if (destination.needs_distinct_track_names()) copy.numbered_tracks = give_distinct_track_names(copy.session.tracks);
    if (auto grid = destination.ticks_per_quarter(); grid && *grid != session.ticks_per_quarter)
        rescale_working_copy(copy, *grid);
    return copy;
}

Result<PreparedLanes> prepare_lanes(std::span<const AutomationLane> lanes, std::uint64_t session_tracks,
                                    const WorkingCopy& copy, std::uint32_t session_grid,
                                    const DestinationAdapter& destination, bool carries_automation) {
    if (auto fault = check_automation(lanes, session_tracks))
        return std::unexpected(refuse_session_content("automation", *fault));

    PreparedLanes prepared;
    std::vector<AutomationLane> kept;
    for (const AutomationLane& lane : lanes) {
        // A lane whose track is not in the working order is only counted.
        auto position = kept_position(copy.order, lane.track);
        if (!position) {
            ++prepared.of_tracks_not_written;
            continue;
        }
        AutomationLane moved = lane;
        moved.track = *position;
        if (copy.grid.changed && session_grid != 0)
            for (AutomationPoint& point : moved.points)
                point.time = rescale_point_time(point.time, copy.grid.grid, session_grid);
        kept.push_back(std::move(moved));
    }
    // On a coarser grid two points can land on one place; what held before must hold again.
    if (copy.grid.changed) {
        if (auto fault = collapsed_lane(kept)) return std::unexpected(refuse_session_content("automation", *fault));
        if (auto fault = check_automation(kept, copy.session.tracks.size()))
            return std::unexpected(refuse_session_content("automation", *fault));
    }
    // Without automation the lanes are checked and counted, but none is handed on.
    if (!carries_automation) return prepared;
    for (AutomationLane& lane : kept)
        (destination.accepts_lane_target(lane.target) ? prepared.accepted : prepared.refused).push_back(std::move(lane));
    return prepared;
}

Result<PreparedPlugins> prepare_plugins(const PluginSet& plugins, std::uint64_t session_tracks, const WorkingCopy& copy,
                                        bool carries_plugins) {
    // Any chain naming a track beyond the session refuses the whole session before anything is
    // kept.
    for (const PluginChain& chain : plugins.chains)
        if (chain.track >= session_tracks)
            return std::unexpected(refuse_session_content(
                "plug-ins", "A plugin chain names a track the session does not have. Your project is not changed"));

    std::vector<PluginChain> kept;
    std::set<std::uint64_t> kept_keys;
    std::span<const PluginChain> remaining = plugins.chains;
    while (auto chain = next_kept_chain(remaining, copy.order)) {
        if (chain->key) kept_keys.insert(*chain->key);
        kept.push_back(std::move(*chain));
    }
    PluginSet left_out;
    // The span is rewound, so the second walk covers all chains again, given the keys of the
    // chains that were kept.
    remaining = plugins.chains;
    while (auto chain = next_chain_not_excluded(remaining, copy.order, kept_keys)) left_out.chains.push_back(std::move(*chain));

    PreparedPlugins prepared;
    prepared.of_tracks_not_written = count_plugins(left_out);
    // The counts of chains left out are kept even when no plug-ins are carried, and the writer
    // gets chains only when they are.
    if (carries_plugins) {
        prepared.for_writer.chains = std::move(kept);
        prepared.for_writer.unreadable = plugins.unreadable;
        prepared.for_writer.elsewhere_by_other_makers = plugins.elsewhere_by_other_makers;
        prepared.for_writer.elsewhere_built_in = plugins.elsewhere_built_in;
        prepared.for_writer.elsewhere_unclassified = plugins.elsewhere_unclassified;
    }
    return prepared;
}

}  // namespace porterly::core
