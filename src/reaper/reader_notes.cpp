/*
 * Turns the counts gathered while reading a REAPER project (ReadTally) and the project-wide
 * findings (ProjectSurvey) into report notes, each a sentence with an element and a fate.
 * reader_notes runs the audio, MIDI and mix groups in that order, then the tempo notes, all into
 * one Notes collector, so the report keeps that order. Each count-based note appears only when its
 * count is above zero. Its wording agrees in number through core::count_phrase and the local
 * helper they. The fates separate what was lost, what was kept approximately and what was carried
 * over as REAPER plays it.
 */
#include "reaper/reader_notes.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/report/ledger.h"

namespace porterly::reaper {

namespace {

using core::Element;
using core::Fate;

// Chooses the singular or plural wording by n through core::agreeing. It supplies the pronouns and
// verbs that follow a count phrase.
std::string they(std::uint64_t n, std::string_view singular, std::string_view plural) {
    return std::string(core::agreeing(n, singular, plural));
}

// Converts seconds to milliseconds with at most three decimals and no trailing zeros. For example,
// 0.0015 s gives "1.500", then "1.5 ms", and 0.002 s gives "2 ms".
std::string milliseconds(double seconds) {
    double ms = seconds * 1000.0;
    // Values that %.3f would print as 0.000, and negative values, get a fixed phrase instead.
    if (ms < 0.0005) return "less than 0.001 ms";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", ms);
    std::string value = text;
    while (value.back() == '0') value.pop_back();
    // Removes a bare point left after its zeros were stripped, so "2." becomes "2".
    if (value.back() == '.') value.pop_back();
    return value + " ms";
}

std::string decibels(double gain) {
    // The negated test also catches NaN, so zero, negative and NaN gains all read "silent".
    if (!(gain > 0.0)) return "silent";
    char text[64];
    // %+ forces a sign. A gain of 0.5 gives "-6.0 dB"; a gain of 2.0 gives "+6.0 dB".
    std::snprintf(text, sizeof text, "%+.1f dB", 20.0 * std::log10(gain));
    return text;
}

// " did not fall on the grid ..., so they moved to it by at most ..." for places counted in `moves`.
std::string grid_phrase(const GridMoves& moves, std::uint32_t ticks_per_quarter) {
    // With 960 ticks per quarter, a count of 2 and a largest move of 0.0015 s, this gives " did
    // not fall on the grid of 1/960 of a beat, so they moved to it by at most 1.5 ms". Callers put
    // the count phrase before it and the closing text after it.
    return " did not fall on the grid of 1/" + std::to_string(ticks_per_quarter) + " of a beat, so " +
           they(moves.count, "it", "they") + " moved to it by at most " + milliseconds(moves.largest);
}

// Collects the entries in the order they are added. take moves them out, so it is called once, at
// the end.
class Notes {
public:
    void add(Element element, Fate fate, std::string text) {
        core::push_ledger_entry(entries_, element, fate, std::move(text));
    }
    std::vector<core::Entry> take() { return std::move(entries_); }

private:
    std::vector<core::Entry> entries_;
};

void audio_notes(Notes& notes, const ReadTally& tally, const ProjectSurvey& survey) {
    // A loss among kept clips leaves audio kept approximately; with no clip kept, audio is lost.
    const Fate partial = tally.clips > 0 ? Fate::approximated : Fate::lost;
    // The shared "no audio regions" note appears only when no clip was kept and none was dropped
    // for a missing or unreadable source. That note supplies its own element and fate.
    if (tally.clips == 0 && tally.missing_items == 0 && tally.unreadable_sources == 0) {
        core::Entry none = core::no_audio_regions_note();
        notes.add(none.element, none.fate, std::move(none.plain));
    }
    // Two separate counts are used, one for the items and one for the distinct files they use, so
    // three regions sharing two missing files are counted as 3 and 2.
    if (std::uint64_t n = tally.missing_items; n > 0) {
        notes.add(Element::audio_regions, partial,
                  core::count_phrase(n, "audio region uses", "audio regions use") + " " +
                      core::count_phrase(tally.missing_files, "audio file", "audio files") +
                      " that could not be found beside the project, so " + they(n, "it was", "they were") +
                      " left out.");
    }
    // The same partial fate applies here: the note reads as lost only when no clip survived.
    if (std::uint64_t n = tally.unreadable_sources; n > 0) {
        notes.add(Element::audio_regions, partial,
                  core::count_phrase(n, "item uses a source", "items use sources") +
                      " that Porterly cannot read (only WAV files and MIDI are read), so " +
                      they(n, "it was", "they were") + " left out.");
    }
    if (std::uint64_t n = tally.empty_items; n > 0) {
        notes.add(Element::audio_regions, partial,
                  core::count_phrase(n, "empty or text item has", "empty or text items have") +
                      " no audio or MIDI, so " + they(n, "it was", "they were") + " left out.");
    }
    // From here on, each audio note is approximated whatever the number of kept clips, because the
    // clips themselves are kept and only the named setting is dropped.
    if (std::uint64_t n = tally.other_takes; n > 0) {
        notes.add(Element::audio_regions, Fate::approximated,
                  core::count_phrase(n, "take that does", "takes that do") + " not play in REAPER " +
                      they(n, "is", "are") + " not carried over; each item keeps only the take that plays.");
    }
    if (std::uint64_t n = tally.flipped_clips; n > 0) {
        notes.add(Element::audio_regions, Fate::approximated,
                  core::count_phrase(n, "audio item plays", "audio items play") + " with " +
                      they(n, "its", "their") + " polarity flipped in REAPER, which is not carried over.");
    }
    if (std::uint64_t n = tally.channel_mode_clips; n > 0) {
        notes.add(Element::audio_regions, Fate::approximated,
                  core::count_phrase(n, "audio item plays", "audio items play") + " " +
                      they(n, "its file's", "their files'") +
                      " channels mixed, swapped or one of them alone in REAPER, which is not carried over.");
    }
    if (std::uint64_t n = tally.looped_clips; n > 0) {
        notes.add(Element::audio_regions, Fate::approximated,
                  core::count_phrase(n, "audio item loops its file", "audio items loop their files") +
                      " in REAPER; the new project plays " + they(n, "it", "each") +
                      " once, with silence after its end.");
    }
    if (std::uint64_t n = tally.renamed_items; n > 0) {
        notes.add(Element::audio_regions, Fate::approximated,
                  core::count_phrase(n, "audio item name", "audio item names") + " " + they(n, "is", "are") +
                      " not carried over.");
    }
    // The edges and fades moved to the grid share one count and one largest move.
    if (std::uint64_t n = tally.audio_moves.count; n > 0) {
        notes.add(Element::audio_regions, Fate::approximated,
                  core::count_phrase(n, "place of an audio item (an edge or a fade)",
                                     "places of audio items (edges and fades)") +
                      grid_phrase(tally.audio_moves, tally.ticks_per_quarter) + ".");
    }
    // The note appears only when the survey found a forced rate, and it prints that rate as read.
    if (survey.forced_sample_rate) {
        notes.add(Element::audio_regions, Fate::approximated,
                  "This project is set to run at " + std::to_string(*survey.forced_sample_rate) +
                      " Hz in REAPER; that setting is not carried over.");
    }
    // Stretching and pitch shifting are filed under time_stretch as lost, unlike the audio-region
    // notes above.
    if (std::uint64_t n = tally.stretched_clips; n > 0) {
        notes.add(Element::time_stretch, Fate::lost,
                  core::count_phrase(n, "audio region was", "audio regions were") +
                      " time-stretched in REAPER, which is not carried over. " +
                      they(n, "It plays at its", "They play at their") + " original speed, so " +
                      they(n, "it", "they") + " may not line up with the beat as " + they(n, "it", "they") +
                      " did in REAPER.");
    }
    if (std::uint64_t n = tally.pitched_clips; n > 0) {
        notes.add(Element::time_stretch, Fate::lost,
                  core::count_phrase(n, "audio region is", "audio regions are") +
                      " pitch-shifted in REAPER, which is not carried over; " +
                      they(n, "it plays at its", "they play at their") + " original pitch.");
    }
}

void midi_notes(Notes& notes, const ReadTally& tally, const core::ReadOptions& options) {
    const MidiPlacementTally& placed = tally.placement;
    if (std::uint64_t n = tally.notes_before_first_track; n > 0) {
        notes.add(Element::midi_notes, Fate::lost,
                  core::count_phrase(n, "MIDI note comes", "MIDI notes come") + " before the first track, so " +
                      they(n, "it was", "they were") + " left out.");
    }
    // The wording follows the reader option: with leave_out_muted_regions set, the notes were
    // dropped; without it, they were kept and unmuted.
    if (std::uint64_t n = tally.muted_midi_items; n > 0) {
        notes.add(Element::midi_notes, Fate::approximated,
                  core::count_phrase(n, "MIDI item is", "MIDI items are") + " muted in your project; " +
                      they(n, "its", "their") +
                      (options.leave_out_muted_regions ? " notes were left out as you chose."
                                                       : " notes are kept and are no longer muted."));
    }
    if (std::uint64_t n = tally.controller_changes; n > 0) {
        notes.add(Element::midi_notes, Fate::approximated,
                  core::count_phrase(n, "controller change", "controller changes") + " (sustain pedal and similar) " +
                      they(n, "is", "are") + " not carried over.");
    }
    if (std::uint64_t n = tally.other_midi_events; n > 0) {
        notes.add(Element::midi_notes, Fate::approximated,
                  core::count_phrase(n, "other MIDI event", "other MIDI events") +
                      " (pitch bend, program change, aftertouch, system or text data) " + they(n, "is", "are") +
                      " not carried over.");
    }
    // This counts single muted notes, separately from the muted items above.
    if (std::uint64_t n = tally.muted_notes; n > 0) {
        notes.add(Element::midi_notes, Fate::approximated,
                  core::count_phrase(n, "muted note is", "muted notes are") + " left out, as REAPER does not play " +
                      they(n, "it", "them") + ".");
    }
    if (std::uint64_t n = tally.renamed_midi_items; n > 0) {
        notes.add(Element::midi_notes, Fate::approximated,
                  core::count_phrase(n, "MIDI item name", "MIDI item names") + " " + they(n, "is", "are") +
                      " not carried over.");
    }
    if (std::uint64_t n = tally.midi_items_at_rate; n > 0) {
        notes.add(Element::midi_notes, Fate::approximated,
                  core::count_phrase(n, "MIDI item plays", "MIDI items play") +
                      " at a changed rate in REAPER, which is not carried over; " + they(n, "its", "their") +
                      " notes keep the timing of " + they(n, "its source", "their sources") + ".");
    }
    if (std::uint64_t n = tally.midi_items_own_tempo; n > 0) {
        notes.add(Element::midi_notes, Fate::approximated,
                  core::count_phrase(n, "MIDI item keeps", "MIDI items keep") + " " + they(n, "its", "their") +
                      " own tempo in REAPER, which is not carried over; " + they(n, "its", "their") +
                      " notes follow the project's tempo.");
    }
    // The placement notes are marked transferred, since each describes writing out what REAPER
    // plays: notes outside an item's bounds, notes cut at an item or loop end, and loops unrolled
    // into notes.
    if (std::uint64_t n = placed.left_out; n > 0) {
        notes.add(Element::midi_notes, Fate::transferred,
                  core::count_phrase(n, "MIDI note lies", "MIDI notes lie") + " outside " + they(n, "its", "their") +
                      " item's bounds, where REAPER does not play " + they(n, "it", "them") + ", so " +
                      they(n, "it was", "they were") + " left out.");
    }
    if (std::uint64_t n = placed.shortened; n > 0) {
        notes.add(Element::midi_notes, Fate::transferred,
                  core::count_phrase(n, "MIDI note is", "MIDI notes are") + " cut short where " +
                      they(n, "its", "their") + " item or loop ends, as REAPER plays " + they(n, "it", "them") + ".");
    }
    // The parentheses give a second count, the notes added by the repeats, besides the number of
    // looped items.
    if (std::uint64_t n = placed.looped_items; n > 0) {
        notes.add(Element::midi_notes, Fate::transferred,
                  core::count_phrase(n, "looped MIDI item is", "looped MIDI items are") +
                      " written out as repeated notes (" +
                      core::count_phrase(placed.repeated_notes, "note", "notes") + " in the repeats).");
    }
    // Loops beyond the number of repeats that are written out lose their later repeats, so this
    // note is approximated rather than transferred.
    if (std::uint64_t n = placed.capped_items; n > 0) {
        notes.add(Element::midi_notes, Fate::approximated,
                  core::count_phrase(n, "looped MIDI item repeats", "looped MIDI items repeat") +
                      " more often than Porterly writes out, so " + they(n, "its", "their") +
                      " later repeats are left out.");
    }
    // The note ends by saying that the notes inside each moved item shifted with it.
    if (std::uint64_t n = tally.midi_moves.count; n > 0) {
        notes.add(Element::midi_notes, Fate::approximated,
                  core::count_phrase(n, "MIDI item place (a start, an end or an offset)",
                                     "MIDI item places (starts, ends and offsets)") +
                      grid_phrase(tally.midi_moves, tally.ticks_per_quarter) + ", and " + they(n, "its", "their") +
                      " notes with " + they(n, "it", "them") + ".");
    }
}

void mix_notes(Notes& notes, const ReadTally& tally, const ProjectSurvey& survey) {
    if (std::uint64_t n = tally.take_envelopes; n > 0) {
        notes.add(Element::automation, Fate::approximated,
                  core::count_phrase(n, "take envelope", "take envelopes") +
                      " (volume, pan or pitch changes within an item) " + they(n, "is", "are") + " not carried over.");
    }
    // An exact comparison, so any master volume other than unity gets a note, including 0, which
    // the note shows as "silent".
    if (survey.master_volume != 1.0)
        notes.add(Element::volume, Fate::approximated,
                  "The master track's volume (" + decibels(survey.master_volume) + ") is not carried over.");
    if (std::uint64_t n = survey.flipped_tracks; n > 0) {
        notes.add(Element::volume, Fate::approximated,
                  core::count_phrase(n, "track plays", "tracks play") + " with " + they(n, "its", "their") +
                      " polarity flipped in REAPER, which is not carried over.");
    }
    if (std::uint64_t n = tally.midi_items_with_mix; n > 0) {
        notes.add(Element::volume, Fate::approximated,
                  core::count_phrase(n, "MIDI item has its", "MIDI items have their") +
                      " own volume or pan in REAPER, which is not carried over.");
    }
    // Any pan other than exactly 0.0 gets a note without a value.
    if (survey.master_pan != 0.0)
        notes.add(Element::pan, Fate::approximated, "The master track's pan is not carried over.");
    if (std::uint64_t n = tally.panned_clips; n > 0) {
        notes.add(Element::pan, Fate::approximated,
                  core::count_phrase(n, "audio item has its", "audio items have their") +
                      " own pan in REAPER, which is not carried over; " + they(n, "it plays", "they play") +
                      " with the track's pan only.");
    }
    if (survey.master_muted)
        notes.add(Element::track_states, Fate::approximated,
                  "The master track is muted in REAPER; that is not carried over.");
    // Regions are counted by the survey and reported under markers, because only their starts
    // survive as markers.
    if (std::uint64_t n = survey.regions; n > 0) {
        notes.add(Element::markers, Fate::approximated,
                  core::count_phrase(n, "REAPER region has", "REAPER regions have") +
                      " only " + they(n, "its start", "their starts") + " carried, as a marker; " +
                      they(n, "its end is", "their ends are") + " not carried over.");
    }
    if (std::uint64_t n = tally.marker_moves.count; n > 0) {
        notes.add(Element::markers, Fate::approximated,
                  core::count_phrase(n, "marker place", "marker places") +
                      grid_phrase(tally.marker_moves, tally.ticks_per_quarter) + ".");
    }
    // Spelled out by hand rather than with count_phrase, so that the whole sentence agrees in
    // number.
    if (std::uint64_t n = survey.folders; n > 0) {
        notes.add(Element::folders, Fate::lost,
                  n == 1 ? std::string("1 folder track becomes a plain track, so its volume, pan and effects no "
                                       "longer reach the tracks inside it.")
                         : std::to_string(n) + " folder tracks become plain tracks, so their volume, pan and effects "
                                               "no longer reach the tracks inside them.");
    }
    if (std::uint64_t n = survey.sends; n > 0) {
        notes.add(Element::routing, Fate::lost,
                  core::count_phrase(n, "send between tracks is", "sends between tracks are") + " not carried over.");
    }
    // Each track that skipped the master in REAPER plays through it in the new project.
    if (std::uint64_t n = survey.off_master; n > 0) {
        notes.add(Element::routing, Fate::lost,
                  core::count_phrase(n, "track does", "tracks do") + " not play through the master in REAPER; in "
                      "the new project " + they(n, "it does", "they do") + ".");
    }
}

}  // namespace

// The group order fixes the order of the report: audio, MIDI, mix, then tempo.
std::vector<core::Entry> reader_notes(const ReadTally& tally, const ProjectSurvey& survey,
                                      const core::ReadOptions& options) {
    Notes notes;
    audio_notes(notes, tally, survey);
    midi_notes(notes, tally, options);
    mix_notes(notes, tally, survey);
    // Tempo and time-signature moves share one count and one largest move.
    if (std::uint64_t n = tally.tempo_moves.count; n > 0) {
        notes.add(Element::tempo_map, Fate::approximated,
                  core::count_phrase(n, "tempo or time signature change", "tempo and time signature changes") +
                      grid_phrase(tally.tempo_moves, tally.ticks_per_quarter) + ".");
    }
    // Added after any tempo-move note whenever the project saved no tempo.
    if (!tally.tempo_found) {
        notes.add(Element::tempo_map, Fate::approximated,
                  "This project did not save a tempo, so REAPER's own default of 120 beats a minute is used.");
    }
    // Moves the collected entries out to the caller.
    return notes.take();
}

}  // namespace porterly::reaper
