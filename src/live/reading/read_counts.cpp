/*
 * Turns the counts a set reader gathered into report entries, one per count above zero. Each entry
 * is tagged with the model element it concerns and whether that was lost or approximated. The
 * order of the add calls fixes the order of the entries. Texts come either from count_phrase,
 * which is given a singular and a plural form, or from plural_phrase and number, whose wording
 * stays plural; the fade text picks its singular by hand.
 */
#include "live/reading/read_counts.h"

#include <string>
#include <string_view>

namespace porterly::live {

namespace {

using core::Element;
using core::Fate;

// Joins the number and the plural word, with no singular case.
std::string plural_phrase(std::uint64_t n, std::string_view plural) {
    return std::to_string(n) + " " + std::string(plural);
}

void add(std::vector<core::Entry>& notes, std::uint64_t n, Element element, Fate fate, std::string text) {
    // Zero counts add nothing, so a set with nothing to report gives no entries.
    if (n >= 1) notes.push_back(core::Entry{element, fate, std::move(text)});
}

}  // namespace

void append_count_notes(const SetCounts& c, std::vector<core::Entry>& notes) {
    using core::count_phrase;
    // number is used where the sentence keeps its plural wording for every count.
    auto number = [](std::uint64_t n) { return std::to_string(n); };
    add(notes, c.session_view_clips, Element::tracks, Fate::lost,
        plural_phrase(c.session_view_clips, "clips") +
            " in Session View were not carried. Only what sits on the Arrangement timeline is.");
    add(notes, c.clips_with_curves, Element::automation, Fate::lost,
        count_phrase(c.clips_with_curves, "clip has", "clips each have") +
            " a curve inside it (volume, controller or pitch bend) that is not carried.");
    add(notes, c.notes_with_chance, Element::midi_notes, Fate::approximated,
        count_phrase(c.notes_with_chance, "note has", "notes have") +
            " chance or velocity range settings that are not carried; they play at their set strength.");
    add(notes, c.pitched_audio_clips, Element::time_stretch, Fate::lost,
        count_phrase(c.pitched_audio_clips, "audio clip is", "audio clips are") + " shifted in pitch that is not carried.");
    add(notes, c.clips_without_length, Element::tracks, Fate::lost,
        count_phrase(c.clips_without_length, "clip was", "clips were") + " left out because they have no length.");
    // Instruments and effects share one count and one Element::instruments entry.
    add(notes, c.devices, Element::instruments, Fate::lost,
        plural_phrase(c.devices, "instruments and effects") + " on the tracks are not carried.");
    add(notes, c.automation_lanes, Element::automation, Fate::lost,
        number(c.automation_lanes) + " lanes of automation are not carried.");
    add(notes, c.group_and_return_tracks, Element::folders, Fate::lost,
        number(c.group_and_return_tracks) + " group and return tracks are not carried.");
    add(notes, c.unreadable_audio_clips, Element::audio_regions, Fate::lost,
        number(c.unreadable_audio_clips) + " audio clips were left out because their files could not be found or read.");
    add(notes, c.stretched_clips, Element::time_stretch, Fate::approximated,
        number(c.stretched_clips) +
            " audio clips are stretched by Live to follow the tempo. They keep their place and length and play at "
            "their original speed.");
    add(notes, c.clips_with_fades, Element::fades, Fate::approximated,
        (c.clips_with_fades == 1 ? std::string("1 audio clip has") : number(c.clips_with_fades) + " audio clips have") +
            " fades. Their lengths are carried at the set's first tempo; their curve shape is not.");
    add(notes, c.looped_clips, Element::midi_notes, Fate::approximated,
        number(c.looped_clips) + " looped clips play once, not repeated.");
    add(notes, c.notes_past_clip_end, Element::midi_notes, Fate::approximated,
        number(c.notes_past_clip_end) + " notes run past the end of their clip and are kept whole.");
    add(notes, c.left_out_notes, Element::midi_notes, Fate::lost,
        number(c.left_out_notes) + " switched-off, unreadable or out-of-range notes were left out.");
}

}  // namespace porterly::live
