/*
 * Reads a Live set's arrangement into a session model. read_live_set opens the set and requires a
 * main-track tempo between the two limits. It then walks the set's Tracks in order and hands each
 * MIDI or audio track to one SetReader, which appends one SessionTrack per track. For each track,
 * SetReader sorts its ArrangerAutomation elements into clip holders and parameter automation, and
 * sends every clip to read_clip, which collects notes or audio clips and tallies what the model
 * cannot hold into one SetCounts shared by all tracks. Once every track is read, those counts
 * become report notes.
 */
#include "live/reading/set_reader.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/errors/cancellation.h"
#include "core/model/sort_orders.h"
#include "live/container/set_file.h"
#include "live/container/tree_access.h"
#include "live/reading/audio_clips.h"
#include "live/reading/midi_clips.h"
#include "live/reading/read_counts.h"
#include "live/timing/live_time.h"

namespace porterly::live {

namespace {

// Live 9 keeps each automated parameter's breakpoints in the parameter itself; the initial value
// alone (one event before the arrangement starts) is no automation.
bool holds_parameter_automation(Element arranger_automation) {
    // With no Events child there is nothing; two or more points are always automation; a single
    // point counts only if its Time is at or after 0, and a missing Time reads as -1, so a lone
    // event at Time -63072000 is just the initial value and yields false.
    std::optional<Element> events = find_live_element(arranger_automation, "Events");
    if (!events) return false;
    std::vector<Element> points = child_elements(*events);
    if (points.size() > 1) return true;
    return points.size() == 1 && attribute_number(points[0], "Time").value_or(-1.0) >= 0;
}

// The arrangement's clips sit in the main sequencer (MIDI clips under "ClipTimeable", audio
// clips under "Sample"); every other `ArrangerAutomation` belongs to a parameter.
bool holds_arrangement_clips(Element arranger_automation) {
    // Both the holder's name and its parent's name must match, so a "Sample" or "ClipTimeable"
    // outside "MainSequencer" is treated as a parameter.
    Element holder = arranger_automation.parent();
    std::string_view holder_name = holder.name();
    return (holder_name == "ClipTimeable" || holder_name == "Sample") &&
           std::string_view(holder.parent().name()) == "MainSequencer";
}

class SetReader {
public:
    SetReader(std::filesystem::path set_folder, double tempo) : audio_(std::move(set_folder), tempo) {}

    core::Status read_track(Element track, core::SessionModel& session) {
        // Taken before the push_back below, so it equals the position this track will have in
        // session.tracks; audio clips record it as their track.
        const std::uint64_t index = session.tracks.size();
        core::SessionTrack read;
        // A track without an effective name gets an empty name rather than failing.
        read.name = std::string(live_value_text(track, "Name/EffectiveName").value_or(""));
        // Devices and track envelopes are only counted by their children, never read.
        if (std::optional<Element> devices = find_live_element(track, "DeviceChain/DeviceChain/Devices"))
            counts_.devices += child_elements(*devices).size();
        if (std::optional<Element> envelopes = find_live_element(track, "AutomationEnvelopes/Envelopes"))
            counts_.automation_lanes += child_elements(*envelopes).size();
        // A slot counts as a session-view clip only when its ClipSlot/Value has a child; empty
        // slots add nothing.
        for (Element slot : collect_live_elements(track, "ClipSlot")) {
            std::optional<Element> value = find_live_element(slot, "ClipSlot/Value");
            if (value && !child_elements(*value).empty()) ++counts_.session_view_clips;
        }
        for (Element arrangement : collect_live_elements(track, "ArrangerAutomation")) {
            // Any ArrangerAutomation that is not a clip holder adds one automation lane, and only
            // when it holds real breakpoints.
            if (!holds_arrangement_clips(arrangement)) {
                if (holds_parameter_automation(arrangement)) ++counts_.automation_lanes;
                continue;
            }
            std::optional<Element> events = find_live_element(arrangement, "Events");
            if (!events) continue;
            for (Element clip : child_elements(*events)) {
                // Checked before every clip so a long set can be stopped between clips; a
                // cancellation returns before the track is pushed.
                TRY(core::check_cancelled());
                TRY(read_clip(clip, index, read.notes, session.audio_clips));
            }
        }
        // Clips may come in any order, so notes are sorted once after all clips of the track are
        // read.
        core::sort_notes(read.notes);
        session.tracks.push_back(std::move(read));
        return {};
    }

