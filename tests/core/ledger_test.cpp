/*
 * Tests the conversion ledger: each Entry pairs an Element and a Fate with a plain sentence. The
 * merge, set and push helpers edit a vector of entries in place. summarize_fidelity groups entries
 * into a Summary for display, and ledger_json and read_entries turn them into JSON and back. In
 * merges, lost and approximated both outrank transferred, which outranks not_in_source.
 * generic_ledger_sentence is replaced, not joined, when a merge brings new text.
 */
#include "core/report/ledger.h"

#include <gtest/gtest.h>

#include "core/report/ledger_json.h"

namespace porterly::core {
namespace {

// A std::string copy of the generic sentence, so it can seed Entry texts and be measured.
const std::string generic(generic_ledger_sentence);

TEST(Ledger, ElementAndFateTextsRoundTrip) {
    // Every element index from 0 to element_count-1 must round-trip through its text id; the id is
    // case sensitive, as "Tracks" shows.
    for (std::size_t i = 0; i < element_count; ++i) {
        auto element = static_cast<Element>(i);
        EXPECT_EQ(element_from_text(element_text(element)), element);
    }
    EXPECT_EQ(element_text(Element::routing), "routing");
    // element_label is the shown name and differs from the text id.
    EXPECT_EQ(element_label(Element::routing), "Sends and buses");
    EXPECT_EQ(element_label(Element::deactivated_tracks), "Switched-off tracks");
    EXPECT_EQ(element_from_text("Tracks"), std::nullopt);
    EXPECT_EQ(fate_from_text("not_in_source"), Fate::not_in_source);
    EXPECT_EQ(fate_from_text("kept"), std::nullopt);
    // Pins the generic sentence at 62 characters, so rewording it fails here.
    EXPECT_EQ(generic.size(), 62u);
    EXPECT_EQ(no_audio_regions_note(),
              (Entry{Element::audio_regions, Fate::not_in_source, "No audio regions are in the source."}));
}

TEST(Ledger, MergeKeepsTheMoreSevereFateAndJoinsTexts) {
    struct Case {
        Fate before;
        std::string before_text;
        Fate merged;
        Fate after;
        std::string after_text;
    };
    // The fate kept is the more severe of before and merged. The new sentence is appended after a
    // space unless the old text is the generic sentence, which is replaced. For example, lost with
    // "Old." merged with transferred stays lost and reads "Old. New.".
    const Case cases[] = {
        {Fate::transferred, generic, Fate::approximated, Fate::approximated, "New."},
        {Fate::lost, "Old.", Fate::transferred, Fate::lost, "Old. New."},
        {Fate::not_in_source, "Old.", Fate::transferred, Fate::transferred, "Old. New."},
        {Fate::approximated, "Old.", Fate::approximated, Fate::approximated, "Old. New."},
        {Fate::lost, generic, Fate::not_in_source, Fate::lost, "New."},
    };
    for (const auto& c : cases) {
        std::vector<Entry> ledger = {{Element::tracks, Fate::transferred, "Kept."},
                                     {Element::volume, c.before, c.before_text}};
        merge_ledger_entry(ledger, Element::volume, c.merged, "New.");
        ASSERT_EQ(ledger.size(), 2u);
        EXPECT_EQ(ledger[1], (Entry{Element::volume, c.after, c.after_text})) << fate_text(c.before);
        // Entries for other elements are left untouched.
        EXPECT_EQ(ledger[0].plain, "Kept.");
    }

    std::vector<Entry> ledger;
    // Merging into an empty ledger appends a new entry.
    merge_ledger_entry(ledger, Element::pan, Fate::approximated, "Pan moved.");
    EXPECT_EQ(ledger, (std::vector<Entry>{{Element::pan, Fate::approximated, "Pan moved."}}));
}

TEST(Ledger, MergeLostAlwaysEndsLost) {
    std::vector<Entry> ledger = {{Element::fades, Fate::not_in_source, generic},
                                 {Element::markers, Fate::transferred, "Kept."}};
    // Lost always wins. Fades goes from not_in_source to lost and its generic text is replaced,
    // markers joins its two texts, and routing, absent before, is appended.
    merge_lost_ledger_entry(ledger, Element::fades, "Gone.");
    merge_lost_ledger_entry(ledger, Element::markers, "One was dropped.");
    merge_lost_ledger_entry(ledger, Element::routing, "No sends.");
    EXPECT_EQ(ledger, (std::vector<Entry>{{Element::fades, Fate::lost, "Gone."},
                                          {Element::markers, Fate::lost, "Kept. One was dropped."},
                                          {Element::routing, Fate::lost, "No sends."}}));
}

TEST(Ledger, SetReplacesTheFirstEntryAndPushAlwaysAppends) {
    std::vector<Entry> ledger;
    push_ledger_entry(ledger, Element::tempo_map, Fate::transferred, "One.");
    push_ledger_entry(ledger, Element::tempo_map, Fate::lost, "Two.");
    // set_ledger_entry overwrites the fate and text of the first entry for an element, leaving
    // later duplicates such as "Two." in place, and appends when there is none. push_ledger_entry
    // never merges.
    set_ledger_entry(ledger, Element::tempo_map, Fate::approximated, "Three.");
    set_ledger_entry(ledger, Element::markers, Fate::transferred, "Markers.");
    EXPECT_EQ(ledger, (std::vector<Entry>{{Element::tempo_map, Fate::approximated, "Three."},
                                          {Element::tempo_map, Fate::lost, "Two."},
                                          {Element::markers, Fate::transferred, "Markers."}}));
}

TEST(Summary, GroupsShowThreeLabelsAndCountTheRest) {
    // Transferred entries go to kept_exactly, approximated to kept_approximately and lost to
    // not_carried_over. not_in_source entries are left out of every group and out of the count.
    std::vector<Entry> entries = {
        {Element::tracks, Fate::transferred, "Names and order are kept."},
        {Element::tempo_map, Fate::transferred, "One steady tempo is kept."},
        {Element::meter_map, Fate::approximated, "4/4."},
        {Element::volume, Fate::lost, "a"},
        {Element::audio_regions, Fate::not_in_source, "No audio regions are in the source."},
        {Element::pan, Fate::lost, "b"},
        {Element::automation, Fate::lost, "c"},
        {Element::fades, Fate::lost, "d"},
        {Element::routing, Fate::lost, "e"},
    };
    Summary summary = summarize_fidelity(entries);
    EXPECT_EQ(summary.safe, "Your original is unchanged.");
    // The count covers all five lost entries, not only the three shown.
    EXPECT_EQ(summary.not_carried_over_count, 5u);
    ASSERT_TRUE(summary.kept_exactly);
    // Each group shows at most three labels in entry order and counts the rest in more, so five
    // lost entries give three shown and more = 2. details lists every entry as "Label: plain".
    EXPECT_EQ(*summary.kept_exactly,
              (Group{"Kept exactly: these match your original.", {"Tracks", "Tempo"}, 0,
                     {"Tracks: Names and order are kept.", "Tempo: One steady tempo is kept."}}));
    ASSERT_TRUE(summary.kept_approximately);
    EXPECT_EQ(summary.kept_approximately->reason,
              "Kept approximately: these are close to your original but not identical.");
    EXPECT_EQ(summary.kept_approximately->details, std::vector<std::string>{"Time signature: 4/4."});
    ASSERT_TRUE(summary.not_carried_over);
    EXPECT_EQ(*summary.not_carried_over,
              (Group{"Not carried over: they stay in your original project.",
                     {"Volume", "Pan", "Volume curves and other automation"},
                     2,
                     {"Volume: a", "Pan: b", "Volume curves and other automation: c", "Fades: d",
                      "Sends and buses: e"}}));

    // The first three entries plus instruments leave exactly three transferred entries, so all are
    // shown and more is 0.
    entries.resize(3);
    entries.push_back({Element::instruments, Fate::transferred, "x"});
    EXPECT_EQ(summarize_fidelity(entries).kept_exactly->more, 0u);
    EXPECT_EQ(summarize_fidelity(entries).kept_exactly->shown.size(), 3u);
}

TEST(Summary, NothingFromTheSourceGivesNoGroups) {
    std::vector<Entry> entries = {no_audio_regions_note(), {Element::midi_notes, Fate::not_in_source, "None."}};
    Summary summary = summarize_fidelity(entries);
    EXPECT_EQ(summary.not_carried_over_count, 0u);
    EXPECT_FALSE(summary.kept_exactly);
    EXPECT_FALSE(summary.kept_approximately);
    EXPECT_FALSE(summary.not_carried_over);
    // Entries that are all not_in_source summarise like an empty ledger: every group is null and
    // the count is zero.
    EXPECT_EQ(summary, summarize_fidelity({}));
}

TEST(CountPhrase, SingularOnlyForOne) {
    // The singular is used only for a count of exactly 1, so 0 takes the plural. The count is
    // printed in full even at UINT64_MAX, and agreeing follows the same rule.
    EXPECT_EQ(count_phrase(1, "track", "tracks"), "1 track");
    EXPECT_EQ(count_phrase(0, "track", "tracks"), "0 tracks");
    EXPECT_EQ(count_phrase(2, "send level", "send levels"), "2 send levels");
    EXPECT_EQ(count_phrase(UINT64_MAX, "clip", "clips"), "18446744073709551615 clips");
    EXPECT_EQ(agreeing(1, "is", "are"), "is");
    EXPECT_EQ(agreeing(0, "was", "were"), "were");
    EXPECT_EQ(agreeing(3, "it is", "they are"), "they are");
}

TEST(LedgerJson, WritesKeysInOrderWithNullGroups) {
    Ledger ledger;
    ledger.entries = {{Element::midi_notes, Fate::transferred, "Kept \"as is\"."},
                      {Element::audio_regions, Fate::not_in_source, "None."}};
    ledger.fidelity_summary = summarize_fidelity(ledger.entries);
    // Keys are written in declaration order, embedded quotes are escaped, and empty groups are
    // written as null rather than left out.
    EXPECT_EQ(dump_json(ledger_json(ledger)),
              R"({"entries":[{"element":"midi_notes","fate":"transferred","plain":"Kept \"as is\"."},)"
              R"({"element":"audio_regions","fate":"not_in_source","plain":"None."}],)"
              R"("fidelity_summary":{"safe":"Your original is unchanged.","not_carried_over_count":0,)"
              R"("kept_exactly":{"reason":"Kept exactly: these match your original.","shown":["Notes"],"more":0,)"
              R"("details":["Notes: Kept \"as is\"."]},"kept_approximately":null,"not_carried_over":null}})");
}

