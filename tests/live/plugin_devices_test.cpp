/*
 * Checks the Live writer that turns plug-in chains into PluginDevice elements. It covers which
 * entries count as VST3 effects, how each accepted entry becomes a device on its chain's track
 * with fresh ids, and which notes and errors come back. Every device test parses the same
 * three-track set, runs add_live_plugin_devices on its LiveSet element and reads the changed tree,
 * so the expected ids follow from the ids that set already holds.
 */
#include "live/writing/plugin_devices.h"

#include <gtest/gtest.h>

#include "live/container/live_document.h"
#include "live/container/tree_access.h"
#include "live/container/xml_writer.h"

namespace porterly::live {
namespace {

// Dashed class id: its 32 hex digits, read as four 32-bit words, are ABCDEF01, 23456789, ABCDEF01
// and 23456789, which the Uid checks below expect as signed decimals.
constexpr std::string_view class_id = "{ABCDEF01-2345-6789-ABCD-EF0123456789}";

// Builds a VST3 audio effect; tests then change one field, such as format, role or switch state,
// so the entry fails a single condition.
core::PluginEntry effect(std::string identifier, std::string name = "Comp") {
    core::PluginEntry entry;
    entry.identifier = std::move(identifier);
    entry.name = std::move(name);
    entry.format = core::PluginFormat::vst3;
    entry.role = core::PluginRole::audio_effect;
    return entry;
}

// Accepted ids hold exactly 32 hex digits, with or without dashes and in either case; a space, a
// missing or extra digit, a non-effect role or a non-VST3 format is refused.
TEST(LivePluginDevices, OnlyVst3EffectsWithAClassIdAreAccepted) {
    EXPECT_TRUE(is_live_vst3_effect(effect(std::string(class_id))));
    EXPECT_TRUE(is_live_vst3_effect(effect("abcdef0123456789abcdef0123456789")));
    EXPECT_FALSE(is_live_vst3_effect(effect("ABCDEF0123456789ABCDEF012345678")));    // 31 digits
    EXPECT_FALSE(is_live_vst3_effect(effect("ABCDEF0123456789ABCDEF01234567890")));  // 33 digits
    EXPECT_FALSE(is_live_vst3_effect(effect("ABCDEF01 23456789ABCDEF0123456789")));
    core::PluginEntry instrument = effect(std::string(class_id));
    instrument.role = core::PluginRole::instrument;
    EXPECT_FALSE(is_live_vst3_effect(instrument));
    core::PluginEntry unit = effect(std::string(class_id));
    unit.format = core::PluginFormat::audio_unit;
    EXPECT_FALSE(is_live_vst3_effect(unit));
}

// Track order gives chain indexes 0, 1 and 2 for the MIDI, audio and MIDI tracks; the Eq8's
// automation target 50 is the highest id present, well above NextPointeeId's 10.
constexpr std::string_view two_tracks = R"(<Ableton MajorVersion="5"><LiveSet><NextPointeeId Value="10" /><Tracks>
<MidiTrack Id="1"><DeviceChain><DeviceChain><Devices><Eq8 Id="0"><On><AutomationTarget Id="50" /></On></Eq8></Devices></DeviceChain></DeviceChain></MidiTrack>
<AudioTrack Id="2"><DeviceChain><DeviceChain><Devices /></DeviceChain></DeviceChain></AudioTrack>
<MidiTrack Id="3"><DeviceChain><DeviceChain><Devices /></DeviceChain></DeviceChain></MidiTrack>
</Tracks></LiveSet></Ableton>)";

struct Written {
    LiveDocument document;
    Element live_set;
    std::vector<core::Entry> notes;
};

// With a status pointer the caller inspects the outcome, which lets refusal tests run; without one
// the call must succeed.
Written with_devices(std::vector<core::PluginChain> chains, core::Status* status = nullptr) {
    LiveDocument document = *parse_live_xml(two_tracks);
    Element live_set = *find_live_element(document.root(), "LiveSet");
    std::vector<core::Entry> notes;
    core::Status result = add_live_plugin_devices(live_set, chains, notes);
    if (status) *status = result;
    else EXPECT_TRUE(result) << result.error().message;
    return {std::move(document), live_set, std::move(notes)};
}

TEST(LivePluginDevices, DevicesNameThePluginAndTakeFreshControlIds) {
    core::PluginEntry bypassed = effect("abcdef0123456789ABCDEF0123456789", "Delay");
    bypassed.switch_state = core::SwitchState::switched_off;
    core::PluginEntry skipped = effect("not an id");
    // One chain on track 0, the MIDI track; the "not an id" entry is dropped, so only two
    // PluginDevices follow the Eq8.
    Written set = with_devices({{.key = std::nullopt, .entries = {effect(std::string(class_id)), skipped, bypassed}, .track = 0}});

    auto devices = child_elements(*find_live_element(set.live_set, "Tracks/MidiTrack/DeviceChain/DeviceChain/Devices"));
    ASSERT_EQ(devices.size(), 3u);
    Element first = devices[1];
    EXPECT_EQ(std::string(first.name()), "PluginDevice");
    // Device ids continue after the Eq8's 0, while control ids continue after 50, the largest id
    // in the set, not after NextPointeeId: 51 and 52 go to the first device's On target and
    // Pointee, 53 to the second's.
    EXPECT_EQ(std::string(first.attribute("Id").value()), "1");
    EXPECT_EQ(std::string(devices[2].attribute("Id").value()), "2");
    EXPECT_EQ(std::string(find_live_element(first, "On/AutomationTarget")->attribute("Id").value()), "51");
    EXPECT_EQ(std::string(find_live_element(first, "Pointee")->attribute("Id").value()), "52");
    EXPECT_EQ(std::string(find_live_element(devices[2], "On/AutomationTarget")->attribute("Id").value()), "53");
    EXPECT_EQ(live_value_text(first, "On/Manual"), "true");
    // The switched-off Delay is written with its On switch false.
    EXPECT_EQ(live_value_text(devices[2], "On/Manual"), "false");
    EXPECT_EQ(live_value_text(first, "SourceContext/Value/BranchSourceContext/BranchDeviceId"),
              "device:vst3:audiofx:ABCDEF01-2345-6789-ABCD-EF0123456789");
    EXPECT_EQ(live_value_text(first, "SourceContext/Value/BranchSourceContext/BrowserContentPath"), "view:X-Plugins#Comp");
    EXPECT_EQ(live_value_text(first, "PluginDesc/Vst3PluginInfo/Name"), "Comp");
    for (std::string_view uid : {"PluginDesc/Vst3PluginInfo/Uid", "PluginDesc/Vst3PluginInfo/Preset/Vst3Preset/Uid"}) {
        Element fields = *find_live_element(first, uid);
        // 0xABCDEF01 read as a signed 32-bit value is -1412567295, and 0x23456789 is 591751049.
        EXPECT_EQ(live_value_text(fields, "Fields.0"), "-1412567295");
        EXPECT_EQ(live_value_text(fields, "Fields.1"), "591751049");
        EXPECT_EQ(live_value_text(fields, "Fields.2"), "-1412567295");
        EXPECT_EQ(live_value_text(fields, "Fields.3"), "591751049");
    }
    // Four new ids, 51 to 54, leave 55 as the next free id.
    EXPECT_EQ(live_value_text(set.live_set, "NextPointeeId"), "55");
    EXPECT_EQ(set.notes, (std::vector<core::Entry>{{core::Element::plugin_state, core::Fate::approximated,
                                                    "2 plugins sit on tracks with no audio, where Live may not run them."}}));
    // The device survives writing and reading back.
    auto text = serialize_live_xml(set.document.root());
    ASSERT_TRUE(text);
    auto again = parse_live_xml(*text);
    ASSERT_TRUE(again);
    EXPECT_EQ(*serialize_live_xml(again->root()), *text);
}

TEST(LivePluginDevices, OnlyTheFirstChainOfAKeyOnAMidiTrackCounts) {
    const core::PluginEntry id = effect(std::string(class_id));
    // The three key-7 entries on MIDI track 0 are counted; the second key-7 chain, on MIDI track
    // 2, adds none, and the chain on audio track 1 is not counted, giving 3.
    Written keyed = with_devices({{.key = 7, .entries = {id, id, id}, .track = 0},
                                  {.key = 7, .entries = {id}, .track = 2},
                                  {.key = std::nullopt, .entries = {id, id}, .track = 1}});
    EXPECT_EQ(keyed.notes.at(0).plain, "3 plugins sit on tracks with no audio, where Live may not run them.");

    Written one = with_devices({{.key = std::nullopt, .entries = {id}, .track = 2}});
    EXPECT_EQ(one.notes.at(0).plain, "1 plugin sits on a track with no audio, where Live may not run it.");
    Written audio_only = with_devices({{.key = std::nullopt, .entries = {id}, .track = 1}});
    EXPECT_TRUE(audio_only.notes.empty());
    // A single device takes ids 51 and 52, so 53 is next; a plug-in on an audio track draws no
    // note.
    EXPECT_EQ(live_value_text(audio_only.live_set, "NextPointeeId"), "53");
}

TEST(LivePluginDevices, AChainOfAMissingTrackIsRefused) {
    core::Status status;
    // Index 3 is past the three tracks, so the writer returns an error instead of adding a device.
    with_devices({{.key = std::nullopt, .entries = {effect(std::string(class_id))}, .track = 3}}, &status);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().operation, "write Live plug-ins");
    EXPECT_EQ(status.error().message, "A plug-in chain belongs to a track the set does not have");
}

}  // namespace
}  // namespace porterly::live
