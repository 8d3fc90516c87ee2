// The plug-in part of a conversion report.

#include <array>
#include <set>
#include <utility>

#include "core/pipeline/route_pipeline_report.h"
#include "core/model/session_subsets.h"

namespace porterly::core {

namespace {

bool is_built_in(const PluginEntry& entry) { return entry.format == PluginFormat::built_in; }

std::uint64_t less_held(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

std::vector<PluginEntry> chain_entries(std::span<const PluginChain> chains) {
    std::set<std::uint64_t> counted;
    return counted_chain_entries(chains, counted);
}

template <class Test>
std::uint64_t count_if_entries(std::span<const PluginEntry> entries, Test test) {
    std::uint64_t count = 0;
    for (const PluginEntry& entry : entries)
        if (test(entry)) ++count;
    return count;
}

// Chains in which two entries share a place (MIDI effect or not, and slot) and one is placed.
std::uint64_t chains_of_unsure_order(std::span<const PluginChain> chains, const DestinationAdapter& destination) {
    std::set<std::uint64_t> counted;
    std::uint64_t unsure = 0;
    for (const PluginChain& chain : chains) {
        if (chain.key && !counted.insert(*chain.key).second) continue;
        std::set<std::pair<bool, std::uint32_t>> places;
        bool shared = false;
        bool placed = false;
        for (const PluginEntry& entry : chain.entries) {
            shared |= !places.insert({entry.role == PluginRole::midi_effect, entry.slot}).second;
            placed |= destination.accepts_plugin(entry);
        }
        if (shared && placed) ++unsure;
    }
    return unsure;
}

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
        if (i > 0) text += i + 1 == phrases.size() ? " and " : ", ";
        text += phrases[i];
    }
    return text;
}

}  // namespace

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

