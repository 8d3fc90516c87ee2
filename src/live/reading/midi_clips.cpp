/*
 * Reads the notes of one MIDI clip. For each KeyTrack below the clip, outside any FreezeSequencer,
 * the pitch comes from MidiKey, and each MidiNoteEvent under Notes is checked and placed. Note
 * times are taken relative to the clip's loop start, kept only inside the clip's length, and
 * shifted to the clip's start before conversion to ticks.
 */
#include "live/reading/midi_clips.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "live/container/tree_access.h"
#include "live/timing/live_time.h"

namespace porterly::live {

namespace {

constexpr double past_end_tolerance = 1e-9;  // beats

struct NoteContext {
    double start = 0;
    double loop_start = 0;
    double clip_length = 0;
};

void read_note(Element event, double pitch, const NoteContext& clip, std::vector<core::NoteItem>& notes,
               SetCounts& counts) {
    std::optional<double> time = attribute_number(event, "Time");
    std::optional<double> duration = attribute_number(event, "Duration");
    std::optional<double> velocity = attribute_number(event, "Velocity");
    if (!time || !duration || !velocity) {
        ++counts.left_out_notes;
        return;
    }
    // This is counted before the filters below, so a note that is later left out still counts
    // here.
    if (!attribute_is_default(event, "Probability", 1.0) || !attribute_is_default(event, "VelocityDeviation", 0.0))
        ++counts.notes_with_chance;
    // With loop start 4, start 16 and end 24, a note at time 6 lands at beat 18, while one at time
    // 12 falls past the 8-beat length and is left out.
    const double relative = *time - clip.loop_start;
    // A missing IsEnabled reads as empty text, so the note is kept.
    if (std::string_view(event.attribute("IsEnabled").value()) == "false" || pitch < 0 || pitch > 127 ||
        *duration <= 0 || relative < 0 || relative >= clip.clip_length) {
        ++counts.left_out_notes;
        return;
    }
    if (relative + *duration > clip.clip_length + past_end_tolerance) ++counts.notes_past_clip_end;
    core::NoteItem note;
    note.start = beats_to_ticks(relative + clip.start);
    // A note shorter than one tick still gets one tick.
    note.length = std::max<std::uint64_t>(beats_to_ticks(*duration), 1);
    note.channel = 1;
    note.key = static_cast<std::uint8_t>(pitch);
    // Velocity is rounded and held to 1..127, so a velocity of 0 becomes 1.
    note.velocity = static_cast<std::uint8_t>(std::clamp(std::round(*velocity), 1.0, 127.0));
    notes.push_back(note);
}

}  // namespace

void read_midi_clip_notes(Element clip, double start, double end, std::vector<core::NoteItem>& notes,
                          SetCounts& counts) {
    const NoteContext context{start, live_number_at(clip, "Loop/LoopStart").value_or(0.0), end - start};
    for (Element key_track : collect_live_elements(clip, "KeyTrack")) {
        const double pitch = std::trunc(live_number_at(key_track, "MidiKey").value_or(0.0));
        std::optional<Element> events = find_live_element(key_track, "Notes");
        if (!events) continue;
        for (Element event : children_named(*events, "MidiNoteEvent")) read_note(event, pitch, context, notes, counts);
    }
}

}  // namespace porterly::live
