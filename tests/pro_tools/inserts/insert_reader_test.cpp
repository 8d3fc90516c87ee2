/*
 * Tests plug-in insert reading on comp sessions whose two tracks each carry an insert slot list.
 * The helpers assemble definition, settings, slot and slot-list blocks. inserts_of appends a
 * definitions parent to the session and reads the stored bytes. Plug-ins on a track whose comp is
 * read become that track's chain. Plug-ins on other tracks are tallied into per-category elsewhere
 * counters, and slots that cannot be matched are counted as unreadable.
 */
#include "pro_tools/inserts/insert_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pro_tools/comp_session.h"
#include "pro_tools/document/document_fields.h"

namespace porterly::pro_tools {
namespace {

using namespace testing;

// A definition: display name, the code as read (stored with each group of four reversed), id.
Block definition(std::string_view name, std::string code, std::string_view identifier) {
    // Reverses each of the first three four-character groups, so "ABCDEFGHIJKL" is stored as
    // "DCBAHGFELKJI". settings() stores its code unreversed, so the reader must undo this to match
    // the two. code needs at least 12 characters.
    for (std::ptrdiff_t group = 0; group < 12; group += 4) std::reverse(code.begin() + group, code.begin() + group + 4);
    return Block(content::plugin_definition,
                 ByteWriter().u8(0).name(name).text(code).zeros(7).name(identifier).zeros(3));
}

Block settings(std::string_view code, std::uint8_t state = 9) {
    // Settings payload: 16 zero bytes, the code, then the state byte twice. With a 12-character
    // code that is 16 + 12 + 2 = 30 bytes, which is the settings size the first test expects, with
    // its last byte being state.
    return Block(content::plugin_settings, ByteWriter().zeros(16).text(code).u8(state).u8(state));
}

// A plug-in slot whose settings block lies `depth` levels down.
Block plugin_slot(Block inner, int depth = 1) {
    // Wraps inner in depth - 1 intermediate blocks with ids 0x3001, 0x3002 and so on, each holding
    // one zero byte. At depth 4 the settings lie three wrappers below the slot.
    for (int level = 1; level < depth; ++level) {
        inner = Block(static_cast<std::uint16_t>(0x3000 + level), ByteWriter().u8(0)).child(std::move(inner));
    }
    return Block(content::plugin_slot, ByteWriter().u32(0)).child(std::move(inner));
}

Block slots(std::vector<Block> children, std::optional<std::uint16_t> declared = std::nullopt) {
    // The declared count defaults to the real number of children; passing declared lets a test
    // make the two disagree.
    Block block(content::insert_slots, ByteWriter().u16(declared.value_or(static_cast<std::uint16_t>(children.size()))));
    for (Block& child : children) block.child(std::move(child));
    return block;
}

Block empty_slot() { return Block(content::empty_slot, ByteWriter().u32(0)); }

CompSessionSpec session_with_inserts(std::vector<Block> vox, std::vector<Block> keys) {
    CompSessionSpec spec;
    // Only the Vox track is given the take and its clip, so in the first test only track 0 comes
    // back with a chain.
    spec.takes = {{"Vox take", {{"Vox.1", {SpecClip{"a", 0, 0, 100}}}}}};
    spec.tracks = {{"Vox", 1, {0}}, {"Keys", 2, {}, std::nullopt, 0x261d}};
    spec.tracks[0].body_extra.push_back(slots(std::move(vox)));
    spec.tracks[1].body_extra.push_back(slots(std::move(keys)));
    return spec;
}

core::Result<core::PluginSet> inserts_of(const CompSessionSpec& spec, std::vector<Block> definitions) {
    SessionBuilder session = comp_session(spec);
    // The definitions parent declares its child count as a u32 ahead of the children.
    Block parent(content::plugin_definitions, ByteWriter().u32(definitions.size()));
    for (Block& block : definitions) parent.child(std::move(block));
    session.add(std::move(parent));
    return read_pro_tools_inserts(session.stored());
}

std::vector<Block> known_definitions() {
    // The third definition reuses the first one's code under another name to show that the first
    // wins. The fourth has an identifier with no dots, which yields an empty maker.
    return {definition("EQ3 7-Band", "AvidEQ3mAAX1", "com.avid.aax.eq3"),
            definition("Pro-Q 3", "FabFPQ3 AAX1", "com.fabfilter.pro-q"),
            definition("Shadowed", "AvidEQ3mAAX1", "com.other.shadow"),
            definition("Plain", "PlainPlain12", "nodots")};
}

TEST(PluginInserts, CarriedTracksGetChainsAndOtherTracksAreCounted) {
    const CompSessionSpec spec = session_with_inserts(
        {empty_slot(), empty_slot(), plugin_slot(settings("AvidEQ3mAAX1", 5), 4), plugin_slot(settings("Unknown00000")),
         Block(0x7777, ByteWriter().u8(0))},
        {plugin_slot(settings("FabFPQ3 AAX1")), plugin_slot(settings("AvidEQ3mAAX1")), plugin_slot(settings("Nope"))});
    const auto read = inserts_of(spec, known_definitions());
    ASSERT_TRUE(read) << read.error().message;
    // Keys is not carried, so its three slots feed the three elsewhere counters checked at the
    // end, one count each.
    ASSERT_EQ(read->chains.size(), 1u);
    EXPECT_EQ(read->chains[0].track, 0u);
    ASSERT_EQ(read->chains[0].entries.size(), 1u);
    const core::PluginEntry& eq = read->chains[0].entries[0];
    EXPECT_EQ(eq.name, "EQ3 7-Band");  // the first definition of a code wins
    EXPECT_EQ(eq.identifier, "com.avid.aax.eq3");
    EXPECT_EQ(eq.maker, "avid");
    EXPECT_EQ(eq.slot, 2u);  // empty slots count
    EXPECT_EQ(eq.format, core::PluginFormat::built_in);
    EXPECT_EQ(eq.switch_state, core::SwitchState::undetermined);
    EXPECT_EQ(eq.role, core::PluginRole::audio_effect);
    ASSERT_TRUE(eq.settings);
    EXPECT_EQ(eq.settings->size(), 30u);
    EXPECT_EQ(eq.settings->back(), 5);
    // On the carried track, the unknown code and the 0x7777 block are the two slots that cannot be
    // read.
    EXPECT_EQ(read->unreadable, 2u);
    EXPECT_EQ(read->elsewhere_by_other_makers, 1u);
    EXPECT_EQ(read->elsewhere_built_in, 1u);
    EXPECT_EQ(read->elsewhere_unclassified, 1u);
}

TEST(PluginInserts, SlotsThatCannotBeResolved) {
    // A slot count that disagrees with the slots, and a slot holding two settings blocks.
    CompSessionSpec spec = session_with_inserts({}, {});
    // Declares five slots but supplies two, so the count disagrees with the children.
    spec.tracks[0].body_extra = {slots({plugin_slot(settings("AvidEQ3mAAX1")), empty_slot()}, 5)};
    Block doubled = plugin_slot(settings("AvidEQ3mAAX1"));
    doubled.child(settings("AvidEQ3mAAX1"));
    // Both odd slots sit on Keys, which is not carried, so they land in the elsewhere_unclassified
    // count rather than in a chain.
    spec.tracks[1].body_extra = {slots({std::move(doubled), plugin_slot(settings("AvidEQ3mAAX1"), 8)})};
    const auto read = inserts_of(spec, known_definitions());
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_TRUE(read->chains.empty());
    // Track 0's mismatched list yields no chain and adds one unreadable count.
    EXPECT_EQ(read->unreadable, 1u);
    EXPECT_EQ(read->elsewhere_unclassified, 2u);  // too deep counts too
}

TEST(PluginInserts, NoTrackIsCarriedWhenTheCompCannotBeRead) {
    CompSessionSpec spec = session_with_inserts({plugin_slot(settings("PlainPlain12"))}, {});
    // A zero sample rate makes the comp unreadable, so Vox is not carried. Its plug-in is then
    // counted elsewhere, under other makers, because the identifier has no stock maker segment.
    spec.sample_rate = 0;
    const auto read = inserts_of(spec, known_definitions());
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_TRUE(read->chains.empty());
    EXPECT_EQ(read->elsewhere_by_other_makers, 1u);
}

TEST(PluginInserts, VendorIsTheSecondPartOfTheIdentifier) {
    CompSessionSpec spec = session_with_inserts({plugin_slot(settings("PlainPlain12"))}, {});
    const auto read = inserts_of(spec, known_definitions());
    ASSERT_TRUE(read);
    // An identifier with no dots yields an empty maker, and a non-stock plug-in is reported in the
    // aax format.
    EXPECT_EQ(read->chains.at(0).entries.at(0).maker, "");
    EXPECT_EQ(read->chains.at(0).entries.at(0).format, core::PluginFormat::aax);
    EXPECT_TRUE(is_stock_plugin_identifier("com.digidesign.dverb"));
    // Matching is on the whole maker segment, so a segment that merely begins with a stock maker's
    // name is rejected.
    EXPECT_FALSE(is_stock_plugin_identifier("com.avidity.x"));
}

}  // namespace
}  // namespace porterly::pro_tools

namespace porterly::pro_tools {
namespace {

// Reads real sample sessions from the samples directory by path rather than from builder bytes.
TEST(PluginInserts, PublicSessionsReadWithNoTrackCarried) {
    for (const char* name : {"zamaudio-ptformat__RegionTest.ptx", "zamaudio-ptformat__TestPTX.ptx"}) {
        const auto read = read_pro_tools_inserts(std::filesystem::path(PORTERLY_SAMPLES_DIR) / "ptx" / name);
        ASSERT_TRUE(read) << read.error().item << ": " << read.error().message;
        // Neither holds an insert slot block; their comps are refused, so no track is carried.
        EXPECT_EQ(*read, core::PluginSet{});
    }
}

}  // namespace
}  // namespace porterly::pro_tools
