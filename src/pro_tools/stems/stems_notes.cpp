/*
 * Turns a StemsOutcome and the timing data into the report's notes and the read-me instructions.
 * stems_notes adds notes in a fixed order, each only when its count or condition is present, and
 * uses counted for singular and plural wording. instructions_text numbers the steps for opening
 * the result. Its first steps differ depending on whether a notes session was written, and it ends
 * by listing the audio files.
 */
#include "pro_tools/stems/stems_notes.h"

#include <cstdio>

#include "core/time/exact_time.h"
#include "pro_tools/stems/stems_writer.h"

namespace porterly::pro_tools {

namespace {

using core::Element;
using core::Fate;

// A count of one takes the singular, giving "1 automation lane is"; any other count takes the
// plural.
std::string counted(std::uint64_t count, std::string_view singular, std::string_view plural) {
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

// Builds up to two sentences, joined by a space when both apply: lanes rendered into the audio
// first, then lanes on tracks without audio.
std::string automation_text(const StemsOutcome& outcome) {
    std::string text;
    if (outcome.lanes_on_audio_tracks > 0)
        text = counted(outcome.lanes_on_audio_tracks, "automation lane is", "automation lanes are") +
               " applied into the rendered audio files; the Pro Tools session itself holds no automation.";
    if (outcome.lanes_elsewhere > 0) {
        const bool one = outcome.lanes_elsewhere == 1;
        if (!text.empty()) text += " ";
        text += counted(outcome.lanes_elsewhere, "automation lane sits", "automation lanes sit") + " on " +
                (one ? "a track" : "tracks") + " with no audio, so there was nothing to apply " + (one ? "it" : "them") +
                " to.";
    }
    return text;
}

}  // namespace

std::vector<core::Entry> stems_notes(const core::TimingSet& timing, const StemsOutcome& outcome) {
    std::vector<core::Entry> notes;
    auto add = [&](Element element, Fate fate, std::string text) { notes.push_back({element, fate, std::move(text)}); };
    // Any lane on an audio track makes the automation note approximated; when every lane is
    // elsewhere the note is lost.
    auto add_automation = [&] {
        if (outcome.lanes_on_audio_tracks + outcome.lanes_elsewhere > 0)
            add(Element::automation, outcome.lanes_on_audio_tracks > 0 ? Fate::approximated : Fate::lost,
                automation_text(outcome));
    };
    // Without audio the mute note comes first.
    if (!outcome.without_audio) add_automation();
    // Note tracks carry no mute into the notes session, so each muted one is reported as lost.
    if (outcome.session_written && outcome.muted_note_tracks > 0)
        add(Element::track_states, Fate::lost,
            outcome.muted_note_tracks == 1
                ? "Mute is not carried over: 1 muted note track opens unmuted in Pro Tools."
                : "Mute is not carried over: " + std::to_string(outcome.muted_note_tracks) +
                      " muted note tracks open unmuted in Pro Tools.");
    if (outcome.without_audio) add_automation();
    // The wording depends on whether any stem file was written for those tracks.
    if (outcome.session_written && outcome.some_track_only_audio)
        add(Element::tracks, Fate::approximated,
            outcome.files_written > 0
                ? "Tracks that hold only audio are not in the notes session; their audio files are named with the "
                  "track's number and name."
                : "Tracks that hold only audio are not in the notes session, and no audio was written for them.");
    if (outcome.renamed_tracks > 0)
        add(Element::tracks, Fate::approximated,
            counted(outcome.renamed_tracks, "track name held", "track names held") +
                " characters that Pro Tools sessions cannot carry; each was replaced by a space.");
    if (!timing.markers.empty())
        add(Element::markers, Fate::lost, "Markers are not carried over; Pro Tools sessions written here have none.");
    if (timing.time_signatures.size() >= 2)
        add(Element::meter_map, Fate::lost, "Time signature changes are not carried over.");
    // Reported only when a notes session exists, since that session is what keeps just the first
    // tempo.
    if (timing.tempo_points.size() >= 2 && outcome.session_written)
        add(Element::tempo_map, Fate::approximated,
            outcome.files_written > 0
                ? "The audio follows the tempo changes, but the notes session keeps the first tempo only."
                : "Tempo changes are not carried over; the notes session keeps the first tempo only.");
    // Pan and solo are looked for across every track's mix state, with or without audio, and each
    // gives at most one note.
    bool panned = false;
    bool soloed = false;
    for (const core::MixState& state : timing.mix_states) {
        panned = panned || state.pan != 0.0;
        soloed = soloed || state.solo;
    }
    if (panned) add(Element::pan, Fate::lost, "Pan is not carried over; the audio files are written as recorded.");
    if (soloed)
        add(Element::track_states, Fate::approximated,
            "Solo is not carried over; muted tracks are left out of the audio files.");
    const StemCounts& counts = outcome.counts;
    // A muted audio track stays silent, but as a missing file it can no longer be unmuted.
    if (counts.muted_tracks > 0)
        add(Element::track_states, Fate::approximated,
            counted(counts.muted_tracks, "muted audio track is", "muted audio tracks are") +
                " left out of the audio files instead of being written muted.");
    // One entry per region count, with its singular and plural text; each nonzero count adds a
    // note in this order.
    const std::pair<std::uint64_t, std::pair<std::string_view, std::string_view>> counted_notes[] = {
        {counts.muted, {"muted audio region was left out.", "muted audio regions were left out."}},
        {counts.other_rate,
         {"audio region in a different sample rate or channel layout from its track's first region was left out.",
          "audio regions in a different sample rate or channel layout from their track's first region were left "
          "out."}},
        {counts.shortened,
         {"audio region ran past the end of its file and was shortened.",
          "audio regions ran past the end of their files and were shortened."}},
        {outcome.clips_of_missing_tracks,
         {"audio region belonged to a track the session does not have and was left out.",
          "audio regions belonged to tracks the session does not have and were left out."}},
    };
    for (const auto& [count, texts] : counted_notes)
        if (count > 0) add(Element::audio_regions, Fate::approximated, counted(count, texts.first, texts.second));
    return notes;
}

std::string instructions_text(bool session_written, std::uint32_t first_sample_rate, double tempo,
                              const std::vector<std::string>& files) {
    std::vector<std::string> steps;
    // With a notes session the user opens it; otherwise they must create a new session at the
    // given sample rate and tempo.
    if (session_written) {
        steps.push_back("Open session.ptx in Pro Tools. It holds the music notes.");
    } else {
        char tempo_text[64];
        // The tempo is formatted with two decimals, so 120 becomes "120.00".
        std::snprintf(tempo_text, sizeof tempo_text, "%.2f", tempo);
        steps.push_back("In Pro Tools choose File, then New Session. Set the sample rate to " +
                        std::to_string(first_sample_rate) + " Hz.");
        steps.push_back(std::string("Set the tempo to ") + tempo_text + " beats per minute.");
    }
    steps.push_back("Choose File, then Import, then Audio, and select every file in the folder named " +
                    std::string(audio_folder_name) + ".");
    steps.push_back("Choose to add them as new tracks, and set the location to Session Start.");
    steps.push_back("The files line up with each other and with the tempo. Each holds one track's audio from the start "
                    "of the session, with its level and fades already applied.");
    std::string text = "How to open this in Pro Tools\n\n";
    // Steps are numbered from 1, one per line, and the file names follow, also one per line.
    for (std::size_t i = 0; i < steps.size(); ++i) text += std::to_string(i + 1) + ". " + steps[i] + "\n";
    text += "\nFiles:\n";
    for (const std::string& file : files) text += file + "\n";
    return text;
}

}  // namespace porterly::pro_tools