void report_plugins(std::vector<Entry>& ledger, const ReportInput& input) {
    const PluginSet& source = input.extras.plugins;
    const PluginCounts counts = count_plugins(source);
    const std::uint64_t a = counts.by_other_makers, b = counts.built_in, s = counts.with_settings, u = counts.unreadable;
    const std::uint64_t e1 = source.elsewhere_by_other_makers, e2 = source.elsewhere_built_in,
                        e3 = source.elsewhere_unclassified;
    if (a + b + u + e1 + e2 + e3 == 0) return;
    if (b + e2 + e3 + u == 0) set_ledger_entry(ledger, Element::stock_plugins, Fate::not_in_source, "The source has no built-in effects.");
    if (a + e1 + e3 + u == 0)
        set_ledger_entry(ledger, Element::plugin_state, Fate::not_in_source, "The source has no plugins by other makers.");

    const DestinationAdapter& destination = *input.destination;
    const bool places = input.carries_plugins;
    const std::vector<PluginEntry> written = places ? chain_entries(input.writer_plugins.chains) : std::vector<PluginEntry>{};
    std::vector<PluginEntry> placed;
    for (const PluginEntry& entry : written)
        if (destination.accepts_plugin(entry)) placed.push_back(entry);
    const std::uint64_t p = count_if_entries(placed, [](const PluginEntry& e) { return !is_built_in(e); });
    const std::uint64_t q = count_if_entries(placed, is_built_in);
    const Fate others_fate = p > 0 ? Fate::approximated : Fate::lost;
    const Fate built_in_fate = q > 0 ? Fate::approximated : Fate::lost;

    if (p > 0) {
        const std::string placed_phrase = count_phrase(p, "plugin by another maker is", "plugins by other makers are");
        if (destination.keeps_plugin_settings())
            set_ledger_entry(ledger, Element::plugin_state, Fate::transferred, placed_phrase + " kept.");
        else
            set_ledger_entry(ledger, Element::plugin_state, Fate::approximated,
                             placed_phrase + " placed in order. Saved settings are not carried.");
        auto with_switch = [&](SwitchState state) {
            return count_if_entries(placed, [&](const PluginEntry& e) { return !is_built_in(e) && e.switch_state == state; });
        };
        if (std::uint64_t off = with_switch(SwitchState::switched_off); off > 0)
            merge_ledger_entry(ledger, Element::plugin_state, Fate::transferred,
                               off == 1 ? "1 of them was switched off in your original and is written switched off."
                                        : std::to_string(off) +
                                              " of them were switched off in your original and are written switched off.");
        if (std::uint64_t unsure = with_switch(SwitchState::undetermined); unsure > 0)
            merge_ledger_entry(ledger, Element::plugin_state, Fate::approximated,
                               unsure == 1 ? "Whether 1 of them was switched off in your original could not be read, so it "
                                             "is written switched on."
                                           : "Whether " + std::to_string(unsure) +
                                                 " of them were switched off in your original could not be read, so they "
                                                 "are written switched on.");
        if (std::uint64_t r = chains_of_unsure_order(input.writer_plugins.chains, destination); r > 0)
            merge_ledger_entry(ledger, Element::plugin_state, Fate::approximated,
                               r == 1 ? "The order of 1 track's plugins is not sure, so they keep the order found."
                                      : "The order of " + std::to_string(r) +
                                            " tracks' plugins is not sure, so they keep the order found.");
    }
    if (q > 0)
        set_ledger_entry(ledger, Element::stock_plugins, Fate::transferred,
                         count_phrase(q, "built-in effect is", "built-in effects are") + " kept.");

    const std::uint64_t x = input.plugins_not_written;
    const std::uint64_t n = less_held(less_held(a, p), x);
    if (n > 0) {
        std::vector<PluginEntry> described;
        if (places) {
            for (const PluginEntry& entry : written)
                if (!is_built_in(entry) && !destination.accepts_plugin(entry)) described.push_back(entry);
        } else {
            for (const PluginEntry& entry : chain_entries(source.chains))
                if (!is_built_in(entry)) described.push_back(entry);
        }
        const std::string advice = n == 1 ? "Add it in the new program and set it again." : "Add them in the new program and set them again.";
        const std::string saved = s > 0 ? ", " + std::to_string(s) + " with saved settings" : "";
        const std::string verb(agreeing(n, "is", "are"));
        if (described.size() == n) {
            const std::string kinds = kinds_text(described);
            if (places)
                merge_ledger_entry(ledger, Element::plugin_state, others_fate,
                                   kinds + " " + verb + " not carried over, because Porterly does not write " +
                                       (n == 1 ? "that kind of plugin" : "those kinds of plugins") + " to this program yet. " + advice);
            else
                set_ledger_entry(ledger, Element::plugin_state, Fate::lost, kinds + " " + verb + " not carried over" + saved + ". " + advice);
        } else if (places) {
            merge_ledger_entry(ledger, Element::plugin_state, others_fate,
                               count_phrase(n, "plugin is", "plugins are") + " not carried over, because Porterly does not write " +
                                   (n == 1 ? "this kind of plugin" : "these kinds of plugins") + " to this program yet. " + advice);
        } else {
            set_ledger_entry(ledger, Element::plugin_state, Fate::lost,
                             count_phrase(n, "plugin by another maker is", "plugins by other makers are") + " not carried over" +
                                 saved + ". " + advice);
        }
    }

    const std::uint64_t y = input.built_in_not_written;
    const std::uint64_t m = less_held(less_held(b, q), y);
    bool skip_left_out = !places;
    if (m > 0) {
        const std::string phrase = count_phrase(m, "built-in effect is", "built-in effects are");
        if (!places)
            set_ledger_entry(ledger, Element::stock_plugins, Fate::lost, phrase + " not carried over.");
        else
            merge_ledger_entry(ledger, Element::stock_plugins, built_in_fate,
                               phrase + " not carried over; only plugins by other makers are written.");
    }
    if (!skip_left_out) {
        if (x > 0)
            merge_ledger_entry(ledger, Element::plugin_state, others_fate,
                               count_phrase(x, "plugin belonged", "plugins belonged") + " to tracks that were left out.");
        if (y > 0)
            merge_ledger_entry(ledger, Element::stock_plugins, built_in_fate,
                               count_phrase(y, "built-in effect belonged", "built-in effects belonged") +
                                   " to tracks that were left out.");
    }

    if (e1 + e3 > 0)
        merge_ledger_entry(ledger, Element::plugin_state, others_fate,
                           count_phrase(e1 + e3, "more plugin is", "more plugins are") +
                               " used somewhere other than a carried track's own effects, and " +
                               std::string(agreeing(e1 + e3, "is", "are")) + " not carried over.");
    if (e2 > 0)
        merge_ledger_entry(ledger, Element::stock_plugins, built_in_fate,
                           count_phrase(e2, "more built-in effect is", "more built-in effects are") +
                               " used somewhere other than a carried track's own effects, and " +
                               std::string(agreeing(e2, "it is", "they are")) + " not carried over.");
    if (u > 0)
        merge_ledger_entry(ledger, Element::plugin_state, Fate::lost,
                           count_phrase(u, "plugin could", "plugins could") + " not be read, so " +
                               std::string(agreeing(u, "it is", "they are")) + " not carried over.");
}

}  // namespace porterly::core
