/*
 * Turns Logic's stored fader values into linear amplitudes. It serves two callers.
 * read_logic_static_levels re-parses the saved project, confirms it is the revision that was
 * reviewed, and reads each track's current channel fader. translate_logic_volume gathers
 * automation folders from the automation inventory, refuses any automation it cannot map, and
 * turns each track's Read-mode Volume7 events into one volume lane through decode_volume_events.
 * Both paths decode through decode_logic_fader. Every refusal carries advice text that sends the
 * user back to Logic or to a source-rendered export.
 */
#include "logic/levels/fader_levels.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/bytes/sha256.h"
#include "logic/audio/native_audio.h"

namespace porterly::logic {

namespace {
constexpr std::string_view volume_advice =
    "Keep originals. This preview accepts existing enabled Read-mode volume lanes and sampled volume curves. Keep "
    "unsupported parameters in Logic or attach a source-track audio export. Edited sampled curves return as explicit "
    "points; host playback differences remain disclosed";
constexpr std::string_view static_advice =
    "Keep the original. Save a separate copy in the supported Logic version and review again. This channel layout "
    "needs qualification; use source-rendered playback if its live level cannot be translated safely";

core::Problem refuse_static(std::string_view item, std::string_view message) {
    return core::refuse("read Logic static track level", item, message, static_advice);
}

// Formats a value as lowercase hex with a 0x prefix for refusal messages. 24 bytes hold the
// longest 64-bit result, 18 characters plus the terminator.
std::string hex_text(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Renders bytes as decimal, for example {1, 200} becomes "[1, 200]". It is used in refusal detail.
std::string byte_list(const std::vector<std::uint8_t>& bytes) {
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) text += (i ? ", " : "") + std::to_string(bytes[i]);
    return text + "]";
}
}  // namespace

core::Problem refuse_translate_logic_volume(std::string_view item, std::string_view message) {
    return core::refuse("translate Logic track volume", item, message, volume_advice);
}

core::Problem refuse_translate_logic_volume(std::uint64_t item, std::string_view message) {
    return core::refuse("translate Logic track volume", item, message, volume_advice);
}

std::uint16_t region_automation_code(Bytes record) {
    // The low 6 bits of byte 1 form the high part of the code. Bytes 0x50 0x00 give 80, and bytes
    // 0x5F 0xC0 give 95 because the top two bits are masked off.
    return static_cast<std::uint16_t>(record[0] + (record[1] & 0x3F) * 256);
}

bool is_region_automation_record(Bytes record) {
    const std::uint16_t code = region_automation_code(record);
    // Records with the top bit of byte 7 set are never counted, whatever their code.
    return (record[7] & 0x80) == 0 && code >= 80 && code <= 95;
}

core::Result<double> decode_logic_fader(std::uint32_t word) {
    // Words above 0x7F000000 are refused before decoding, so the largest amplitude returned is
    // (127/90)^2, about 1.99.
    if (word > max_fader_word)
        return std::unexpected(core::refuse("decode Logic fader", std::uint64_t{word},
                                            "Native fader word exceeds the admitted 8.24 range",
                                            "Keep the original. Save a separate copy in the supported Logic version "
                                            "and review again; this channel layout needs qualification before "
                                            "translation"));
    // 1,509,949,440 is the unity word 0x5A000000. The ratio is therefore v/90 for the 8.24 value
    // v, and squaring it gives amplitude. The unity word gives 1.0, and 0x2D000000 (v = 45) gives
    // 0.25.
    const double ratio = static_cast<double>(word) / 1'509'949'440.0;
    return ratio * ratio;
}

core::Result<std::vector<StaticLevel>> read_logic_static_levels(Bytes project_data, const LogicIntake& intake) {
    // Static levels are read for layout versions 2505 and 2514. Volume translation below admits
    // 2514 only.
    if (intake.layout_version != 2514 && intake.layout_version != 2505)
        return std::unexpected(refuse_static(std::to_string(intake.layout_version),
                                             "Porterly cannot read this version of the Logic fader layout yet. Your "
                                             "project is untouched"));
    // The bytes must hash to the revision recorded at intake, so the channels are read from the
    // same saved document that was reviewed.
    if (core::sha256_hex(as_text(project_data)) != intake.revision)
        return std::unexpected(
            refuse_static("source revision", "Project changed during static-level intake; review the saved project again"));
    std::vector<ProjectDataChunk> chunks = TRY(parse_project_data(project_data));
    std::vector<StaticLevel> levels;
    for (const LogicTrack& track : intake.tracks) {
        auto channel = find_track_channel(chunks, track);
        if (!channel) return std::unexpected(refuse_static(track.name, "The reviewed channel no longer exists in this saved revision"));
        Bytes body = (*channel)->body;
        // The fader is the 4-byte little-endian word at channel offset 116, so the body needs at
        // least 120 bytes.
        auto word = core::load_le<std::uint32_t>(body, 116);
        // Byte 85 mirrors the word's integer part. For the unity word 0x5A000000, the top byte is
        // 90 and byte 85 must also be 90. A mismatch is taken as a changed channel format.
        if (!word || body.size() < 120 || (*word >> 24) != body[85])
            return std::unexpected(refuse_static(
                track.name, "Native fader mirror disagrees with its fixed-point word; channel format may have changed"));
        auto amplitude = decode_logic_fader(*word);
        // The decode refusal's message is kept, but it is re-raised under the static-level
        // operation and advice.
        if (!amplitude) return std::unexpected(refuse_static(track.name, amplitude.error().message));
        levels.push_back({track.identity, *amplitude});
    }
    return levels;
}

core::Result<VolumeLane> decode_volume_events(const LogicTrack& track, std::span<const LogicAutomationEvent> events,
                                              bool admit_flag_64) {
    auto refused = [&](const std::string& message) { return refuse_translate_logic_volume(track.name, message); };
    // marked is decided over the whole list before the loop. It is what lets points with flags 0
    // pass the check below.
    const bool marked = std::any_of(events.begin(), events.end(),
                                    [](const LogicAutomationEvent& event) { return (event.flags & 0x40) != 0; });
    VolumeLane lane{track.identity, {}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        const LogicAutomationEvent& event = events[i];
        const std::string number = std::to_string(event.number);
        // Only plain fader automation continues. Relative, plugin and other events refuse the
        // whole lane, so one stray event makes the track untranslatable.
        switch (event.kind) {
        case AutomationKind::relative_fader:
            return std::unexpected(refused("Relative automation for fader " + number + " requires a separate trim mapping"));
        case AutomationKind::plugin:
            return std::unexpected(refused("Plugin automation at insert" + number + ", parameter" +
                                           std::to_string(event.detail & 0xFF) + " requires a compatible plugin mapping"));
        case AutomationKind::other:
            return std::unexpected(refused("Native automation event type" + hex_text(event.detail) + " is not decoded"));
        case AutomationKind::fader: break;
        }
        // Of the fader parameters, only number 7 is translated.
        if (event.number != 7)
            return std::unexpected(
                refused("Automation controls fader parameter " + number + "; this profile translates Volume7 only"));
        if (!event.extra.empty())
            return std::unexpected(core::with_detail(
                refused("A volume point holds extra data Porterly cannot read yet. It stays in your original"),
                "extra native records " + byte_list(event.extra)));
        // Bit 0x80 is ignored. After masking, flags 1 and 65 always pass, 64 passes only when the
        // caller admits it, and 0 passes only when some event in the list carries 0x40.
        const std::uint8_t flags = event.flags & 0x7F;
        const bool admitted = flags == 1 || flags == 65 || (flags == 64 && admit_flag_64) || (flags == 0 && marked);
        if (!admitted)
            return std::unexpected(core::with_detail(
                refused("A volume point in this project cannot be read yet. It stays in your original"),
                " unrecognized volume point flags " + hex_text(event.flags)));
        auto amplitude = decode_logic_fader(event.value);
        if (!amplitude) return std::unexpected(refused(amplitude.error().message));
        // A point is marked if it or the point after it has bit 0x40. In a list with flags 1, 65,
        // 1, the first two points are marked and the third is not.
        const bool mark = (event.flags & 0x40) != 0 || (i + 1 < events.size() && (events[i + 1].flags & 0x40) != 0);
        lane.points.push_back({event.position, *amplitude, 0.0, mark});
    }
    return lane;
}

core::Result<VolumeLanes> translate_logic_volume(Bytes project_data, const LogicIntake& intake) {
    AutomationInventory inventory = TRY(read_automation_inventory(project_data));
    // Translation is admitted only for layout 2514 and only when the inventory reports no orphan
    // folders.
    if (intake.layout_version != 2514 || inventory.orphan_folders != 0)
        return std::unexpected(refuse_translate_logic_volume("profile", "Native version or orphan automation is not admitted"));
    std::vector<ProjectDataChunk> chunks = TRY(parse_project_data(project_data));
    std::set<std::uint64_t> folders;
    for (const AutomationFolder& folder : inventory.folders) folders.insert(folder.folder);
    for (const ProjectDataChunk& chunk : chunks) {
        // Event sequences that belong to inventory folders are track automation and are handled
        // below. Any other sequence is scanned in whole 16-byte records, and a single
        // region-automation record among them refuses the translation.
        if (!chunk.has_tag("EvSq") || folders.contains(chunk.number)) continue;
        for (std::size_t at = 0; at + 16 <= chunk.body.size(); at += 16)
            if (is_region_automation_record(chunk.body.subspan(at, 16)))
                return std::unexpected(refuse_translate_logic_volume(
                    chunk.number, "Region/unbound automation requires its own mapping; no parameter data was discarded"));
    }
    std::map<std::uint64_t, const LogicTrack*> tracks_by_object;
    // With emplace, a repeated object id keeps the first track that has it.
    for (const LogicTrack& track : intake.tracks) tracks_by_object.emplace(track.object_id, &track);
    VolumeLanes lanes;
    for (const AutomationFolder& folder : inventory.folders) {
        // Folders without events add no lane and are not checked for a target.
        if (folder.events.empty()) continue;
        auto found = tracks_by_object.find(folder.target);
        if (found == tracks_by_object.end())
            return std::unexpected(refuse_translate_logic_volume(
                folder.target, "Automation targets an output/auxiliary or unknown arrange track"));
        const LogicTrack& track = *found->second;
        // The folder's target must be known with switch value 1. Switch 129 gets its own message.
        // Any other state is shown as Some(n) or None.
        if (!folder.target_known || folder.target_switch != 1) {
            if (folder.target_known && folder.target_switch == 129)
                return std::unexpected(
                    refuse_translate_logic_volume(track.name, "Track automation is disabled while its mode is Read"));
            const std::string state =
                folder.target_known ? "Some(" + std::to_string(folder.target_switch) + ")" : std::string("None");
            return std::unexpected(refuse_translate_logic_volume(
                track.name, "Native automation mode/state " + state + " is not qualified; enable Read mode in Logic"));
        }
        // flags exactly 64 are not admitted on this path.
        VolumeLane lane = TRY(decode_volume_events(track, folder.events, false));
        if (auto fault = core::check_volume_events(lane)) return std::unexpected(refuse_translate_logic_volume(track.name, *fault));
        // Lanes are keyed by track number. A second folder for the same track is refused, not
        // merged.
        if (!lanes.emplace(track.number, std::move(lane)).second)
            return std::unexpected(refuse_translate_logic_volume(track.number, "Duplicate native volume target"));
    }
    return lanes;
}

core::Result<VolumeLanes> require_read_volume_lane(Bytes project_data, const LogicIntake& intake) {
    VolumeLanes lanes = TRY(translate_logic_volume(project_data, intake));
    // Differs from translate_logic_volume only in treating an empty result as a refusal.
    if (lanes.empty())
        return std::unexpected(refuse_translate_logic_volume("volume", "No supported existing Read-mode volume lane found"));
    return lanes;
}

}  // namespace porterly::logic
