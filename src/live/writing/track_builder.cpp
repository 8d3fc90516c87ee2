// Tracks of a new set: MIDI tracks with one clip holding all their notes, and audio tracks with
// one clip a placed audio region.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "core/time/exact_time.h"
#include "live/container/live_template.h"
#include "live/container/tree_access.h"
#include "live/writing/number_text.h"
#include "live/writing/set_parts.h"

namespace porterly::live {

namespace {

// 2^53 − 1, the largest count below which every integer is exact in a double; ticks_to_beats_exact
// refuses anything larger.
constexpr std::uint64_t exact_double_limit = (std::uint64_t{1} << 53) - 1;
// The largest SampleVolume fill_audio_track writes; higher clip gains are clamped to it.
constexpr double loudest_clip_gain = 15.848931924611135;  // +24 dB

// One note's beat texts, prepared before the key tracks exist. `id` is the note's 1-based index in
// source.notes and becomes its NoteId.
struct NoteText {
    std::string time;
    std::string duration;
    std::uint8_t velocity = 0;
    std::size_t id = 0;
};

// Builds a refusal for an audio region, naming the track and carrying the shared write_set_advice.
core::Problem refuse_audio_clip(std::string_view track, std::string_view message) {
    return core::refuse(write_set_operation, track, message, write_set_advice);
}

}  // namespace

// Names that count as controls here: anything ending in "Target", "Pointee", and anything starting
// with "ControllerTargets.".
bool is_control_element(std::string_view name) {
    return name.ends_with("Target") || name == "Pointee" || name.starts_with("ControllerTargets.");
}

// Walks the subtree and gives each control element that has an Id the next counter value; controls
// without an Id are left alone. The counter is passed by reference so successive calls continue
// one sequence: starting at 40 with three controls, they get 40, 41 and 42, and the counter ends
// at 43.
void renumber_track_controls(Element element, std::uint64_t& counter) {
    for_each_element(element, [&](Element node) {
        if (!is_control_element(node.name()) || !node.attribute("Id")) return;
        node.attribute("Id").set_value(std::to_string(counter).c_str());
        ++counter;
    });
}

core::Result<std::string> ticks_to_beats_exact(std::uint64_t ticks, std::uint32_t ticks_per_quarter,
                                               std::string_view item) {
    // A zero grid would divide by zero, and ticks above exact_double_limit could not be turned
    // into a double exactly.
    if (ticks_per_quarter == 0 || ticks > exact_double_limit)
        return std::unexpected(refuse_plain_midi(item, "The musical grid or note time is outside exact numeric range"));
    const double beats = static_cast<double>(ticks) / ticks_per_quarter;
    // The beat value must multiply back to the same tick: 720 ticks at 480 a quarter gives 1.5,
    // and 1.5 × 480 = 720 passes.
    if (std::round(beats * ticks_per_quarter) != static_cast<double>(ticks))
        return std::unexpected(refuse_plain_midi(item, "This tick cannot be written as an exact native beat"));
    return decimal_text(beats);
}

// Empties the track's arrangement clips and sends. A track with no notes is returned with no clip;
// otherwise one clip copied from clip_prototype holds every note and ends at the latest note end.
core::Result<Element> build_midi_track(Element track, Element clip_prototype, const core::SessionTrack& source,
                                       std::uint32_t ticks_per_quarter) {
    const std::string_view item = source.name;
    Element events = TRY(set_xml_value_at_path(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"));
    clear_children(events);
    clear_children(TRY(set_xml_value_at_path(track, "DeviceChain/Mixer/Sends")));
    if (source.notes.empty()) return track;

    Element clip = append_copy(events, clip_prototype);
    TRY(write_live_value(clip, "Name", std::string_view(source.name)));
    std::map<std::uint8_t, std::vector<NoteText>> by_pitch;
    std::uint64_t clip_end = 0;
    for (std::size_t j = 0; j < source.notes.size(); ++j) {
        const core::NoteItem& note = source.notes[j];
        // Only channel 1, keys 0–127, velocities 1–127 and nonzero lengths are accepted; the first
        // other note refuses the whole track.
        if (note.channel != 1 || note.key > 127 || note.velocity == 0 || note.velocity > 127 || note.length == 0)
            return std::unexpected(refuse_plain_midi(item, "This note has an unsupported channel, pitch, velocity or duration"));
        // Checked before adding, so start + length cannot wrap around.
        if (note.start > std::numeric_limits<std::uint64_t>::max() - note.length)
            return std::unexpected(refuse_plain_midi(item, "Note end overflows the musical timeline"));
        // With notes (0, 480) and (960, 240) at 480 ticks a quarter, clip_end is 1200, which is
        // written as beat 2.5.
        clip_end = std::max(clip_end, note.start + note.length);
        NoteText text{TRY(ticks_to_beats_exact(note.start, ticks_per_quarter, item)),
                      TRY(ticks_to_beats_exact(note.length, ticks_per_quarter, item)), note.velocity, j + 1};
        // std::map orders its keys, so key tracks come out in rising pitch, while notes keep their
        // source order within each pitch.
        by_pitch[note.key].push_back(std::move(text));
    }
    const std::string end = TRY(ticks_to_beats_exact(clip_end, ticks_per_quarter, item));
    for (std::string_view path : {"CurrentEnd", "Loop/LoopEnd", "Loop/OutMarker", "Loop/HiddenLoopEnd",
                                  "ScrollerTimePreserver/RightTime"})
        TRY(write_live_value(clip, path, std::string_view(end)));
    // One past the largest NoteId given, which is the note count, because ids run from 1.
    TRY(write_live_value(clip, "Notes/NoteIdGenerator/NextId", std::uint64_t{source.notes.size() + 1}));

    // The prototypes are copied aside before the clip's own key tracks are cleared.
    pugi::xml_document aside;
    // The copies live in `aside` until the function returns, so they outlast the clearing of
    // key_tracks below. The note prototype is taken from the aside copy, not from the clip.
    Element key_prototype = aside.append_copy(TRY(core::require_xml_path(clip, "Notes/KeyTracks/KeyTrack")));
    Element note_prototype = aside.append_copy(TRY(core::require_xml_path(key_prototype, "Notes/MidiNoteEvent")));
    Element key_tracks = TRY(core::require_xml_path(clip, "Notes/KeyTracks"));
    clear_children(key_tracks);
    std::uint64_t m = 0;
    for (const auto& [pitch, notes] : by_pitch) {
        Element key_track = append_copy(key_tracks, key_prototype);
        // Key track Ids run from 0 in rising pitch order.
        set_attribute(key_track, "Id", std::to_string(m++));
        TRY(write_live_value(key_track, "MidiKey", std::uint32_t{pitch}));
        Element list = TRY(core::require_xml_path(key_track, "Notes"));
        // The copied key track brings along the prototype's notes, which are cleared before the
        // real ones are added.
        clear_children(list);
        for (const NoteText& note : notes) {
            Element event = append_copy(list, note_prototype);
            set_attribute(event, "Time", note.time);
            set_attribute(event, "Duration", note.duration);
            set_attribute(event, "Velocity", std::to_string(note.velocity));
            set_attribute(event, "NoteId", std::to_string(note.id));
        }
    }
    return track;
}

// Takes the name from session.tracks[index], then clears the track's sends and arrangement clips.
// It appends one clip for each entry of audio.clips on this track, in order. Positions in beats
// come from ticks / grid, and lengths in seconds come from the tempo map through ticks_to_seconds.
core::Status fill_audio_track(Element track, const AudioContext& audio, const core::SessionModel& session,
                              const core::TimingSet& timing, std::uint64_t index) {
    const std::string& name = session.tracks[static_cast<std::size_t>(index)].name;
    clear_children(TRY(set_xml_value_at_path(track, "DeviceChain/Mixer/Sends")));
    Element events = TRY(set_xml_value_at_path(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events"));
    clear_children(events);
    const std::uint32_t grid = session.ticks_per_quarter;
    auto seconds_at = [&](std::uint64_t tick) {
        return core::ticks_to_seconds(timing.tempo_points, tick, grid, session.tempo);
    };

    std::uint64_t k = 0;
    for (const core::AudioClip& clip : audio.clips) {
        if (clip.track != index) continue;
        // A clip's file must have been gathered into a relative path inside the folder, because
        // that path is what the clip refers to.
        auto placed = audio.media->relative_paths.find(clip.file->path);
        if (placed == audio.media->relative_paths.end())
            return std::unexpected(refuse_audio_clip(name, "An audio region names a file that was not gathered"));
        auto size = audio.media->sizes.find(placed->second);
        // A gathered file with no recorded size gets an OriginalFileSize of 0.
        const std::uint64_t bytes = size == audio.media->sizes.end() ? 0 : size->second;
        if (clip.length == 0 || clip.file->sample_rate == 0)
            return std::unexpected(refuse_audio_clip(name, "An audio region has no length or no sample rate"));

        // Saturates at the largest tick instead of wrapping when position + length overflows.
        const std::uint64_t end_ticks =
            clip.position > std::numeric_limits<std::uint64_t>::max() - clip.length ? std::numeric_limits<std::uint64_t>::max()
                                                                                     : clip.position + clip.length;
        const double start_beats = static_cast<double>(clip.position) / grid;
        const double end_beats = static_cast<double>(end_ticks) / grid;
        // The region's length in seconds under the tempo map; the clip is written unwarped, so
        // this many seconds of audio fill the beat span.
        const double duration = seconds_at(end_ticks) - seconds_at(clip.position);
        // The file offset in frames becomes seconds into the file: 44100 frames at 44100 Hz gives
        // 1.0.
        const double loop_start = static_cast<double>(clip.file_offset) / clip.file->sample_rate;
        const double span = end_beats - start_beats;
        // Fades are capped at the clip's length and converted to seconds where they lie, at the
        // clip's start and end.
        const double fade_in = seconds_at(clip.position + std::min(clip.fade_in, clip.length)) - seconds_at(clip.position);
        const double fade_out = seconds_at(end_ticks) - seconds_at(end_ticks - std::min(clip.fade_out, clip.length));

        Element written = append_copy(events, audio.clip_prototype);
        // Clip Ids run from 0 within each track.
        set_attribute(written, "Id", std::to_string(k++));
        set_attribute(written, "Time", decimal_text(start_beats));
        const std::pair<std::string_view, std::string> values[] = {
            {"CurrentStart", decimal_text(start_beats)},
            {"CurrentEnd", decimal_text(end_beats)},
            {"Loop/LoopStart", decimal_text(loop_start)},
            {"Loop/LoopEnd", decimal_text(loop_start + duration)},
            {"Loop/HiddenLoopStart", "0"},
            {"Loop/HiddenLoopEnd", decimal_text(loop_start + duration)},
            {"Loop/OutMarker", decimal_text(span)},
            {"Loop/StartRelative", "0"},
            {"Loop/LoopOn", "false"},
            {"Name", name},
            {"IsWarped", "false"},
            {"Disabled", bool_text(clip.muted)},
            {"SampleVolume", decimal_text(std::clamp(clip.gain, 0.0, loudest_clip_gain))},
            {"Fades/FadeInLength", decimal_text(fade_in)},
            {"Fades/FadeOutLength", decimal_text(fade_out)},
            {"Fades/ClipFadesAreInitialized", "true"},
            {"Fades/IsDefaultFadeIn", bool_text(fade_in == 0)},
            {"Fades/IsDefaultFadeOut", bool_text(fade_out == 0)},
            {"SampleRef/FileRef/RelativePathType", "1"},
            {"SampleRef/FileRef/RelativePath", placed->second},
            {"SampleRef/FileRef/Path", ""},
            {"SampleRef/FileRef/OriginalFileSize", std::to_string(bytes)},
            {"SampleRef/DefaultDuration", std::to_string(clip.file->frames)},
            {"SampleRef/DefaultSampleRate", std::to_string(clip.file->sample_rate)},
        };
        for (const auto& [path, value] : values) TRY(write_live_value(written, path, std::string_view(value)));
        Element markers = TRY(set_xml_value_at_path(written, "WarpMarkers"));
        clear_children(markers);
        // Two warp markers tie second 0 to beat 0 and the clip's duration in seconds to its beat
        // span, matching the loop length written above.
        set_three_attributes(append_element(markers, "WarpMarker"), "Id", "0", "SecTime", "0", "BeatTime", "0");
        set_three_attributes(append_element(markers, "WarpMarker"), "Id", "1", "SecTime", decimal_text(duration),
                             "BeatTime", decimal_text(span));
    }
    return {};
}

}  // namespace porterly::live