    SetCounts& counts() { return counts_; }

private:
    core::Status read_clip(Element clip, std::uint64_t track, std::vector<core::NoteItem>& notes,
                           std::vector<core::AudioClip>& audio_clips) {
        // A missing CurrentStart or CurrentEnd reads as 0, so a clip lacking either usually fails
        // the start < end test below.
        const double start = live_number_at(clip, "CurrentStart").value_or(0.0);
        const double end = live_number_at(clip, "CurrentEnd").value_or(0.0);
        // Also skips clips ending at or past 2^50 ticks, about 1.17 billion beats at 960,000 ticks
        // a beat, so later tick conversions stay in range.
        if (start >= end || end * live_ticks_per_beat >= static_cast<double>(live_tick_limit)) {
            ++counts_.clips_without_length;
            return {};
        }
        std::optional<Element> curves = find_live_element(clip, "Envelopes/Envelopes");
        if (curves && !child_elements(*curves).empty()) ++counts_.clips_with_curves;
        const std::string_view kind = clip.name();
        if (kind == "AudioClip") {
            // Either pitch value being present and nonzero marks the clip as pitched; a missing
            // value is ignored.
            std::optional<double> coarse = live_number_at(clip, "PitchCoarse");
            std::optional<double> fine = live_number_at(clip, "PitchFine");
            if ((coarse && *coarse != 0) || (fine && *fine != 0)) ++counts_.pitched_audio_clips;
        }
        if (live_flag_at(clip, "Loop/LoopOn")) ++counts_.looped_clips;
        // Only MidiClip and AudioClip contribute content; other kinds are only counted above.
        if (kind == "MidiClip") read_midi_clip_notes(clip, start, end, notes, counts_);
        // The audio reader's status is returned, so an audio clip failure stops reading the whole
        // set.
        if (kind == "AudioClip") return audio_.read(clip, track, start, end, audio_clips, counts_);
        return {};
    }

    // Holds the set folder and tempo for resolving and timing audio clip files.
    AudioClipReader audio_;
    // Shared by every track read; read_live_set turns it into notes after the last track.
    SetCounts counts_;
};

}  // namespace

core::Result<core::SessionModel> read_live_set(const std::filesystem::path& path) {
    // Open failures are returned as they are.
    OpenedSet set = TRY(open_live_set(path));
    std::optional<double> tempo = live_number_at(set.main_track, "DeviceChain/Mixer/Tempo/Manual");
    if (!tempo || *tempo < live_lowest_tempo || *tempo > live_highest_tempo)
        return std::unexpected(core::refuse("read Live Set", "tempo",
                                            "The set has no tempo between 20 and 400 beats a minute",
                                            "Open the set in Live, save a copy, and choose that copy"));

    std::filesystem::path folder = path.parent_path();
    // A bare file name has an empty parent, so audio files are then looked up relative to the
    // current directory.
    if (folder.empty()) folder = ".";
    core::SessionModel session;
    session.tempo = *tempo;
    // The model's note grid is Live's 960,000 ticks a beat.
    session.ticks_per_quarter = live_ticks_per_beat;
    SetReader reader(folder, *tempo);
    if (std::optional<Element> tracks = find_live_element(set.live_set, "Tracks")) {
        for (Element track : child_elements(*tracks)) {
            std::string_view kind = track.name();
            // Return and group tracks are only counted; any other kind is passed over without a
            // count.
            if (kind == "ReturnTrack" || kind == "GroupTrack") ++reader.counts().group_and_return_tracks;
            if (kind == "MidiTrack" || kind == "AudioTrack") TRY(reader.read_track(track, session));
        }
    }
    // A set whose tracks are all return, group or unknown kinds is refused here.
    if (session.tracks.empty())
        return std::unexpected(core::refuse("read Live Set", "tracks", "The set has no audio or MIDI tracks",
                                            "Open the set in Live, save a copy, and choose that copy"));

    append_count_notes(reader.counts(), session.notes);
    // Looks for a count note about audio regions so the generic note below is not added twice.
    bool audio_spoken_of = std::any_of(session.notes.begin(), session.notes.end(), [](const core::Entry& entry) {
        return entry.element == core::Element::audio_regions;
    });
    // The generic no-audio note is added only when no audio clip was read and no count note
    // mentions audio regions.
    if (session.audio_clips.empty() && !audio_spoken_of) session.notes.push_back(core::no_audio_regions_note());
    return session;
}

}  // namespace porterly::live
