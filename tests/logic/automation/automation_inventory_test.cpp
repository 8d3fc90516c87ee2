/*
 * Tests the automation reader: how an event list is framed, and how each record is decoded into a
 * kind, number and value. It also tests how the inventory binds automation folders to their
 * targets. `read_event_list` needs one end marker as the last record, and continuation records
 * attach to the event before them. `decode_automation_event` then reads one event with its
 * continuations. `read_automation_inventory` reads a whole project and refuses layout versions and
 * roots it cannot read.
 */
#include "logic/automation/automation_inventory.h"

#include <gtest/gtest.h>

#include "logic/automation_builder.h"

namespace porterly::logic {
namespace {

using namespace testing;

// Joins the records in order, with no gaps.
ByteBuffer body_of(std::initializer_list<ByteBuffer> records) { return concat(records); }

// Folds success and failure into one string, as in the other reader tests.
std::string list_refusal(const ByteBuffer& body) {
    auto events = read_event_list(body);
    return events ? std::string("accepted") : events.error().message;
}

TEST(AutomationInventoryTest, EventListsEndWithTheirMarker) {
    // 40 zero bytes are no recognisable record, so the whole list counts as damaged.
    EXPECT_EQ(list_refusal(ByteBuffer(40)), "The automation in this project is damaged or incomplete");
    EXPECT_EQ(list_refusal(body_of({automation_event(0x50, 0, 1, 7, 1)})), "Automation end marker missing");
    EXPECT_EQ(list_refusal(body_of({automation_end(), automation_event(0x50, 0, 1, 7, 1)})),
              "Data follows automation end marker");
    EXPECT_EQ(list_refusal(body_of({automation_continuation(0x88), automation_end()})),
              "Continuation without an automation event");
    ByteBuffer early_end = automation_end();
    // Zeroing byte 4 of the end record changes its time, which must have a fixed value.
    early_end[4] = 0;
    EXPECT_EQ(list_refusal(early_end), "Unexpected automation end time");
    // Both continuations follow one event, so they appear in order as that event's extra bytes,
    // not as events.
    const ByteBuffer body = body_of({automation_event(0x50, 0, 1, 7, 1), automation_continuation(0x8C),
                                     automation_continuation(0x8D), automation_end()});
    auto events = read_event_list(body);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 1U);
    EXPECT_EQ(decode_automation_event(events->front()).extra, (std::vector<std::uint8_t>{0x8C, 0x8D}));
}

TEST(AutomationInventoryTest, DecodesEventKinds) {
    // Decodes a single record with an empty continuation list.
    auto decode = [](ByteBuffer record) { return decode_automation_event({record, {}}); };
    LogicAutomationEvent volume = decode(automation_event(0x50, 0, 0x5A00'0000, 7, 0x41));
    EXPECT_EQ(volume.kind, AutomationKind::fader);
    EXPECT_EQ(volume.number, 7);
    EXPECT_EQ(volume.position, 0);
    EXPECT_EQ(volume.value, 0x5A00'0000U);
    EXPECT_EQ(volume.flags, 0x41);
    // Positions are signed: one quarter of 960 ticks before zero survives decoding.
    EXPECT_EQ(decode(automation_event(0x50, -65'536 * 960, 0, 7, 0)).position, -65'536 * 960);
    EXPECT_EQ(decode(automation_event(0x8050, 0, 0, 10, 0)).kind, AutomationKind::relative_fader);
    LogicAutomationEvent plugin = decode(automation_event(0x4053, 5, 0, 9, 0));
    EXPECT_EQ(plugin.kind, AutomationKind::plugin);
    EXPECT_EQ(plugin.number, 3);
    EXPECT_EQ(plugin.detail, 0x109);
    EXPECT_EQ(automation_parameter_text(plugin), R"({"kind":"plugin","insert":3,"parameter":9,"flagged":true})");
    // An unknown kind keeps its raw kind code in `detail`.
    LogicAutomationEvent other = decode(automation_event(0x2053, 0, 0, 9, 0));
    EXPECT_EQ(other.kind, AutomationKind::other);
    EXPECT_EQ(other.detail, 0x2053);
}

TEST(AutomationInventoryTest, BindsFoldersToTheirTargets) {
    LogicProjectBuilder none(2514);
    none.add_track({.name = "Keys"});
    // A project without automation yields no folders and a note on what the inventory leaves
    // unchecked.
    auto empty = read_automation_inventory(none.project_data());
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(empty->folders.empty());
    EXPECT_EQ(empty->note, "No named track-automation folders found; region/plugin automation is not qualified by this "
                           "inventory");

    LogicProjectBuilder project(2514);
    project.add_track({.name = "Keys"});
    // Folder 1000 binds to "Keys", while folder 777 has no known target and is counted as an
    // orphan.
    add_automation(project, {{1000, {automation_event(0x50, 0, 0x5A00'0000, 7, 1)}}, {777, {}}}, 1);
    auto inventory = read_automation_inventory(project.project_data());
    ASSERT_TRUE(inventory) << inventory.error().message << " " << inventory.error().item;
    ASSERT_EQ(inventory->folders.size(), 2U);
    const AutomationFolder& keys = inventory->folders[0];
    EXPECT_EQ(keys.target, 1000U);
    EXPECT_TRUE(keys.target_known);
    EXPECT_EQ(keys.target_switch, 1);
    EXPECT_EQ(keys.target_name, "Keys");
    EXPECT_EQ(keys.events.size(), 1U);
    EXPECT_FALSE(inventory->folders[1].target_known);
    EXPECT_EQ(inventory->orphan_folders, 1U);

    // The builder version 2511 writes a layout this reader does not admit.
    LogicProjectBuilder old(2511);
    old.add_track({.name = "Keys"});
    EXPECT_EQ(read_automation_inventory(old.project_data()).error().message,
              "Native automation layout version is not admitted");
}

TEST(AutomationInventoryTest, RefusesRootsItCannotRead) {
    LogicProjectBuilder orphan_only(2514);
    orphan_only.add_track({.name = "Keys"});
    // Gives the sequence only the "*Automation" name and padding, so no root binding can be found.
    orphan_only.add_chunk("MSeq", [] {
        ByteBuffer body(16);
        append_name(body, "*Automation");
        body.resize(238);
        return body;
    }());
    EXPECT_EQ(read_automation_inventory(orphan_only.project_data()).error().message, "Root binding missing or ambiguous");

    LogicProjectBuilder unframed(2514);
    unframed.add_track({.name = "Keys"});
    add_automation(unframed, {{1000, {}}});
    ByteBuffer bytes = unframed.project_data();
    // The root's third continuation marker (0x8A) becomes 0x88.
    auto chunks = parse_project_data(bytes).value();
    for (const ProjectDataChunk& chunk : chunks)
        if (chunk.has_tag("EvSq") && chunk.number == 500) bytes[chunk.body_offset + 3 * 16 + 7] = 0x88;
    EXPECT_EQ(read_automation_inventory(bytes).error().message, "Unknown root continuation framing");
}

}  // namespace
}  // namespace porterly::logic