TEST(LedgerJson, ReadsEntriesStrictly) {
    // Member order does not matter, and unknown members such as extra are ignored.
    auto json = parse_json(R"([{"plain": "x", "fate": "lost", "element": "fades", "extra": [1]}])").value();
    EXPECT_EQ(read_entries(json).value(), (std::vector<Entry>{{Element::fades, Fate::lost, "x"}}));

    std::vector<Entry> entries = {{Element::routing, Fate::approximated, "é"}, no_audio_regions_note()};
    // Writing with entries_json and reading back gives equal entries, non-ASCII text included.
    EXPECT_EQ(read_entries(parse_json(dump_json(entries_json(entries))).value()).value(), entries);

    struct Case {
        const char* text;
        const char* error_fragment;
    };
    // Each case breaks one rule: every member is required, element and fate must be exact
    // lowercase variant names, and element must be a string. The top level must be an array.
    // Unknown-variant errors list the allowed names.
    const Case cases[] = {
        {R"([{"fate": "lost", "plain": "x"}])", "missing member \"element\""},
        {R"([{"element": "fades", "plain": "x"}])", "missing member \"fate\""},
        {R"([{"element": "fades", "fate": "lost"}])", "missing member \"plain\""},
        {R"([{"element": "Fades", "fate": "lost", "plain": "x"}])",
         "unknown variant \"Fades\" for \"element\", expected one of \"tracks\", \"track_states\""},
        {R"([{"element": "fades", "fate": "gone", "plain": "x"}])",
         "expected one of \"transferred\", \"approximated\", \"lost\", \"not_in_source\""},
        {R"([{"element": 13, "fate": "lost", "plain": "x"}])", "invalid type for \"element\""},
        {R"({"element": "fades", "fate": "lost", "plain": "x"})", "expected an array"},
    };
    for (const auto& c : cases) {
        auto read = read_entries(parse_json(c.text).value());
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_NE(read.error().find(c.error_fragment), std::string::npos) << read.error();
    }
}

}  // namespace
}  // namespace porterly::core
