/*
 * Keeps the fidelity ledger, a list of entries saying what became of each kind of project content,
 * and reduces it to the grouped summary. Element and fate codes index fixed tables of texts,
 * labels and ranks, so those tables must stay in enum order. Set and both merges touch only the
 * first entry of an element. Merges join sentences and keep the more severe fate.
 * summarize_fidelity then builds one group per fate in ledger order.
 */
#include "core/report/ledger.h"

#include <algorithm>
#include <utility>

namespace porterly::core {

namespace {

struct ElementNames {
    std::string_view text;
    std::string_view label;
};

// Row i must describe Element value i, because element_text and element_label index by the cast
// code and element_from_text casts the found index back into an Element.
constexpr ElementNames element_names[element_count] = {
    {"tracks", "Tracks"},
    {"track_states", "Mute and solo"},
    {"deactivated_tracks", "Switched-off tracks"},
    {"audio_regions", "Audio"},
    {"midi_notes", "Notes"},
    {"tempo_map", "Tempo"},
    {"meter_map", "Time signature"},
    {"volume", "Volume"},
    {"pan", "Pan"},
    {"automation", "Volume curves and other automation"},
    {"plugin_state", "Plugins"},
    {"stock_plugins", "Built-in effects"},
    {"instruments", "Instruments"},
    {"fades", "Fades"},
    {"time_stretch", "Time stretching"},
    {"markers", "Markers"},
    {"folders", "Folders"},
    {"routing", "Sends and buses"},
};

constexpr std::string_view fate_texts[] = {"transferred", "approximated", "lost", "not_in_source"};
constexpr std::uint8_t fate_ranks[] = {1, 2, 3, 0};

// This is a linear search that returns the first entry of the element, so later duplicates
// appended by push_ledger_entry are never reached here; the pointer is valid until the vector
// reallocates.
Entry* first_entry_of(std::vector<Entry>& ledger, Element element) {
    auto found = std::find_if(ledger.begin(), ledger.end(), [&](const Entry& entry) { return entry.element == element; });
    return found == ledger.end() ? nullptr : &*found;
}

void add_statement(Entry& entry, std::string text) {
    // An entry that holds only the generic sentence has nothing of its own, so the new text
    // replaces it. Otherwise the sentences are joined by one blank: "A." and then "B." gives "A.
    // B.".
    if (entry.plain == generic_ledger_sentence) {
        entry.plain = std::move(text);
    } else {
        entry.plain += ' ';
        entry.plain += text;
    }
}

// Labels of the first three matching entries go to shown, and every match gets a "Label: plain"
// detail. With five lost entries, shown has three labels, details has five lines and more is 2. A
// fate with no entries yields no group rather than an empty one.
std::optional<Group> group_of(std::span<const Entry> entries, Fate fate, std::string_view reason) {
    Group group;
    for (const auto& entry : entries) {
        if (entry.fate != fate) continue;
        std::string label(element_label(entry.element));
        if (group.shown.size() < 3) group.shown.push_back(label);
        group.details.push_back(label + ": " + entry.plain);
    }
    if (group.details.empty()) return std::nullopt;
    group.reason = reason;
    group.more = group.details.size() > 3 ? group.details.size() - 3 : 0;
    return group;
}

}  // namespace

std::string_view element_text(Element element) { return element_names[static_cast<std::size_t>(element)].text; }

std::string_view element_label(Element element) { return element_names[static_cast<std::size_t>(element)].label; }

std::optional<Element> element_from_text(std::string_view text) {
    for (std::size_t i = 0; i < element_count; ++i) {
        if (element_names[i].text == text) return static_cast<Element>(i);
    }
    return std::nullopt;
}

std::string_view fate_text(Fate fate) { return fate_texts[static_cast<std::size_t>(fate)]; }

std::optional<Fate> fate_from_text(std::string_view text) {
    for (std::size_t i = 0; i < std::size(fate_texts); ++i) {
        if (fate_texts[i] == text) return static_cast<Fate>(i);
    }
    return std::nullopt;
}

std::uint8_t fate_severity(Fate fate) { return fate_ranks[static_cast<std::size_t>(fate)]; }

Entry no_audio_regions_note() {
    return {Element::audio_regions, Fate::not_in_source, "No audio regions are in the source."};
}

void push_ledger_entry(std::vector<Entry>& ledger, Element element, Fate fate, std::string text) {
    ledger.push_back({element, fate, std::move(text)});
}

void set_ledger_entry(std::vector<Entry>& ledger, Element element, Fate fate, std::string text) {
    if (Entry* entry = first_entry_of(ledger, element)) {
        entry->fate = fate;
        entry->plain = std::move(text);
    } else {
        push_ledger_entry(ledger, element, fate, std::move(text));
    }
}

void merge_ledger_entry(std::vector<Entry>& ledger, Element element, Fate fate, std::string text) {
    Entry* entry = first_entry_of(ledger, element);
    if (entry == nullptr) return push_ledger_entry(ledger, element, fate, std::move(text));
    // Ranks decide, not codes. Merging approximated (2) into transferred (1) gives approximated,
    // while merging transferred into lost leaves lost. Equal ranks keep the old fate, and the text
    // is added either way.
    if (fate_severity(fate) > fate_severity(entry->fate)) entry->fate = fate;
    add_statement(*entry, std::move(text));
}

void merge_lost_ledger_entry(std::vector<Entry>& ledger, Element element, std::string text) {
    Entry* entry = first_entry_of(ledger, element);
    if (entry == nullptr) return push_ledger_entry(ledger, element, Fate::lost, std::move(text));
    // The fate is forced without comparing ranks, so even a not_in_source entry becomes lost.
    entry->fate = Fate::lost;
    add_statement(*entry, std::move(text));
}

Summary summarize_fidelity(std::span<const Entry> entries) {
    Summary summary;
    summary.safe = "Your original is unchanged.";
    // Only lost entries are counted, so this equals the number of details in not_carried_over
    // whenever that group exists.
    summary.not_carried_over_count = static_cast<std::uint64_t>(
        std::count_if(entries.begin(), entries.end(), [](const Entry& entry) { return entry.fate == Fate::lost; }));
    summary.kept_exactly = group_of(entries, Fate::transferred, "Kept exactly: these match your original.");
    summary.kept_approximately = group_of(entries, Fate::approximated,
                                          "Kept approximately: these are close to your original but not identical.");
    summary.not_carried_over = group_of(entries, Fate::lost, "Not carried over: they stay in your original project.");
    return summary;
}

std::string count_phrase(std::uint64_t n, std::string_view singular, std::string_view plural) {
    if (n == 1) return "1 " + std::string(singular);
    return std::to_string(n) + " " + std::string(plural);
}

std::string_view agreeing(std::uint64_t n, std::string_view singular, std::string_view plural) {
    return n == 1 ? singular : plural;
}

}  // namespace porterly::core
