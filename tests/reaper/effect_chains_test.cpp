/*
 * Checks how REAPER plug-in text is read: tokens are split from plug-in header lines, display
 * names are split into label, name and vendor, and read_reaper_plugins_text gathers a PluginSet.
 * Track FXCHAIN entries become chains with slots, switch states, roles and formats. Plug-ins in
 * master, record or take chains, or in text whose nesting does not balance, are only counted by
 * maker kind. Entries that cannot be read are counted as unreadable. The file-level
 * read_reaper_plugins is also checked on a sample project saved by REAPER, on bytes that are not
 * text, and on a missing file.
 */
#include "reaper/effect_chains.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace porterly::reaper {
namespace {

using core::PluginEntry;
using core::PluginFormat;
using core::PluginRole;
using core::SwitchState;

// Every expected entry here leaves the fourth, optional field empty.
PluginEntry entry(std::string maker, std::string identifier, std::string name, std::uint32_t slot,
                  SwitchState switch_state, PluginRole role, PluginFormat format) {
    return PluginEntry{
        std::move(maker), std::move(identifier), std::move(name), std::nullopt, slot, switch_state, role, format};
}

// Wraps the given body in a project header line and its closing line.
std::string project(std::string_view body) { return "<REAPER_PROJECT 0.1 \"7.0\"\n" + std::string(body) + ">\n"; }

// Double quotes, single quotes and backticks all delimit tokens. Quoted pieces inside a token join
// its unquoted parts, as in ab"c d"e becoming "abc de". An empty pair of quotes gives an empty
// token. Leading angle brackets and surrounding spaces are dropped.
TEST(PluginHeader, TokensFollowQuotesOfThreeKinds) {
    using Tokens = std::vector<std::string>;
    EXPECT_EQ(split_plugin_header(R"rpp(  <VST "VST: ReaComp (Cockos)" reacomp.dll 0 "" 1919247213<565354>  )rpp"),
              (Tokens{"VST", "VST: ReaComp (Cockos)", "reacomp.dll", "0", "", "1919247213<565354>"}));
    EXPECT_EQ(split_plugin_header(R"rpp(<<JS 'a "quoted" name' `x`y ab"c d"e)rpp"),
              (Tokens{"JS", "a \"quoted\" name", "xy", "abc de"}));
    // An unclosed quote runs to the end of the line.
    EXPECT_EQ(split_plugin_header(R"rpp(<AU "AU: open)rpp"), (Tokens{"AU", "AU: open"}));
    // A line of spaces gives no tokens at all.
    EXPECT_EQ(split_plugin_header("   "), Tokens{});
}

TEST(PluginHeader, DisplayNamesSplitIntoLabelNameAndVendor) {
    struct Case {
        std::string_view display;
        std::string_view label, name, vendor;
    };
    // The label is the text before a colon, and with no colon it is empty and the whole text is
    // the name. The vendor comes from the parentheses at the end, and with no closing parenthesis
    // at the end there is no vendor. Spaces around parts are trimmed.
    const Case cases[] = {
        {"VST: ReaComp (Cockos)", "VST", "ReaComp", "Cockos"},
        {"VSTi: ReaSynth (Cockos)", "VSTi", "ReaSynth", "Cockos"},
        {"VST3: Pro-Q 3 (FabFilter) (x64)", "VST3", "Pro-Q 3", "FabFilter) (x64"},
        {"loser/3BandEQ", "", "loser/3BandEQ", ""},
        {"JS:  spaced  ", "JS", "spaced", ""},
        {"VST: (odd) name", "VST", "(odd) name", ""},
    };
    for (const Case& c : cases) {
        PluginDisplayName display = parse_plugin_display_name(c.display);
        EXPECT_EQ(display.label, c.label) << c.display;
        EXPECT_EQ(display.name, c.name) << c.display;
        EXPECT_EQ(display.vendor, c.vendor) << c.display;
    }
}

// A BYPASS line sets the switch of the plug-in after it. 1 gives switched_off, a nonzero second
// field gives undetermined, and a plug-in with no BYPASS is on. The PARMENV block takes no slot.
// Braced VST3 ids come back as dashed uppercase GUIDs. Cockos VST ids are built_in, while a Cockos
// VST3 stays vst3. JS entries are Cockos built_ins named by their quoted label when it is not
// empty.
TEST(ReadReaperPlugins, TrackChainEntriesWithTheirKindsSwitchesAndPositions) {
    const std::string text = project(R"rpp(  <TRACK
    NAME one
    <FXCHAIN
      SHOW 0
      BYPASS 1 0 0
      <VST "VST: ReaComp (Cockos)" reacomp.dll 0 "" 1919247213<56535472636D7072656163>
        AAAA
      >
      BYPASS 0 1 0
      <VST "VST3: Pro-Q 3 (FabFilter)" "Pro-Q 3.vst3" 0 "" 1234{72c4db717a4d459ab97e51745d84b39d} ""
      >
      <VST "VST3: Thing (Cockos)" thing.vst3 0 "" 1{ABCDEFABCDEFABCDEFABCDEFABCDEF01}
      >
      <AU "AUi: DLSMusicDevice (Apple)" "Apple: DLSMusicDevice" "" 1635085685 1684828960 1634758764
      >
      <AU "AU: Broken (X)" "X: Broken" "" 1 2 3
      >
      <JS loser/3BandEQ ""
        0 200
      >
      <JS utility/volume "Volume adjust"
      >
      <PARMENV 1 0 1
        PT 0 0.5 0
      >
      <VST "VSTi: Synth (Maker)" synth.dll 0 "" 12ab
      >
      <VST "VSTi: Synth (Maker)" synth.dll 0 "" 77 "" extra
      >
    >
  >
  <TRACK
    FX 0
    <FXCHAIN
      BYPASS 1 0
      <JS a ""
      >
      <JS b ""
      >
    >
  >
)rpp");
    core::PluginSet set = read_reaper_plugins_text(text);
    ASSERT_EQ(set.chains.size(), 2u);
    EXPECT_EQ(set.chains[0].track, 0u);
    // Track chains carry no key.
    EXPECT_FALSE(set.chains[0].key);
    const std::vector<PluginEntry> first = {
        entry("Cockos", "1919247213", "ReaComp", 0, SwitchState::switched_off, PluginRole::audio_effect,
              PluginFormat::built_in),
        entry("FabFilter", "72C4DB71-7A4D-459A-B97E-51745D84B39D", "Pro-Q 3", 1, SwitchState::undetermined,
              PluginRole::audio_effect, PluginFormat::vst3),
        entry("Cockos", "ABCDEFAB-CDEF-ABCD-EFAB-CDEFABCDEF01", "Thing", 2, SwitchState::on, PluginRole::audio_effect,
              PluginFormat::vst3),
        entry("appl", "aumu/dls ", "DLSMusicDevice", 3, SwitchState::on, PluginRole::instrument,
              PluginFormat::audio_unit),
        // slot 4: the AU whose codes are not printable
        entry("Cockos", "loser/3BandEQ", "loser/3BandEQ", 5, SwitchState::on, PluginRole::audio_effect,
              PluginFormat::built_in),
        entry("Cockos", "utility/volume", "Volume adjust", 6, SwitchState::on, PluginRole::audio_effect,
              PluginFormat::built_in),
        // slot 7: the VST whose id is not a number
        entry("Maker", "77", "Synth", 8, SwitchState::on, PluginRole::instrument, PluginFormat::vst2),
    };
    // Slots 4 and 7 are absent from the list, but later entries keep positions that count them.
    EXPECT_EQ(set.chains[0].entries, first);
    // Effects of a track switched off in REAPER: active ones become undetermined, bypassed ones stay.
    const std::vector<PluginEntry> second = {
        entry("Cockos", "a", "a", 0, SwitchState::switched_off, PluginRole::audio_effect, PluginFormat::built_in),
        entry("Cockos", "b", "b", 1, SwitchState::undetermined, PluginRole::audio_effect, PluginFormat::built_in),
    };
    // Track-level FX 0 switches the whole chain off. a keeps its own BYPASS as switched_off, while
    // b, which was on, becomes undetermined.
    EXPECT_EQ(set.chains[1].track, 1u);
    EXPECT_EQ(set.chains[1].entries, second);
    // The two unreadable entries are the AU at slot 4 and the VST at slot 7.
    EXPECT_EQ(set.unreadable, 2u);
    EXPECT_EQ(set.elsewhere_by_other_makers, 0u);
    EXPECT_EQ(set.elsewhere_built_in, 0u);
    EXPECT_EQ(set.elsewhere_unclassified, 0u);
}

TEST(ReadReaperPlugins, ChainsOutsideTrackEffectsAreOnlyCounted) {
    const std::string text = project(R"rpp(  <MASTERFXLIST
    <VST "VST: ReaEQ (Cockos)" reaeq.dll 0 "" 1919247729
    >
    <VST "VST: Other (Maker)" other.dll 0 "" 5
    >
  >
  <TRACK
    <FXCHAIN_REC
      <JS input/thing ""
      >
      <CLAP "CLAP: x" y
      >
    >
    <ITEM
      <TAKEFX
        <AU "AU: A (B)" "B: A" "" 1635083896 1651532147 1634758764
        >
      >
    >
  >
)rpp");
    // Nothing outside a track's FXCHAIN becomes a chain, and none of these entries counts as
    // unreadable.
    core::PluginSet set = read_reaper_plugins_text(text);
    EXPECT_TRUE(set.chains.empty());
    EXPECT_EQ(set.unreadable, 0u);
    EXPECT_EQ(set.elsewhere_by_other_makers, 2u);  // the VST and the AU
    EXPECT_EQ(set.elsewhere_built_in, 2u);         // ReaEQ and the JS effect
    EXPECT_EQ(set.elsewhere_unclassified, 1u);     // the CLAP chunk
}

TEST(ReadReaperPlugins, UnbalancedStructureIsCountedNotPlaced) {
    const std::string chain = R"rpp(  <TRACK
    <FXCHAIN
      <VST "VST: ReaComp (Cockos)" reacomp.dll 0 "" 1919247213
      >
      <VST "VST: Other (Maker)" other.dll 0 "" 5
      >
      <DX "DX: old"
      >
    >
  >
)rpp";
    // One closer too many: nothing is placed; the unreadable count moves to the last count.
    core::PluginSet stray = read_reaper_plugins_text(project(chain) + ">\n");
    // With the extra closer, the three plug-ins are counted by kind: Other by another maker,
    // ReaComp as built-in and the DX entry as unclassified.
    EXPECT_TRUE(stray.chains.empty());
    EXPECT_EQ(stray.unreadable, 0u);
    EXPECT_EQ(stray.elsewhere_by_other_makers, 1u);
    EXPECT_EQ(stray.elsewhere_built_in, 1u);
    EXPECT_EQ(stray.elsewhere_unclassified, 1u);

    // A chain the text never closes: its plug-ins count as unreadable on the tracks.
    core::PluginSet open = read_reaper_plugins_text(chain.substr(0, chain.find("    >\n  >")));
    // The text is cut before the chain and track closers, so all three plug-ins, the DX entry
    // included, count as unreadable and none is placed.
    EXPECT_TRUE(open.chains.empty());
    EXPECT_EQ(open.unreadable, 3u);
}

TEST(ReadReaperPlugins, RealProjectSavedByReaper5) {
    auto set = read_reaper_plugins(testing::samples_dir() / "rpp" / "perlence-rpp__vst.RPP");
    ASSERT_TRUE(set) << set.error().message;
    // Chains come back for tracks 0, 1, 3 and 4, and track 2 has none. Track 4's chain is listed
    // although it has no entries.
    ASSERT_EQ(set->chains.size(), 4u);
    EXPECT_EQ(set->chains[0].track, 0u);
    EXPECT_EQ(set->chains[0].entries,
              (std::vector<PluginEntry>{entry("Cockos", "1919247213", "ReaComp", 0, SwitchState::on,
                                              PluginRole::audio_effect, PluginFormat::built_in)}));
    EXPECT_EQ(set->chains[1].track, 1u);
    EXPECT_EQ(set->chains[1].entries,
              (std::vector<PluginEntry>{entry("Cockos", "1919251321", "ReaSynth", 0, SwitchState::on,
                                              PluginRole::instrument, PluginFormat::built_in)}));
    EXPECT_EQ(set->chains[2].track, 3u);
    EXPECT_EQ(set->chains[2].entries,
              (std::vector<PluginEntry>{entry("Cockos", "loser/3BandEQ", "loser/3BandEQ", 0, SwitchState::on,
                                              PluginRole::audio_effect, PluginFormat::built_in)}));
    EXPECT_EQ(set->chains[3].track, 4u);
    EXPECT_TRUE(set->chains[3].entries.empty());
    EXPECT_EQ(set->unreadable, 0u);
}

TEST(ReadReaperPlugins, RefusesFilesThatAreNotText) {
    testing::TempDir dir;
    // The project has non-text bytes in a name.
    testing::write_file(dir / "bad.rpp", "<REAPER_PROJECT\n  NAME \xff\xfe\n>\n");
    auto set = read_reaper_plugins(dir / "bad.rpp");
    ASSERT_FALSE(set);
    // A file that opens but is not text fails as a conversion error, while a missing file fails as
    // a read error.
    EXPECT_EQ(set.error().operation, "convert REAPER project");
    EXPECT_EQ(set.error().message, "This project is not readable text");
    auto missing = read_reaper_plugins(dir / "none.rpp");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().operation, "read REAPER project");
}

}  // namespace
}  // namespace porterly::reaper
