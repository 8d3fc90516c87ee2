/*
 * Tests the reading of channel-slot chunks: read_plugin_entry on single slot bodies,
 * read_logic_plugins building one chain per carried track and counting the rest, and
 * read_logic_processing reviewing every slot strictly. slot_body lays out a slot with its kind,
 * index, name, three four-character codes, flags and optional properties text. plist builds the
 * XML properties a slot from another maker may carry. Both helpers encode codes through
 * code_value, so a code matches across slot and properties only when the same characters are
 * given.
 */
#include "logic/plugins/logic_plugins.h"

#include <gtest/gtest.h>

#include "logic/plugins/plugin_slots.h"
#include "logic/project_builder.h"
#include "support/temp_dir.h"

namespace porterly::logic {
namespace {

using namespace testing;

// Packs the first character highest, so put_le stores it last: "aufx" is 0x61756678, written x, f,
// u, a.
std::uint32_t code_value(std::string_view code) {  // the u32 of a code stored last character first
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8U | static_cast<std::uint8_t>(code[i]);
    return value;
}

std::string plist(std::string_view maker, std::string_view type, std::string_view subtype, std::string_view name) {
    return "<?xml version=\"1.0\"?><plist><dict><key>manufacturer</key><integer>" + std::to_string(code_value(maker)) +
           "</integer><key>type</key><integer>" + std::to_string(code_value(type)) +
           "</integer><key>subtype</key><integer>" + std::to_string(code_value(subtype)) +
           "</integer><key>name</key><string>" + std::string(name) + "</string></dict></plist>\n";
}

ByteBuffer slot_body(std::uint16_t kind, std::uint32_t slot, std::string_view name, std::string_view maker,
                     std::string_view type, std::string_view subtype, std::string_view properties = {},
                     std::uint8_t flags = 0) {
    // 172 bytes of fixed fields; the properties text follows at 172 with its length at 152, and
    // the name is cut to 12 bytes.
    ByteBuffer body(172);
    put_le(body, 4, kind, 2);
    put_le(body, 6, slot, 4);
    put_bytes(body, 120, name.substr(0, 12));
    put_le(body, 132, code_value(maker), 4);
    put_le(body, 136, code_value(type), 4);
    put_le(body, 140, code_value(subtype), 4);
    body[151] = flags;
    put_le(body, 152, properties.size(), 4);
    put_bytes(body, 172, properties);
    return body;
}

TEST(PluginSlotsTest, ReadsBuiltInAndOtherMakersSlots) {
    ByteBuffer built_in = slot_body(1, 4, "Channel EQ", "EMAG", "aufx", "chEQ");
    // Overwrites the subtype with 123, which reads back as the hex identifier 0000007b.
    put_le(built_in, 140, 123, 4);
    auto entry = read_plugin_entry(built_in);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->maker, "EMAG");
    EXPECT_EQ(entry->identifier, "0000007b");
    EXPECT_EQ(entry->format, core::PluginFormat::built_in);
    EXPECT_FALSE(entry->settings);
    EXPECT_EQ(entry->name, "Channel EQ");
    EXPECT_EQ(entry->slot, 4U);

    const std::string good = plist("ACME", "aufx", "Dly1", "ACME: Delay");
    // With flags 0x08 the role reads as instrument; the name comes from the properties without the
    // maker prefix, and the settings keep the text minus its trailing newline.
    auto acme = read_plugin_entry(slot_body(1, 1, "Delay slot", "ACME", "aufx", "Dly1", good, 0x08));
    ASSERT_TRUE(acme);
    EXPECT_EQ(acme->identifier, "aufx/Dly1");
    EXPECT_EQ(acme->name, "Delay");
    EXPECT_EQ(acme->role, core::PluginRole::instrument);
    ASSERT_TRUE(acme->settings);
    EXPECT_EQ(std::string(acme->settings->begin(), acme->settings->end()), good.substr(0, good.size() - 1));

    // A maker code that differs from the properties drops the settings and falls back to the slot
    // name.
    auto mismatched = read_plugin_entry(slot_body(1, 1, "Delay slot", "ACMF", "aufx", "Dly1", good));
    ASSERT_TRUE(mismatched);
    EXPECT_FALSE(mismatched->settings);
    EXPECT_EQ(mismatched->name, "Delay slot");
    // An escaped ampersand keeps the settings but not the properties name.
    auto ampersand = read_plugin_entry(slot_body(1, 1, "Delay slot", "ACME", "aufx", "Dly1",
                                                 plist("ACME", "aufx", "Dly1", "Delay &amp; Echo")));
    EXPECT_EQ(ampersand->name, "Delay slot");
    EXPECT_TRUE(ampersand->settings);
    // Text after the final newline drops the settings.
    auto trailing = read_plugin_entry(slot_body(1, 1, "Delay slot", "ACME", "aufx", "Dly1", good + "x"));
    EXPECT_FALSE(trailing->settings);

