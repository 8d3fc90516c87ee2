/*
 * Turns the automation inventory into session lanes for volume and pan. read_logic_automation
 * checks the layout, reads the inventory and counts region-drawn moves in unbound event sequences.
 * It then sorts each folder's events: fader 7 goes to volume through decode_volume_events, fader
 * 10 to pan, and every other target is counted once. Volume lanes are emitted first, then pan
 * lanes, each passed through lane_points, which drops points before the project start and rebuilds
 * the value at zero. The finished lanes go through core::check_automation before the left-out
 * counts are attached.
 */
#include "logic/automation/read_mode_lanes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "logic/automation/automation_inventory.h"
#include "logic/levels/fader_levels.h"

namespace porterly::logic {

namespace {
constexpr std::string_view lane_fault =
    "A volume lane in this project is empty, out of order or holds a value that cannot be used";

// Narrower than the inventory's own check: 2512 and 2513 pass the inventory but are refused here.
bool automation_layout(std::uint64_t version) { return version == 2505 || version == 2509 || version == 2514; }

// Splits a non-negative position in 1/65,536 ticks into whole ticks and fraction; 131,080 becomes
// tick 2, fraction 8. lane_points passes only positions at or after zero.
core::AutomationPoint at_position(std::int64_t position, double value, bool ramp) {
    const auto units = static_cast<std::uint64_t>(position);
    return {{units / 65'536, static_cast<std::uint16_t>(units % 65'536)}, value, ramp};
}

// Pan points of one track, or nothing when any event cannot be read.
std::optional<std::vector<LanePoint>> pan_points(std::span<const LogicAutomationEvent> events) {
    std::vector<LanePoint> points;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const LogicAutomationEvent& event = events[i];
        const std::uint8_t flags = event.flags & 0x7F;
        // The value divided by 2^24 lies on a 0 to 127 scale mapped onto -1 to 1 around 64: 0
        // gives -1, 64 gives 0, 127 gives 1 and 95.5 gives 0.5. One is added so the value passes
        // lane_points' non-negative check; the caller subtracts it again.
        const double v = static_cast<double>(event.value) / 16'777'216.0;
        // A continuation, a value over 127, or flags other than 0, 1, 64 or 65 (bit 7 ignored)
        // discard the whole pan lane.
        if (!event.extra.empty() || v > 127.0 || (flags != 0 && flags != 1 && flags != 64 && flags != 65))
            return std::nullopt;
        const double pan = v <= 64.0 ? (v - 64.0) / 64.0 : (v - 64.0) / 63.0;
        // A point ramps if its own flags have bit 6 set or if the next event's flags do.
        const bool ramp = flags >= 64 || (i + 1 < events.size() && (events[i + 1].flags & 0x40) != 0);
        points.push_back({event.position, pan + 1.0, ramp});
    }
    return points;
}

// Holds at most one volume lane and one pan event list per track number; a second folder for the
// same track is counted as unreadable.
struct TrackAutomation {
    std::optional<VolumeLane> volume;
    std::optional<std::vector<LogicAutomationEvent>> pan;
};
}  // namespace

core::Problem refuse_read_logic_automation(std::string_view item, std::string_view message) {
    return core::refuse("read Logic automation", item, message,
                        "Your project is not changed. Convert without automation, or save a copy in Logic with the "
                        "automation you need written as Read volume moves");
}

