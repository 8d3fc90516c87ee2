#pragma once
// The fidelity ledger: what became of each element of a project in a conversion, in plain
// sentences, and the short summary the interface shows. Also the count phrases of user texts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace porterly::core {

// The kinds of project content the ledger speaks of; the value is the element's code.
enum class Element : std::uint8_t {
    tracks = 0,
    track_states = 1,
    deactivated_tracks = 2,
    audio_regions = 3,
    midi_notes = 4,
    tempo_map = 5,
    meter_map = 6,
    volume = 7,
    pan = 8,
    automation = 9,
    plugin_state = 10,
    stock_plugins = 11,
    instruments = 12,
    fades = 13,
    time_stretch = 14,
    markers = 15,
    folders = 16,
    routing = 17,
};
inline constexpr std::size_t element_count = 18;

enum class Fate : std::uint8_t {
    transferred = 0,   // kept exactly
    approximated = 1,  // kept, but not identical
    lost = 2,          // not carried over
    not_in_source = 3,
};

// JSON text ("audio_regions") and the name the user reads ("Audio").
std::string_view element_text(Element element);
std::string_view element_label(Element element);
std::optional<Element> element_from_text(std::string_view text);

std::string_view fate_text(Fate fate);
std::optional<Fate> fate_from_text(std::string_view text);
// When two statements about one element meet, the higher rank wins: not_in_source 0,
// transferred 1, approximated 2, lost 3.
std::uint8_t fate_severity(Fate fate);

struct Entry {
    Element element = Element::tracks;
    Fate fate = Fate::transferred;
    std::string plain;  // one or more plain sentences for the user
    bool operator==(const Entry&) const = default;
};

// The text of an entry nothing more specific has been said about; merging treats an entry
// with exactly this text as having no text of its own.
inline constexpr std::string_view generic_ledger_sentence =
    "This conversion does not carry these, if your session has any.";

// The note a source reader adds when the source holds no audio region.
Entry no_audio_regions_note();

// Appends without looking for an earlier entry of the element.
void push_ledger_entry(std::vector<Entry>& ledger, Element element, Fate fate, std::string text);
// Replaces fate and text of the element's first entry, or appends one.
void set_ledger_entry(std::vector<Entry>& ledger, Element element, Fate fate, std::string text);
// Adds a further statement: the more severe fate wins and the text is appended after a blank
// (or replaces the generic sentence). Appends when the element has no entry.
void merge_ledger_entry(std::vector<Entry>& ledger, Element element, Fate fate, std::string text);
// The same merge, except that the entry ends up lost whatever its fate was.
void merge_lost_ledger_entry(std::vector<Entry>& ledger, Element element, std::string text);

struct Group {
    std::string reason;                // the group's heading
    std::vector<std::string> shown;    // labels of the first three entries
    std::uint64_t more = 0;            // entries the shown list leaves out
    std::vector<std::string> details;  // "Label: plain" for every entry, in ledger order
    bool operator==(const Group&) const = default;
};

struct Summary {
    std::string safe;  // always "Your original is unchanged."
    std::uint64_t not_carried_over_count = 0;
    std::optional<Group> kept_exactly;
    std::optional<Group> kept_approximately;
    std::optional<Group> not_carried_over;
    bool operator==(const Summary&) const = default;
};

struct Ledger {
    std::vector<Entry> entries;
    Summary fidelity_summary;
    bool operator==(const Ledger&) const = default;
};

// Entries whose fate is not_in_source appear in no group and are not counted.
Summary summarize_fidelity(std::span<const Entry> entries);

// "1 " and the singular when n is 1, otherwise n in decimal, a blank and the plural.
std::string count_phrase(std::uint64_t n, std::string_view singular, std::string_view plural);
// The word that agrees with n ("is"/"are", "was"/"were", "it is"/"they are").
std::string_view agreeing(std::uint64_t n, std::string_view singular, std::string_view plural);

}  // namespace porterly::core
