/*
 * Turns accepted VST3 audio-effect entries of plug-in chains into PluginDevice elements appended
 * to the device lists of a set's tracks. An entry is accepted only when its identifier reduces to
 * 32 hex digits, and those digits feed both the dashed BranchDeviceId and the four Uid fields.
 * Each device takes two fresh identifiers above the largest one already in the whole document, and
 * NextPointeeId is then raised so it is not below the next free value. Devices that land on MIDI
 * tracks are counted into one approximation note.
 */
#include "live/writing/plugin_devices.h"

#include <charconv>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "core/bytes/hex.h"
#include "core/text/xml_document.h"
#include "live/container/live_template.h"
#include "live/container/tree_access.h"
#include "live/timing/live_time.h"

namespace porterly::live {

namespace {

// Keeps hex digits in their original case and skips only '-', '{' and '}'; any other character, or
// a total other than 32 digits, gives nullopt. Example: "{01234567-89AB-CDEF-0123-456789ABCDEF}"
// gives "0123456789ABCDEF0123456789ABCDEF".
std::optional<std::string> class_id_digits(std::string_view identifier) {
    std::string digits;
    for (char c : identifier) {
        if (c == '-' || c == '{' || c == '}') continue;
        if (!core::is_hex_digit(static_cast<std::uint8_t>(c))) return std::nullopt;
        digits += c;
    }
    if (digits.size() != 32) return std::nullopt;
    return digits;
}

Element append_value(Element parent, std::string_view name, std::string_view value) {
    Element child = append_element(parent, name);
    set_attribute(child, "Value", value);
    return child;
}

Element append_with_id(Element parent, std::string_view name, std::string_view id) {
    Element child = append_element(parent, name);
    set_attribute(child, "Id", id);
    return child;
}

// Expects the 32 digits from class_id_digits. Each group of eight is parsed as a hex uint32 and
// written as a signed 32-bit number, so "00000010" becomes 16 and "FFFFFFFF" becomes -1. The
// from_chars result is not checked because the digits are already known to be hex.
void append_uid(Element parent, std::string_view digits) {
    Element uid = append_element(parent, "Uid");
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint32_t part = 0;
        std::from_chars(digits.data() + 8 * i, digits.data() + 8 * i + 8, part, 16);
        append_value(uid, "Fields." + std::to_string(i), int_text(static_cast<std::int32_t>(part)));
    }
}

// Uses two identifiers: `control` for the On switch's AutomationTarget and `control + 1` for
// Pointee, which is why the caller steps by two. The switch is on unless the entry is switched
// off. The same Uid is written in both the preset and the plug-in info.
void build_device(Element device, const core::PluginEntry& entry, std::string_view digits, std::uint64_t control) {
    append_value(device, "LomId", "0");
    append_value(device, "IsExpanded", "false");
    Element on = append_element(device, "On");
    append_value(on, "LomId", "0");
    append_value(on, "Manual", entry.switch_state == core::SwitchState::switched_off ? "false" : "true");
    append_value(append_with_id(on, "AutomationTarget", std::to_string(control)), "LockEnvelope", "0");
    Element thresholds = append_element(on, "MidiCCOnOffThresholds");
    append_value(thresholds, "Min", "64");
    append_value(thresholds, "Max", "127");
    append_with_id(device, "Pointee", std::to_string(control + 1));

    Element branch = append_with_id(append_element(append_element(device, "SourceContext"), "Value"),
                                    "BranchSourceContext", "0");
    append_value(branch, "BrowserContentPath", "view:X-Plugins#" + entry.name);
    std::string device_id = "device:vst3:audiofx:";
    // Regroups the digits as 8-4-4-4-12 with dashes, e.g. "0123456789ABCDEF0123456789ABCDEF"
    // becomes "01234567-89AB-CDEF-0123-456789ABCDEF".
    device_id.append(digits.substr(0, 8)).append("-").append(digits.substr(8, 4)).append("-");
    device_id.append(digits.substr(12, 4)).append("-").append(digits.substr(16, 4)).append("-");
    device_id.append(digits.substr(20, 12));
    append_value(branch, "BranchDeviceId", device_id);

    Element info = append_with_id(append_element(device, "PluginDesc"), "Vst3PluginInfo", "0");
    Element preset = append_with_id(append_element(info, "Preset"), "Vst3Preset", "0");
    append_uid(preset, digits);
    append_value(preset, "DeviceType", "2");
    append_element(preset, "ProcessorState");
    append_value(info, "Name", entry.name);
    append_uid(info, digits);
    append_value(info, "DeviceType", "2");
}

}  // namespace

