// The plug-in part of a conversion report.

#include <array>
#include <set>
#include <utility>

#include "core/pipeline/route_pipeline_report.h"
#include "core/model/session_subsets.h"

namespace porterly::core {

namespace {

// Built-in effects are the one format that needs no outside maker; everything else counts as "by
// other makers" in the tallies below.
bool is_built_in(const PluginEntry& entry) { return entry.format == PluginFormat::built_in; }

// Subtraction that stops at zero instead of wrapping: less_held(5, 3) is 2 and less_held(3, 5) is
// 0. The not-carried counts below rely on it when placed or left-out counts exceed the source's
// own.
std::uint64_t less_held(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Hands counted_chain_entries a new, empty set on every call, so one call's record of counted
// chain keys never carries into another.
std::vector<PluginEntry> chain_entries(std::span<const PluginChain> chains) {
    std::set<std::uint64_t> counted;
    return counted_chain_entries(chains, counted);
}

// Counts the entries for which the test holds; the test may be a lambda or a plain function such
// as is_built_in.
template <class Test>
std::uint64_t count_if_entries(std::span<const PluginEntry> entries, Test test) {
    std::uint64_t count = 0;
    for (const PluginEntry& entry : entries)
        if (test(entry)) ++count;
    return count;
}

// Chains in which two entries share a place (MIDI effect or not, and slot) and one is placed.
std::uint64_t chains_of_unsure_order(std::span<const PluginChain> chains, const DestinationAdapter& destination) {
    // Chain keys already seen. A chain whose key repeats is skipped, while a chain with no key is
    // always examined.
    std::set<std::uint64_t> counted;
    std::uint64_t unsure = 0;
    for (const PluginChain& chain : chains) {
        if (chain.key && !counted.insert(*chain.key).second) continue;
        // Each entry's place is the pair of whether it is a MIDI effect and its slot, so a MIDI
        // effect and an audio effect in the same slot do not clash.
        std::set<std::pair<bool, std::uint32_t>> places;
        bool shared = false;
        bool placed = false;
        for (const PluginEntry& entry : chain.entries) {
            // insert reports false when the pair is already present, which marks the chain as
            // holding a shared place.
            shared |= !places.insert({entry.role == PluginRole::midi_effect, entry.slot}).second;
            placed |= destination.accepts_plugin(entry);
        }
        // A chain counts only when both hold. Two audio effects both in slot 2 with one accepted
        // by the destination count 1; the same pair with neither accepted counts 0.
        if (shared && placed) ++unsure;
    }
    return unsure;
}

// Turns the entries into count phrases per format, in the order Audio Unit, VST3, VST2, AAX,
// asking next_count_phrase until it returns nothing. Built-in entries have no label here.
std::string kinds_text(std::span<const PluginEntry> entries) {
    static constexpr std::array<PluginKindLabel, 4> labels = {{
        {PluginFormat::audio_unit, "Audio Unit", "Audio Units"},
        {PluginFormat::vst3, "VST3 plugin", "VST3 plugins"},
        {PluginFormat::vst2, "VST2 plugin", "VST2 plugins"},
        {PluginFormat::aax, "AAX plugin", "AAX plugins"},
    }};
    std::vector<std::string> phrases;
    std::span<const PluginKindLabel> kinds = labels;
    while (auto phrase = next_count_phrase(kinds, entries)) phrases.push_back(std::move(*phrase));
    std::string text;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        // Joins with commas and " and " before the last: three phrases become "A, B and C", two
        // become "A and B", and one stands alone.
        if (i > 0) text += i + 1 == phrases.size() ? " and " : ", ";
        text += phrases[i];
    }
    return text;
}

// What the plug-in statements are made from.
struct PluginTally {
    // The tally keeps references to the source set and to the left-out counts, so both must
    // outlive it; report_plugins holds them for the whole tally's life.
    const PluginSet& source;
    PluginCounts in_source;     // over the source's chains, on carried tracks and tracks not written
    const PluginCounts& of_tracks_not_written;
    bool placed_by_writer = false;     // the destination carries plug-ins
    std::vector<PluginEntry> written = {};  // the writer's entries
    std::vector<PluginEntry> placed = {};   // of those, the ones the destination accepts
    // Placed entries split by kind; the two counts add up to placed.size().
    std::uint64_t others_placed = 0;
    std::uint64_t built_in_placed = 0;

