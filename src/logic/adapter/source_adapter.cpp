/*
 * Implements the Logic source adapter by forwarding session, timing and plug-in reads to the Logic
 * readers, while reading automation itself from the bundle's Alternatives/000/ProjectData
 * document. Each automation query parses the intake and that document again through
 * read_automation_source, then matches lanes to the tracks read_kept_project keeps, by track
 * identity. read_automation_with_option renumbers each lane it keeps to its track's position in
 * the kept list and rescales its point times to the session grid. automation_left_out counts the
 * lanes that filter drops, so they are reported rather than lost. No state is held between calls.
 */
#include "logic/adapter/source_adapter.h"

#include <algorithm>
#include <set>

#include "core/files/bounded_read.h"
#include "logic/adapter/session_reading.h"
#include "logic/automation/read_mode_lanes.h"
#include "logic/intake/logic_intake.h"
#include "logic/media/kept_project.h"
#include "logic/plugins/logic_plugins.h"

namespace porterly::logic {

namespace {
// Intake and automation read in one pass over the bundle; each lane's track field indexes
// intake.tracks.
struct AutomationSource {
    LogicIntake intake;
    LogicAutomationRead read;
};

// Reads the intake at any sample rate, then alternative 000's ProjectData with a bounded read, and
// parses its automation against that intake; the first failure is returned as its Problem.
core::Result<AutomationSource> read_automation_source(const std::filesystem::path& bundle) {
    LogicIntake intake = TRY(read_logic_intake_any_rate(bundle));
    const std::string document = TRY(core::read_bounded_file(bundle / "Alternatives/000/ProjectData",
                                                             "read Logic ProjectData",
                                                             "Keep the original and review the saved project again"));
    LogicAutomationRead read = TRY(read_logic_automation(as_bytes(document), intake));
    return AutomationSource{std::move(intake), std::move(read)};
}

// A point time read at 960 ticks a quarter, moved to the session's grid.
core::AutomationTime rescaled(core::AutomationTime time, std::uint32_t ticks_per_quarter) {
    using u128 = unsigned __int128;
    // Packs whole ticks and the 16-bit fraction into one fixed-point value with 16 fractional
    // bits; 128 bits keep the product with ticks_per_quarter from overflowing.
    const u128 units = (u128{time.ticks} << 16) | time.fraction;
    // Adding 480, half of 960, rounds to nearest with halves up. Example: 1 tick moved to 480 a
    // quarter gives 65536 × 480 = 31457280, plus 480, divided by 960 = 32768, that is 0 ticks and
    // fraction 32768, half a tick.
    const u128 moved = (units * ticks_per_quarter + 480) / 960;
    // The high bits give the whole ticks and the low 16 bits the fraction.
    return {static_cast<std::uint64_t>(moved >> 16), static_cast<std::uint16_t>(moved & 0xFFFF)};
}
}  // namespace

std::string_view LogicSourceAdapter::format_id() const { return core::logic_format_id; }

core::Result<core::SessionModel> LogicSourceAdapter::read_session(const std::filesystem::path& project) const {
    // The plain reads forward with default-constructed ReadOptions.
    return read_session_with_option(project, {});
}

core::Result<core::SessionModel> LogicSourceAdapter::read_session_with_option(const std::filesystem::path& project,
                                                                              const core::ReadOptions& options) const {
    return read_logic_session(project, options);
}

core::Result<core::TimingSet> LogicSourceAdapter::read_timing(const std::filesystem::path& project) const {
    return read_timing_with_option(project, {});
}

core::Result<core::TimingSet> LogicSourceAdapter::read_timing_with_option(const std::filesystem::path& project,
                                                                          const core::ReadOptions& options) const {
    return read_logic_timing(project, options);
}

core::CarriedFeatures LogicSourceAdapter::carried_features() const {
    using core::Element;
    return {Element::tracks,      Element::midi_notes, Element::audio_regions,
            Element::tempo_map,   Element::meter_map,  Element::track_states,
            Element::automation, Element::plugin_state, Element::stock_plugins};
}

core::Result<std::vector<core::AutomationLane>> LogicSourceAdapter::read_automation_with_option(
    const std::filesystem::path& project, const core::ReadOptions& options) const {
    AutomationSource source = TRY(read_automation_source(project));
    // With no lanes the kept project is never read, so a project without automation neither pays
    // for that read nor fails on it.
    if (source.read.lanes.empty()) return std::vector<core::AutomationLane>{};
    // A kept lane's new track number is its track's position in this list, so lane numbers follow
    // the order of carried->kept.
    std::shared_ptr<const KeptProject> carried = TRY(read_kept_project(project, options.unstretched_flex));
    std::vector<std::string> kept;
    for (const LogicTrack& track : carried->kept) kept.push_back(track.identity);

    std::vector<core::AutomationLane> lanes;
    for (core::AutomationLane& lane : source.read.lanes) {
        // Lanes of tracks the session leaves out are not carried; the report counts them under
        // automation_left_out.
        if (lane.track >= source.intake.tracks.size()) continue;
        // Matching is by identity and takes the first kept track with that identity.
        auto kept_at = std::find(kept.begin(), kept.end(), source.intake.tracks[lane.track].identity);
        if (kept_at == kept.end()) continue;
        lane.track = static_cast<std::uint64_t>(kept_at - kept.begin());
        // Points are read at 960 ticks a quarter, so only other grids need rescaling.
        if (source.intake.ticks_per_quarter != 960)
            for (core::AutomationPoint& point : lane.points)
                point.time = rescaled(point.time, source.intake.ticks_per_quarter);
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

std::vector<core::AutomationLeftOut> LogicSourceAdapter::automation_left_out(const std::filesystem::path& project,
                                                                             const core::ReadOptions& options) const {
    // Unlike read_automation_with_option, failures are absorbed: an unreadable source gives an
    // empty list, and an unreadable kept project leaves only the reader's own entries.
    auto source = read_automation_source(project);
    if (!source) return {};
    std::vector<core::AutomationLeftOut> left_out = source->read.left_out;
    // Lanes read but on tracks the session leaves out are counted too, never dropped unseen.
    if (source->read.lanes.empty()) return left_out;
    auto carried = read_kept_project(project, options.unstretched_flex);
    if (!carried) return left_out;
    std::set<std::string> kept;
    for (const LogicTrack& track : (*carried)->kept) kept.insert(track.identity);
    std::uint64_t dropped = 0;
    for (const core::AutomationLane& lane : source->read.lanes)
        if (lane.track >= source->intake.tracks.size() || !kept.contains(source->intake.tracks[lane.track].identity))
            ++dropped;
    if (dropped != 0) {
        left_out.push_back({"automation on a track that is not carried", dropped});
        // Sorting by description keeps the list in one order whichever entries it holds.
        std::sort(left_out.begin(), left_out.end(),
                  [](const auto& a, const auto& b) { return a.description < b.description; });
    }
    return left_out;
}

std::uint64_t LogicSourceAdapter::sloped_segment_count(const std::filesystem::path& project,
                                                       const core::ReadOptions&) const {
    auto source = read_automation_source(project);
    // Zero also when the source cannot be read, so a read failure is not told apart from a project
    // with no sloped segments.
    return source ? source->read.ramp_segments : 0;
}

core::Result<core::PluginSet> LogicSourceAdapter::read_plugins(const std::filesystem::path& project,
                                                              const core::ReadOptions& options) const {
    return read_logic_plugins(project, options);
}

}  // namespace porterly::logic