core::Result<ConvertedLane> lane_points(std::string_view track, std::span<const LanePoint> points) {
    // Validation comes first: an empty lane, a non-finite or negative value, or positions that do
    // not strictly increase all refuse.
    if (points.empty()) return std::unexpected(refuse_read_logic_automation(track, lane_fault));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const bool usable = std::isfinite(points[i].value) && points[i].value >= 0.0;
        if (!usable || (i > 0 && points[i].position <= points[i - 1].position))
            return std::unexpected(refuse_read_logic_automation(track, lane_fault));
    }
    ConvertedLane lane;
    std::optional<LanePoint> remembered;
    bool started = false;
    for (const LanePoint& point : points) {
        // Points before zero are counted, and only the last of them is remembered.
        if (point.position < 0) {
            ++lane.points_before_start;
            remembered = point;
            continue;
        }
        // At the first point at or after zero, if an earlier point exists and this one is not
        // exactly at zero, a point at zero is inserted. It holds the remembered value, or is
        // interpolated along a ramp. For example, -100 at 0.2 ramping to 300 at 0.6 gives 0.2 +
        // 0.4 × 100/400 = 0.3 at zero.
        if (!started && remembered && point.position != 0) {
            double value = remembered->value;
            if (remembered->ramp) {
                const double share = static_cast<double>(0 - remembered->position) /
                                     static_cast<double>(point.position - remembered->position);
                value = remembered->value + (point.value - remembered->value) * share;
            }
            lane.points.push_back(at_position(0, value, remembered->ramp));
        }
        started = true;
        lane.points.push_back(at_position(point.position, point.value, point.ramp));
    }
    // When every point lies before zero, the last one's value is held flat from zero; `remembered`
    // is set because the list was not empty.
    if (!started) lane.points.push_back(at_position(0, remembered->value, false));
    // Only ramps between two different values count as ramp segments.
    for (std::size_t i = 0; i + 1 < lane.points.size(); ++i)
        if (lane.points[i].ramp && lane.points[i].value != lane.points[i + 1].value) ++lane.ramp_segments;
    return lane;
}