    ByteBuffer unprintable = slot_body(1, 1, "X", "ACME", "aufx", "Dly1");
    // A control byte inside the type code makes the whole entry unreadable, as does an all-zero
    // 151-byte body.
    unprintable[137] = 0x01;
    EXPECT_FALSE(read_plugin_entry(unprintable));
    EXPECT_FALSE(read_plugin_entry(ByteBuffer(151)));
}

class LogicPluginsTest : public ::testing::Test {
protected:
    std::filesystem::path bundle() const { return dir_ / "song.logicx"; }
    porterly::testing::TempDir dir_;
};

TEST_F(LogicPluginsTest, ChainsTheCarriedTracksAndCountsTheRest) {
    LogicProjectBuilder project;
    project.add_track({.name = "Keys"});
    project.add_track({.name = "Unused", .instrument = false});
    // Chunks numbered 2 with id 9000 make up the chain for Keys, track index 0, whose key is 2 <<
    // 32 xor 9000.
    const ChunkFields keys{.number = 2, .id = 9000};
    project.add_chunk("AuCU", slot_body(1, 3, "Three", "EMAG", "aufx", "chEQ"), keys);
    project.add_chunk("AuCU", slot_body(1, 1, "One", "EMAG", "aufx", "chEQ"), keys);
    project.add_chunk("AuCU", slot_body(2, 9, "Arp", "EMAG", "aumi", "arpg"), keys);
    project.add_chunk("AuCU", ByteBuffer{0, 0, 0, 0, 1, 0}, keys);  // too short to read: unreadable
    project.add_chunk("AuCU", ByteBuffer(5), keys);                  // no kind at all: passed over
    // Chunks under id 9001 form no chain; each is only counted, as built in, another maker's, or
    // unclassified.
    const ChunkFields unused{.number = 2, .id = 9001};
    project.add_chunk("AuCU", slot_body(1, 1, "EQ", "EMAG", "aufx", "chEQ"), unused);
    project.add_chunk("AuCU", slot_body(1, 2, "Delay", "ACME", "aufx", "Dly1"), unused);
    ByteBuffer broken = slot_body(1, 3, "Broken", "ACME", "aufx", "Dly1");
    // A control byte in the maker code leaves this slot unclassified.
    broken[133] = 0x02;
    project.add_chunk("AuCU", broken, unused);
    project.write(bundle());

    auto set = read_logic_plugins(bundle(), {});
    ASSERT_TRUE(set) << set.error().message;
    ASSERT_EQ(set->chains.size(), 1U);
    const core::PluginChain& chain = set->chains[0];
    EXPECT_EQ(chain.track, 0U);
    EXPECT_EQ(chain.key, (std::uint64_t{2} << 32) ^ 9000);
    std::vector<std::string> names;
    for (const core::PluginEntry& entry : chain.entries) names.push_back(entry.name);
    // The kind-2 slot comes first, then the kind-1 slots by index, not in chunk order.
    EXPECT_EQ(names, (std::vector<std::string>{"Arp", "One", "Three"}));
    EXPECT_EQ(set->unreadable, 1U);
    EXPECT_EQ(set->elsewhere_built_in, 1U);
    EXPECT_EQ(set->elsewhere_by_other_makers, 1U);
    EXPECT_EQ(set->elsewhere_unclassified, 1U);
}

TEST_F(LogicPluginsTest, ReviewsEverySlotStrictly) {
    LogicProjectBuilder project;
    project.add_track({.name = "Keys", .muted = true});
    const ChunkFields keys{.number = 2, .id = 9000};
    // The padded name is read back trimmed.
    project.add_chunk("AuCU", slot_body(1, 1, " EQ ", "EMAG", "aufx", "chEQ"), keys);
    project.add_chunk("AuCU", slot_body(1, 2, "Delay", "ACME", "aufx", "Dly1"), keys);
    // Kinds 6 and 9 are reported as unexpected, in ascending order, and kind 4 is counted among
    // other slots.
    for (std::uint16_t kind : {std::uint16_t{9}, std::uint16_t{6}, std::uint16_t{4}}) project.add_chunk("AuCU", slot_body(kind, 0, "", "EMAG", "xxxx", "yyyy"), keys);
    // No track matches number 7 and id 7, so this slot has no track identity, and its track_muted
    // reads 2 where the muted Keys slots read 1.
    project.add_chunk("AuCU", slot_body(1, 3, "Lost", "EMAG", "aufx", "chEQ"), {.number = 7, .id = 7});
    project.write(bundle());
    auto review = read_logic_processing(bundle());
    ASSERT_TRUE(review) << review.error().message;
    EXPECT_EQ(review->unexpected_slot_kinds, (std::vector<std::uint16_t>{6, 9}));
    EXPECT_EQ(review->other_slots, 1U);
    ASSERT_EQ(review->slots.size(), 3U);
    EXPECT_EQ(review->slots[0].slot_name, "EQ");
    EXPECT_EQ(review->slots[0].track_name, "Keys");
    EXPECT_EQ(review->slots[0].track_muted, 1);
    EXPECT_EQ(review->slots[1].slot_index, 2U);
    EXPECT_EQ(review->slots[1].identity, SlotIdentity(CodedSlot{"ACME", "aufx", "Dly1"}));
    EXPECT_FALSE(review->slots[2].track_identity);
    EXPECT_EQ(review->slots[2].track_muted, 2);

    // The builder keeps its chunks, so rewriting adds a 5-byte slot; the strict review then fails
    // on it, while read_logic_plugins still passes it over.
    project.add_chunk("AuCU", ByteBuffer(5), keys);
    project.write(bundle());
    auto truncated = read_logic_processing(bundle());
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error().message, "Truncated channel slot kind");
    EXPECT_TRUE(read_logic_plugins(bundle(), {}));
}

}  // namespace
}  // namespace porterly::logic
