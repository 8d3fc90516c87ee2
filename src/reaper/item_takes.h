#pragma once
// The takes of a REAPER item. The item's own fields and its first take's fields come first; each
// "TAKE" line starts a further take ("TAKE SEL" marks the one that plays). Each take has its own
// fields (SOFFS, VOLPAN, NAME ...) and its own source chunk.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "reaper/project_text.h"

namespace porterly::reaper {

struct TakeSource {
    std::string_view kind;                     // "WAVE", "MIDI", "MP3" ...; empty when the opener has none
    std::vector<std::string_view> body_lines;  // the lines between the opener and its closer

    // The first line's FILE value, nothing when the source has none.
    std::optional<std::string_view> file() const;
};

struct TakeSection {
    KeyMap keys;                       // key lines outside nested chunks; the first line of a key wins
    std::optional<TakeSource> source;  // the last source chunk of the take
    std::optional<std::string_view> name;  // the first NAME value, unquoted
    std::uint64_t envelopes = 0;           // take envelopes (volume, pan, mute, pitch ...)
    bool selected = false;
};

struct ItemTakes {
    std::vector<TakeSection> sections;  // never empty: the first holds the item's own fields too

    // The take that plays: the first one marked selected, else the first.
    const TakeSection& selected() const;
};

// Splits an item's body into its takes. Lines of nested chunks other than sources (take effects,
// take envelopes, notes) belong to those chunks and are not read as fields.
ItemTakes read_item_takes(std::string_view body);

}  // namespace porterly::reaper