bool is_live_vst3_effect(const core::PluginEntry& entry) {
    return entry.format == core::PluginFormat::vst3 && entry.role == core::PluginRole::audio_effect &&
           class_id_digits(entry.identifier).has_value();
}

core::Status add_live_plugin_devices(Element live_set, std::span<const core::PluginChain> chains,
                                     std::vector<core::Entry>& notes) {
    // Climbs to the topmost element so that largest_id sees identifiers anywhere in the document,
    // not only those under LiveSet.
    Element whole_set = live_set;
    while (whole_set.parent().type() == pugi::node_element) whole_set = whole_set.parent();
    std::uint64_t largest = core::largest_id(whole_set);
    // Two identifiers a device: far below this bound for any set Live writes.
    if (largest >= std::numeric_limits<std::uint64_t>::max() / 2)
        return std::unexpected(refuse_plain_midi("native identifiers", "Identifier range exhausted"));
    std::uint64_t control = largest + 1;
    std::vector<Element> tracks;
    if (std::optional<Element> list = find_live_element(live_set, "Tracks")) tracks = child_elements(*list);

    std::set<std::uint64_t> counted_keys;
    std::uint64_t on_tracks_without_audio = 0;
    for (const core::PluginChain& chain : chains) {
        if (chain.track >= tracks.size())
            return std::unexpected(core::refuse("write Live plug-ins", "plug-ins",
                                                "A plug-in chain belongs to a track the set does not have",
                                                "Your project is not changed. Convert without plug-ins"));
        Element track = tracks[static_cast<std::size_t>(chain.track)];
        std::uint64_t weight = 0;
        if (std::string_view(track.name()) == "MidiTrack")
            weight = !chain.key || counted_keys.insert(*chain.key).second ? 1 : 0;
        Element devices = TRY(set_xml_value_at_path(track, "DeviceChain/DeviceChain/Devices"));
        // New devices are numbered after the ones the track already has: two existing devices make
        // the first new one Id 2.
        std::uint64_t index = child_elements(devices).size();
        for (const core::PluginEntry& entry : chain.entries) {
            std::optional<std::string> digits = class_id_digits(entry.identifier);
            // Entries that are not VST3 audio effects with a valid identifier are skipped silently
            // and take neither an index nor identifiers.
            if (!digits || !is_live_vst3_effect(entry)) continue;
            Element device = append_with_id(devices, "PluginDevice", std::to_string(index));
            build_device(device, entry, *digits, control);
            ++index;
            control += 2;
            on_tracks_without_audio += weight;
        }
    }
    // Singular and plural wording are chosen separately; zero counted devices adds no note.
    if (on_tracks_without_audio == 1)
        notes.push_back({core::Element::plugin_state, core::Fate::approximated,
                         "1 plugin sits on a track with no audio, where Live may not run it."});
    if (on_tracks_without_audio > 1)
        notes.push_back({core::Element::plugin_state, core::Fate::approximated,
                         std::to_string(on_tracks_without_audio) +
                             " plugins sit on tracks with no audio, where Live may not run them."});

    std::optional<std::string_view> next = live_value_text(live_set, "NextPointeeId");
    std::uint64_t next_value = 0;
    // NextPointeeId counts as readable only when it is nonempty and parses completely as an
    // unsigned decimal. If it is unreadable or below `control` (the first identifier no device
    // took), it is set to `control`. With no devices added, control is still largest + 1.
    bool readable = next && !next->empty() &&
                    std::from_chars(next->data(), next->data() + next->size(), next_value).ptr == next->data() + next->size();
    if (!readable || next_value < control) TRY(write_live_value(live_set, "NextPointeeId", control));
    return {};
}

}  // namespace porterly::live
