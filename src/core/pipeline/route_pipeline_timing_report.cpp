// The timing part of a conversion report: tempo, time signatures, markers and the mixer states.

#include <algorithm>
#include <string>

#include "core/pipeline/route_pipeline_report.h"

namespace porterly::core {

namespace {

std::string number(std::uint64_t n) { return std::to_string(n); }

// The first tempo point is the starting tempo, so only the points after it count as changes. For
// example, 3 points and 1 gradual change that are not carried give "3 tempo changes are not
// carried over". If they are carried, they give "2 tempo changes are kept." and then "1 gradual
// tempo change is written as steps."
void report_tempo(std::vector<Entry>& ledger, const TimingSet& timing, bool carried) {
    const std::uint64_t points = timing.tempo_points.size();
    // With no tempo points there are no changes, and the zero guard keeps points - 1 from wrapping
    // around.
    const std::uint64_t changes = points > 0 ? points - 1 : 0;
    const std::uint64_t gradual = timing.gradual_tempo_changes;
    // A single tempo with no gradual change has nothing to report.
    if (points <= 1 && gradual == 0) return;
    if (!carried) {
        const std::uint64_t all = changes + gradual;
        set_ledger_entry(ledger, Element::tempo_map, Fate::lost,
                         count_phrase(all, "tempo change", "tempo changes") + " " + std::string(agreeing(all, "is", "are")) +
                             " not carried over; the first tempo is used throughout.");
        return;
    }
    set_ledger_entry(ledger, Element::tempo_map, Fate::transferred,
                     count_phrase(changes, "tempo change", "tempo changes") + " " +
                         std::string(agreeing(changes, "is", "are")) + " kept.");
    // The approximated statement is merged into the tempo_map entry after the set above.
    if (gradual > 0)
        merge_ledger_entry(ledger, Element::tempo_map, Fate::approximated,
                           count_phrase(gradual, "gradual tempo change", "gradual tempo changes") + " " +
                               std::string(agreeing(gradual, "is", "are")) + " written as steps.");
}

void report_meter_and_markers(std::vector<Entry>& ledger, const TimingSet& timing, bool carried) {
    // A destination without timing starts in 4/4, which keeps a song that is in 4/4 throughout.
    const bool four_four_only = timing.time_signatures.size() == 1 && timing.time_signatures.front() == MeterPoint{0, 4, 4};
    // The opening signature is stated only when it sits at position 0. Without carried timing it
    // is stated only for a song in 4/4 throughout. A lone 3/4 at 0 sent to such a destination gets
    // no statement here.
    if ((carried || four_four_only) && !timing.time_signatures.empty() && timing.time_signatures.front().position == 0) {
        const MeterPoint& first = timing.time_signatures.front();
        set_ledger_entry(ledger, Element::meter_map, Fate::transferred,
                         "Your song's time signature (" + number(first.numerator) + "/" + number(first.denominator) + ") is kept.");
    }
    // Every signature after the first is a change, so 3 signatures give "2 time signature
    // changes".
    if (timing.time_signatures.size() >= 2) {
        const std::uint64_t later = timing.time_signatures.size() - 1;
        const std::string phrase = count_phrase(later, "time signature change", "time signature changes") + " " +
                                   std::string(agreeing(later, "is", "are"));
        if (carried)
            merge_ledger_entry(ledger, Element::meter_map, Fate::transferred, phrase + " kept.");
        else
            set_ledger_entry(ledger, Element::meter_map, Fate::lost, phrase + " not carried over.");
    }
    // The verb and the wording both follow the marker count, giving "1 marker is kept with its
    // name and place." or "4 markers are not carried over.".
    if (const std::uint64_t markers = timing.markers.size(); markers > 0) {
        std::string phrase = !carried        ? "not carried over."
                             : markers == 1 ? "kept with its name and place."
                                            : "kept with their names and places.";
        set_ledger_entry(ledger, Element::markers, carried ? Fate::transferred : Fate::lost,
                         count_phrase(markers, "marker", "markers") + " " + std::string(agreeing(markers, "is", "are")) + " " + phrase);
    }
}

// A destination that applies volume into the audio it writes has nothing to apply the level of
// a track without audio to; the audio statement has said what became of the others.
void report_rendered_volume(std::vector<Entry>& ledger, const TimingSet& timing, std::span<const AudioClip> clips) {
    // A mix state's index is taken as its track number, and a track has audio when any clip names
    // that index. A volume of exactly 1.0 counts as 0 dB. Only tracks with no clip and a different
    // volume are counted.
    const std::vector<MixState>& states = timing.mix_states;
    std::uint64_t silent = 0;
    for (std::size_t track = 0; track < states.size(); ++track) {
        const bool has_audio =
            std::any_of(clips.begin(), clips.end(), [&](const AudioClip& clip) { return clip.track == track; });
        if (!has_audio && states[track].volume != 1.0) ++silent;
    }
    if (silent > 0)
        merge_lost_ledger_entry(ledger, Element::volume,
                                count_phrase(silent, "track", "tracks") + " without audio " +
                                    std::string(agreeing(silent, "has its", "have their")) +
                                    " volume set away from 0 dB, which is not carried over.");
}

void report_mix(std::vector<Entry>& ledger, const TimingSet& timing, std::span<const AudioClip> clips,
                const DestinationCapabilities& carries) {
    const std::uint64_t states = timing.mix_states.size();
    if (states == 0) return;
    // The lambda counts how many mix states have the given bool member set, so one helper serves
    // switched_off, mute and solo.
    const auto count_of = [&](bool MixState::*flag) {
        return static_cast<std::uint64_t>(
            std::count_if(timing.mix_states.begin(), timing.mix_states.end(), [&](const MixState& m) { return m.*flag; }));
    };
    const std::uint64_t off = count_of(&MixState::switched_off);
    const std::string off_phrase =
        count_phrase(off, "switched-off track", "switched-off tracks") + " " + std::string(agreeing(off, "is", "are"));
    // Without timing every mix element is reported lost. Switched-off tracks are mentioned only
    // when there are some.
    if (!carries.timing) {
        merge_lost_ledger_entry(ledger, Element::volume, "Volume is not carried over.");
        merge_lost_ledger_entry(ledger, Element::pan, "Pan is not carried over.");
        merge_lost_ledger_entry(ledger, Element::track_states, "Mute and solo are not carried over.");
        if (off > 0) merge_ledger_entry(ledger, Element::deactivated_tracks, Fate::lost, off_phrase + " not carried over.");
        return;
    }
    if (timing.levels_read) {
        const std::string tracks = count_phrase(states, "track", "tracks");
        // With volume_note, the only volume statement made is for tracks that have no audio.
        if (carries.volume_note)
            report_rendered_volume(ledger, timing, clips);
        else
            set_ledger_entry(ledger, Element::volume, Fate::transferred, "The volume of " + tracks + " is kept.");
        set_ledger_entry(ledger, Element::pan, Fate::transferred, "The pan of " + tracks + " is kept.");
    } else {
        merge_lost_ledger_entry(ledger, Element::volume, "Volume was not read from the source, so it is not carried over.");
        merge_lost_ledger_entry(ledger, Element::pan, "Pan was not read from the source, so it is not carried over.");
    }
    set_ledger_entry(ledger, Element::track_states, Fate::transferred,
                     "Mute and solo are kept (" + number(count_of(&MixState::mute)) + " muted, " +
                         number(count_of(&MixState::solo)) + " soloed).");
    // Switched-off tracks are written muted, so they are reported approximated, not transferred.
    if (off > 0)
        set_ledger_entry(ledger, Element::deactivated_tracks, Fate::approximated,
                         off_phrase + " written muted, because the program has no switched-off state.");
}

}  // namespace

// Tempo and meter follow only carries.timing. The mix step takes all the capabilities because it
// also reads volume_note.
void report_timing(std::vector<Entry>& ledger, const TimingSet& timing, std::span<const AudioClip> clips,
                   const DestinationCapabilities& carries) {
    report_tempo(ledger, timing, carries.timing);
    report_meter_and_markers(ledger, timing, carries.timing);
    report_mix(ledger, timing, clips, carries);
}

}  // namespace porterly::core