core::Result<LogicAutomationRead> read_logic_automation(Bytes project_data, const LogicIntake& intake) {
    // Files shorter than six bytes get version 0 and so refuse below.
    const std::uint64_t version = project_data.size() > 5 ? *read_le_uint(project_data, 4, 2) : 0;
    if (!automation_layout(version))
        return std::unexpected(core::with_detail(
            refuse_read_logic_automation("layout", "This project saves its automation in a form Porterly cannot read yet"),
            "project layout " + std::to_string(version)));
    AutomationInventory inventory = TRY(read_automation_inventory(project_data));
    // The intake's layout must also be admitted, and any orphan folder refuses the whole read.
    if (!automation_layout(intake.layout_version) || inventory.orphan_folders != 0)
        return std::unexpected(refuse_translate_logic_volume("profile", "Native version or orphan automation is not admitted"));

    std::map<std::string, std::uint64_t> left_out;
    std::set<std::uint64_t> folder_numbers;
    for (const AutomationFolder& folder : inventory.folders) folder_numbers.insert(folder.folder);
    std::vector<ProjectDataChunk> chunks = TRY(parse_project_data(project_data));
    // Event sequences that are not track folders are scanned for region-drawn moves. The type word
    // is masked to 14 bits, so 0x8050 also counts as 0x50. Each description counts once per
    // sequence, however many records match.
    for (const ProjectDataChunk& chunk : chunks) {
        if (!chunk.has_tag("EvSq") || folder_numbers.contains(chunk.number)) continue;
        std::set<std::string> found;
        for (std::size_t at = 0; at + 16 <= chunk.body.size(); at += 16) {
            Bytes record = chunk.body.subspan(at, 16);
            if ((record[7] & 0x80) != 0) continue;
            const std::uint16_t code = (record[0] | record[1] << 8) & 0x3FFF;
            if (code == 0x50) found.insert("mixer move drawn on a region");
            if (code >= 0x51 && code <= 0x5F) found.insert("plug-in setting drawn on a region");
        }
        for (const std::string& description : found) ++left_out[description];
    }

    std::map<std::uint64_t, const LogicTrack*> tracks_by_object;
    for (const LogicTrack& track : intake.tracks) tracks_by_object.emplace(track.object_id, &track);
    std::map<std::uint64_t, TrackAutomation> by_track;
    for (const AutomationFolder& folder : inventory.folders) {
        // Folders without events are skipped and not counted.
        if (folder.events.empty()) continue;
        auto found = tracks_by_object.find(folder.target);
        // A target that matches no intake track's object id is counted as a main output or bus
        // setting.
        if (found == tracks_by_object.end()) {
            ++left_out["main output or bus setting"];
            continue;
        }
        // The target's switch byte must be 1; unknown targets are counted the same as switched
        // off.
        if (!folder.target_known || folder.target_switch != 1) {
            ++left_out["setting that is switched off in Logic"];
            continue;
        }
        const LogicTrack& track = *found->second;
        std::vector<LogicAutomationEvent> volume, pan;
        std::set<std::string> targets;
        for (const LogicAutomationEvent& event : folder.events) {
            if (event.kind == AutomationKind::fader && event.number == 7) {
                volume.push_back(event);
            } else if (event.kind == AutomationKind::fader && event.number == 10) {
                pan.push_back(event);
            } else if (targets.insert(automation_parameter_text(event)).second) {
                ++left_out[event.kind == AutomationKind::plugin ? "plug-in setting" : "other mixer setting"];
            }
        }
        TrackAutomation& entry = by_track[track.number];
        if (!volume.empty()) {
            // A volume list that decode_volume_events rejects, or a second one for a track that
            // already has a lane, is counted rather than refused.
            auto lane = decode_volume_events(track, volume, true);
            if (!lane || entry.volume) {
                ++left_out["volume move that cannot be read"];
            } else {
                entry.volume = std::move(*lane);
            }
        }
        if (!pan.empty()) {
            if (entry.pan) {
                ++left_out["pan move that cannot be read"];
            } else {
                entry.pan = std::move(pan);
            }
        }
    }

    // Maps a track number to its position in intake.tracks, which is the index each lane carries.
    auto track_index = [&](std::uint64_t number) -> core::Result<std::uint64_t> {
        for (std::size_t i = 0; i < intake.tracks.size(); ++i)
            if (intake.tracks[i].number == number) return i;
        return std::unexpected(refuse_read_logic_automation(std::to_string(number),
                                                            "Automation belongs to a track that is not in the session"));
    };
    LogicAutomationRead read;
    for (const auto& [number, entry] : by_track) {
        if (!entry.volume) continue;
        const std::uint64_t index = TRY(track_index(number));
        std::vector<LanePoint> points;
        // Volume points carry the amplitude as value and the mark as ramp flag; a lane that fails
        // lane_points here refuses the whole read, unlike pan.
        for (const VolumePoint& point : entry.volume->points) points.push_back({point.position, point.amplitude, point.mark});
        ConvertedLane lane = TRY(lane_points(entry.volume->track, points));
        read.lanes.push_back({std::move(lane.points), core::VolumeTarget{}, index});
        read.points_before_start += lane.points_before_start;
        read.ramp_segments += lane.ramp_segments;
    }
    for (const auto& [number, entry] : by_track) {
        if (!entry.pan) continue;
        const std::uint64_t index = TRY(track_index(number));
        auto points = pan_points(*entry.pan);
        // Pan lanes that fail are counted as unreadable instead of refusing; when points is absent
        // the placeholder result is never looked at, because !points decides the test first.
        auto lane = points ? lane_points(intake.tracks[index].identity, *points) : core::Result<ConvertedLane>();
        if (!points || !lane) {
            ++left_out["pan move that cannot be read"];
            continue;
        }
        // Undoes the +1 shift from pan_points and clamps to -1 to 1, including any interpolated
        // point at zero.
        for (core::AutomationPoint& point : lane->points) point.value = std::clamp(point.value - 1.0, -1.0, 1.0);
        read.lanes.push_back({std::move(lane->points), core::PanTarget{}, index});
        read.points_before_start += lane->points_before_start;
        read.ramp_segments += lane->ramp_segments;
    }
    // Final check over all lanes against the track count; any fault message it returns refuses the
    // read.
    if (auto fault = core::check_automation(read.lanes, intake.tracks.size()))
        return std::unexpected(refuse_read_logic_automation("automation", *fault));
    // std::map iteration hands out left_out sorted by description.
    for (auto& [description, count] : left_out) read.left_out.push_back({description, count});
    return read;
}

}  // namespace porterly::logic