    // A statement about plug-ins not carried is approximated when at least one of that kind
    // reached the destination, and lost when none did.
    Fate others_fate() const { return others_placed > 0 ? Fate::approximated : Fate::lost; }
    Fate built_in_fate() const { return built_in_placed > 0 ? Fate::approximated : Fate::lost; }
};

PluginTally tally_plugins(const PluginSet& in_source, const PluginSet& for_writer,
                          const PluginCounts& of_tracks_not_written, const ReportDestination& destination) {
    // Aggregate order matters here: the source set, the counts over it, then the left-out counts
    // bind to the first three fields.
    PluginTally tally{in_source, count_plugins(in_source), of_tracks_not_written};
    tally.placed_by_writer = destination.carries.plugins;
    // When the destination carries no plug-ins, written stays empty, so placed and both placed
    // counts stay zero.
    if (tally.placed_by_writer) tally.written = chain_entries(for_writer.chains);
    for (const PluginEntry& entry : tally.written)
        if (destination.adapter->accepts_plugin(entry)) tally.placed.push_back(entry);
    tally.others_placed = count_if_entries(tally.placed, [](const PluginEntry& e) { return !is_built_in(e); });
    tally.built_in_placed = count_if_entries(tally.placed, is_built_in);
    return tally;
}

// Which kinds of plug-ins the source holds, when it holds any at all.
bool report_kinds_in_source(std::vector<Entry>& ledger, const PluginTally& tally) {
    const PluginCounts& counts = tally.in_source;
    const PluginSet& source = tally.source;
    const std::uint64_t others_elsewhere = source.elsewhere_by_other_makers;
    const std::uint64_t built_in_elsewhere = source.elsewhere_built_in;
    const std::uint64_t unclassified_elsewhere = source.elsewhere_unclassified;
    // With nothing of any kind, in chains or elsewhere, this returns false and report_plugins adds
    // no plug-in statement at all, leaving both plug-in entries as they were.
    if (counts.by_other_makers + counts.built_in + counts.unreadable + others_elsewhere + built_in_elsewhere +
            unclassified_elsewhere ==
        0)
        return false;
    // Unclassified and unreadable plug-ins could be of either kind, so they hold back both
    // not-in-source statements.
    if (counts.built_in + built_in_elsewhere + unclassified_elsewhere + counts.unreadable == 0)
        set_ledger_entry(ledger, Element::stock_plugins, Fate::not_in_source, "The source has no built-in effects.");
    if (counts.by_other_makers + others_elsewhere + unclassified_elsewhere + counts.unreadable == 0)
        set_ledger_entry(ledger, Element::plugin_state, Fate::not_in_source, "The source has no plugins by other makers.");
    return true;
}

void report_placed(std::vector<Entry>& ledger, const PluginTally& tally, const PluginSet& for_writer,
                   const ReportDestination& destination) {
    // Every statement about other makers' plug-ins starts from the set_ledger_entry below, and the
    // later calls in this block merge onto it.
    if (const std::uint64_t others_placed = tally.others_placed; others_placed > 0) {
        const std::string placed_phrase = count_phrase(others_placed, "plugin by another maker is", "plugins by other makers are");
        // With settings carried the plug-ins are kept whole; otherwise only their placement and
        // order survive.
        if (destination.carries.plugin_settings)
            set_ledger_entry(ledger, Element::plugin_state, Fate::transferred, placed_phrase + " kept.");
        else
            set_ledger_entry(ledger, Element::plugin_state, Fate::approximated,
                             placed_phrase + " placed in order. Saved settings are not carried.");
        // Counts placed plug-ins by other makers in one switch state. Built-in effects are left
        // out of both switch statements.
        auto with_switch = [&](SwitchState state) {
            return count_if_entries(tally.placed, [&](const PluginEntry& e) { return !is_built_in(e) && e.switch_state == state; });
        };
        if (std::uint64_t off = with_switch(SwitchState::switched_off); off > 0)
            merge_ledger_entry(ledger, Element::plugin_state, Fate::transferred,
                               off == 1 ? "1 of them was switched off in your original and is written switched off."
                                        : std::to_string(off) +
                                              " of them were switched off in your original and are written switched off.");
        // An undetermined switch is written as on, so this part is only approximated.
        if (std::uint64_t unsure = with_switch(SwitchState::undetermined); unsure > 0)
            merge_ledger_entry(ledger, Element::plugin_state, Fate::approximated,
                               unsure == 1 ? "Whether 1 of them was switched off in your original could not be read, so it "
                                             "is written switched on."
                                           : "Whether " + std::to_string(unsure) +
                                                 " of them were switched off in your original could not be read, so they "
                                                 "are written switched on.");
        // Counted over the writer's chains with built-in entries included, so a shared slot among
        // built-in effects also makes a track's order unsure.
        if (std::uint64_t unsure_order_tracks = chains_of_unsure_order(for_writer.chains, *destination.adapter); unsure_order_tracks > 0)
            merge_ledger_entry(ledger, Element::plugin_state, Fate::approximated,
                               unsure_order_tracks == 1 ? "The order of 1 track's plugins is not sure, so they keep the order found."
                                      : "The order of " + std::to_string(unsure_order_tracks) +
                                            " tracks' plugins is not sure, so they keep the order found.");
    }
    if (tally.built_in_placed > 0)
        set_ledger_entry(ledger, Element::stock_plugins, Fate::transferred,
                         count_phrase(tally.built_in_placed, "built-in effect is", "built-in effects are") + " kept.");
}

// Plug-ins by other makers on carried tracks that the writer does not place.
void report_others_not_carried(std::vector<Entry>& ledger, const PluginTally& tally, const DestinationAdapter& destination) {
    const bool places = tally.placed_by_writer;
    // Not carried is the source count minus those placed, minus those on tracks not written, each
    // step stopping at zero. For example, 7 in the source, 3 placed and 2 left out give 2.
    const std::uint64_t others_not_carried =
        less_held(less_held(tally.in_source.by_other_makers, tally.others_placed), tally.of_tracks_not_written.by_other_makers);
    if (others_not_carried == 0) return;
    std::vector<PluginEntry> described;
    // With a placing writer, the entries described are the written ones the destination refuses;
    // without one, they are every other maker's entry in the source chains.
    if (places) {
        for (const PluginEntry& entry : tally.written)
            if (!is_built_in(entry) && !destination.accepts_plugin(entry)) described.push_back(entry);
    } else {
        for (const PluginEntry& entry : chain_entries(tally.source.chains))
            if (!is_built_in(entry)) described.push_back(entry);
    }
    // Counts saved settings over all of the source's other-maker plug-ins, not only the ones not
    // carried.
    const std::uint64_t others_with_settings = tally.in_source.with_settings;
    const std::string advice = others_not_carried == 1 ? "Add it in the new program and set it again." : "Add them in the new program and set them again.";
    const std::string saved = others_with_settings > 0 ? ", " + std::to_string(others_with_settings) + " with saved settings" : "";
    const std::string verb(agreeing(others_not_carried, "is", "are"));
    const Fate others_fate = tally.others_fate();
    // Kinds are named only when the described entries match the not-carried count exactly;
    // otherwise only a count is given.
    if (described.size() == others_not_carried) {
        const std::string kinds = kinds_text(described);
        // A placing writer merges under the tally's fate, since others may have been placed.
        // Without one, the whole entry is set to lost and mentions the saved settings.
        if (places)
            merge_ledger_entry(ledger, Element::plugin_state, others_fate,
                               kinds + " " + verb + " not carried over, because Porterly does not write " +
                                   (others_not_carried == 1 ? "that kind of plugin" : "those kinds of plugins") + " to this program yet. " + advice);
        else
            set_ledger_entry(ledger, Element::plugin_state, Fate::lost, kinds + " " + verb + " not carried over" + saved + ". " + advice);
    } else if (places) {
        merge_ledger_entry(ledger, Element::plugin_state, others_fate,
                           count_phrase(others_not_carried, "plugin is", "plugins are") + " not carried over, because Porterly does not write " +
                               (others_not_carried == 1 ? "this kind of plugin" : "these kinds of plugins") + " to this program yet. " + advice);
    } else {
        set_ledger_entry(ledger, Element::plugin_state, Fate::lost,
                         count_phrase(others_not_carried, "plugin by another maker is", "plugins by other makers are") + " not carried over" +
                             saved + ". " + advice);
    }
}

// Built-in effects not placed, plug-ins of tracks not written, those used elsewhere and those unread.
void report_not_carried_elsewhere(std::vector<Entry>& ledger, const PluginTally& tally) {
    const bool places = tally.placed_by_writer;
    const Fate others_fate = tally.others_fate();
    const Fate built_in_fate = tally.built_in_fate();
    const std::uint64_t others_left_out = tally.of_tracks_not_written.by_other_makers;
    const std::uint64_t built_in_left_out = tally.of_tracks_not_written.built_in;
    // Same arithmetic as for other makers: 5 built-in effects, 2 placed and 1 left out give 2 not
    // carried.
    const std::uint64_t built_in_not_carried =
        less_held(less_held(tally.in_source.built_in, tally.built_in_placed), built_in_left_out);
    if (built_in_not_carried > 0) {
        const std::string phrase = count_phrase(built_in_not_carried, "built-in effect is", "built-in effects are");
        // Without a placing writer nothing was placed, so the entry is set as plainly lost.
        if (!places)
            set_ledger_entry(ledger, Element::stock_plugins, Fate::lost, phrase + " not carried over.");
        else
            merge_ledger_entry(ledger, Element::stock_plugins, built_in_fate,
                               phrase + " not carried over; only plugins by other makers are written.");
    }
    // The left-out statements are added only when the writer places plug-ins.
    if (places) {
        if (others_left_out > 0)
            merge_ledger_entry(ledger, Element::plugin_state, others_fate,
                               count_phrase(others_left_out, "plugin belonged", "plugins belonged") + " to tracks that were left out.");
        if (built_in_left_out > 0)
            merge_ledger_entry(ledger, Element::stock_plugins, built_in_fate,
                               count_phrase(built_in_left_out, "built-in effect belonged", "built-in effects belonged") +
                                   " to tracks that were left out.");
    }
    const PluginSet& source = tally.source;
    // Unclassified plug-ins used elsewhere are counted together with the other makers' ones.
    const std::uint64_t others_elsewhere = source.elsewhere_by_other_makers + source.elsewhere_unclassified;
    if (others_elsewhere > 0)
        merge_ledger_entry(ledger, Element::plugin_state, others_fate,
                           count_phrase(others_elsewhere, "more plugin is", "more plugins are") +
                               " used somewhere other than a carried track's own effects, and " +
                               std::string(agreeing(others_elsewhere, "is", "are")) + " not carried over.");
    if (const std::uint64_t built_in_elsewhere = source.elsewhere_built_in; built_in_elsewhere > 0)
        merge_ledger_entry(ledger, Element::stock_plugins, built_in_fate,
                           count_phrase(built_in_elsewhere, "more built-in effect is", "more built-in effects are") +
                               " used somewhere other than a carried track's own effects, and " +
                               std::string(agreeing(built_in_elsewhere, "it is", "they are")) + " not carried over.");
    // Unreadable plug-ins are always lost, whatever else was placed.
    if (const std::uint64_t unreadable = tally.in_source.unreadable; unreadable > 0)
        merge_ledger_entry(ledger, Element::plugin_state, Fate::lost,
                           count_phrase(unreadable, "plugin could", "plugins could") + " not be read, so " +
                               std::string(agreeing(unreadable, "it is", "they are")) + " not carried over.");
}

}  // namespace

// Sorts each chain entry into built-in or other maker. Settings are counted only for other makers,
// and the unreadable count is copied straight from the set.
PluginCounts count_plugins(const PluginSet& plugins) {
    PluginCounts counts;
    for (const PluginEntry& entry : chain_entries(plugins.chains)) {
        if (is_built_in(entry)) {
            ++counts.built_in;
        } else {
            ++counts.by_other_makers;
            if (entry.settings) ++counts.with_settings;
        }
    }
    counts.unreadable = plugins.unreadable;
    return counts;
}

void report_plugins(std::vector<Entry>& ledger, const PluginSet& in_source, const PluginSet& for_writer,
                    const PluginCounts& of_tracks_not_written, const ReportDestination& destination) {
    // Order matters: the kinds check can stop the report early, and report_placed runs before the
    // others so their merges add to its statements.
    const PluginTally tally = tally_plugins(in_source, for_writer, of_tracks_not_written, destination);
    if (!report_kinds_in_source(ledger, tally)) return;
    report_placed(ledger, tally, for_writer, destination);
    report_others_not_carried(ledger, tally, *destination.adapter);
    report_not_carried_elsewhere(ledger, tally);
}

}  // namespace porterly::core
