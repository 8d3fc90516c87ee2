#include "core/pipeline/route_pipeline_report.h"

#include <algorithm>
#include <array>

#include "core/errors/cancellation.h"
#include "core/adapters/programs.h"
#include "core/model/session_subsets.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

struct InitialEntry {
    Element element;
    Fate fate;
    std::string_view text;
};

std::vector<Entry> initial_ledger() {
    static constexpr std::array<InitialEntry, 4> stated = {{
        {Element::tracks, Fate::transferred, "Names and order are kept."},
        {Element::midi_notes, Fate::transferred, "Place, length and strength are kept."},
        {Element::tempo_map, Fate::transferred, "One steady tempo is kept."},
        {Element::meter_map, Fate::approximated,
         "This program's new session always starts in 4/4, so your song's time signature is not kept."},
    }};
    std::vector<Entry> ledger;
    for (std::size_t code = 0; code < element_count; ++code) {
        auto element = static_cast<Element>(code);
        auto found = std::find_if(stated.begin(), stated.end(), [&](const InitialEntry& e) { return e.element == element; });
        if (found != stated.end())
            ledger.push_back({element, found->fate, std::string(found->text)});
        else
            ledger.push_back({element, Fate::lost, std::string(generic_ledger_sentence)});
    }
    return ledger;
}

std::string number(std::uint64_t n) { return std::to_string(n); }

// What the copy holds of an element that travels with the audio: the destination's own statement,
// or else the usual one. A reader's lost note means there was nothing to carry and stands alone;
// a reader's other notes say more and are merged later, taking the usual statement's place.
void state_carried(std::vector<Entry>& ledger, const std::vector<Entry>& notes, Element element,
                   const std::optional<DestinationNote>& own, const std::optional<DestinationNote>& usual) {
    const bool read_none = std::any_of(notes.begin(), notes.end(), [&](const Entry& note) {
        return note.element == element && note.fate == Fate::lost;
    });
    if (read_none) return;
    if (own)
        set_ledger_entry(ledger, element, own->fate, own->text);
    else if (usual)
        set_ledger_entry(ledger, element, usual->fate,
                         has_note_of_element(notes, element) ? std::string(generic_ledger_sentence) : usual->text);
}

// Audio regions copied file by file into the destination's own session.
void report_copied_audio(std::vector<Entry>& ledger, const ReportInput& input) {
    const auto& clips = input.working_clips;
    const std::uint64_t count = clips.size();
    const auto right = static_cast<std::uint64_t>(std::count_if(clips.begin(), clips.end(), [](const AudioClip& c) { return c.right_file.has_value(); }));
    const std::uint64_t split = input.destination->carries_split_stereo() ? right : 0;
    std::string files_phrase = "each audio file is";
    if (split != 0) files_phrase = "each of the " + number(distinct_clip_audio_files(clips, true).size()) + " audio files is";
    set_ledger_entry(ledger, Element::audio_regions, Fate::transferred,
                     count_phrase(count, "audio region keeps its", "audio regions keep their") +
                         " track, place, length, start point inside the file and mute; " + files_phrase +
                         " copied and checked to be identical.");
    if (right > split)
        merge_ledger_entry(ledger, Element::audio_regions, Fate::approximated,
                           (right - split == 1 ? std::string("1 audio region has") : number(right - split) + " audio regions have") +
                               " a separate right side file this program cannot hold, so only the left side is kept.");
}

// The audio statements; `notes` are the session's notes with the not-in-source audio notes taken out.
void report_audio(std::vector<Entry>& ledger, const ReportInput& input, std::vector<Entry>& notes, bool had_not_in_source) {
    const auto& clips = input.working_clips;
    auto is_lost_audio = [](const Entry& e) { return e.element == Element::audio_regions && e.fate == Fate::lost; };
    if (clips.empty()) {
        bool lost_remains = std::any_of(notes.begin(), notes.end(), is_lost_audio);
        if (lost_remains && input.original_clip_count == 0) {
            std::string text;
            for (const Entry& note : notes) {
                if (!is_lost_audio(note)) continue;
                if (!text.empty()) text += ' ';
                text += note.plain;
            }
            std::erase_if(notes, is_lost_audio);
            set_ledger_entry(ledger, Element::audio_regions, Fate::lost, std::move(text));
        } else if (had_not_in_source && input.original_clip_count == 0) {
            set_ledger_entry(ledger, Element::audio_regions, Fate::not_in_source, "No audio regions are in the source.");
        }
        return;
    }
    const std::uint64_t count = clips.size();
    if (!input.carries_audio) {
        merge_ledger_entry(ledger, Element::audio_regions, Fate::lost,
                           count_phrase(count, "audio region is", "audio regions are") +
                               " not carried because this format's writer does not carry audio yet.");
        return;
    }
    // A destination with its own audio statement says itself what it does with fades and volume.
    const auto note = input.destination->destination_note(count);
    if (note)
        set_ledger_entry(ledger, Element::audio_regions, note->fate, note->text);
    else
        report_copied_audio(ledger, input);
    state_carried(ledger, notes, Element::volume, input.destination->volume_note(),
                  note ? std::nullopt : std::optional<DestinationNote>{{Fate::lost, "Track faders are not carried; region gain is."}});
    state_carried(ledger, notes, Element::fades, input.destination->fades_note(),
                  note ? std::nullopt : std::optional<DestinationNote>{{Fate::approximated, "Fade lengths are carried; their curve shape is not."}});
}

// A destination that applies volume into the audio it writes has nothing to apply the level of
// a track without audio to; the audio statement has said what became of the others.
void report_rendered_volume(std::vector<Entry>& ledger, const ReportInput& input) {
    const std::vector<MixState>& states = input.working_timing.mix_states;
    std::uint64_t silent = 0;
    for (std::size_t track = 0; track < states.size(); ++track) {
        const bool has_audio = std::any_of(input.working_clips.begin(), input.working_clips.end(),
                                           [&](const AudioClip& clip) { return clip.track == track; });
        if (!has_audio && states[track].volume != 1.0) ++silent;
    }
    if (silent > 0)
        merge_lost_ledger_entry(ledger, Element::volume,
                                count_phrase(silent, "track", "tracks") + " without audio " +
                                    std::string(agreeing(silent, "has its", "have their")) +
                                    " volume set away from 0 dB, which is not carried over.");
}

void report_timing(std::vector<Entry>& ledger, const ReportInput& input) {
    const TimingSet& timing = input.working_timing;
    const bool carried = input.carries_timing;
    const std::uint64_t points = timing.tempo_points.size();
    const std::uint64_t changes = points > 0 ? points - 1 : 0;
    const std::uint64_t gradual = timing.gradual_tempo_changes;
    const bool has_changes = points > 1 || gradual > 0;

    if (has_changes && !carried) {
        const std::uint64_t all = changes + gradual;
        set_ledger_entry(ledger, Element::tempo_map, Fate::lost,
                         count_phrase(all, "tempo change", "tempo changes") + " " + std::string(agreeing(all, "is", "are")) +
                             " not carried over; the first tempo is used throughout.");
    } else if (has_changes) {
        set_ledger_entry(ledger, Element::tempo_map, Fate::transferred,
                         count_phrase(changes, "tempo change", "tempo changes") + " " +
                             std::string(agreeing(changes, "is", "are")) + " kept.");
        if (gradual > 0)
            merge_ledger_entry(ledger, Element::tempo_map, Fate::approximated,
                               count_phrase(gradual, "gradual tempo change", "gradual tempo changes") + " " +
                                   std::string(agreeing(gradual, "is", "are")) + " written as steps.");
    }
    // A destination without timing starts in 4/4, which keeps a song that is in 4/4 throughout.
    const bool four_four_only = timing.time_signatures.size() == 1 && timing.time_signatures.front() == MeterPoint{0, 4, 4};
    if ((carried || four_four_only) && !timing.time_signatures.empty() && timing.time_signatures.front().position == 0) {
        const MeterPoint& first = timing.time_signatures.front();
        set_ledger_entry(ledger, Element::meter_map, Fate::transferred,
                         "Your song's time signature (" + number(first.numerator) + "/" + number(first.denominator) + ") is kept.");
    }
    if (timing.time_signatures.size() >= 2) {
        const std::uint64_t w = timing.time_signatures.size() - 1;
        const std::string phrase = count_phrase(w, "time signature change", "time signature changes") + " " +
                                   std::string(agreeing(w, "is", "are"));
        if (carried)
            merge_ledger_entry(ledger, Element::meter_map, Fate::transferred, phrase + " kept.");
        else
            set_ledger_entry(ledger, Element::meter_map, Fate::lost, phrase + " not carried over.");
    }
    if (const std::uint64_t markers = timing.markers.size(); markers > 0) {
        std::string phrase = !carried        ? "not carried over."
                             : markers == 1 ? "kept with its name and place."
                                            : "kept with their names and places.";
        set_ledger_entry(ledger, Element::markers, carried ? Fate::transferred : Fate::lost,
                         count_phrase(markers, "marker", "markers") + " " + std::string(agreeing(markers, "is", "are")) + " " + phrase);
    }
    const std::uint64_t states = timing.mix_states.size();
    if (states == 0) return;
    const auto count_of = [&](bool MixState::*flag) {
        return static_cast<std::uint64_t>(
            std::count_if(timing.mix_states.begin(), timing.mix_states.end(), [&](const MixState& m) { return m.*flag; }));
    };
    const std::uint64_t off = count_of(&MixState::switched_off);
    const std::string off_phrase =
        count_phrase(off, "switched-off track", "switched-off tracks") + " " + std::string(agreeing(off, "is", "are"));
    if (carried) {
        if (timing.levels_read) {
            const std::string tracks = count_phrase(states, "track", "tracks");
            if (input.destination->volume_note())
                report_rendered_volume(ledger, input);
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
        if (off > 0)
            set_ledger_entry(ledger, Element::deactivated_tracks, Fate::approximated,
                             off_phrase + " written muted, because the program has no switched-off state.");
    } else {
        merge_lost_ledger_entry(ledger, Element::volume, "Volume is not carried over.");
        merge_lost_ledger_entry(ledger, Element::pan, "Pan is not carried over.");
        merge_lost_ledger_entry(ledger, Element::track_states, "Mute and solo are not carried over.");
        if (off > 0) merge_ledger_entry(ledger, Element::deactivated_tracks, Fate::lost, off_phrase + " not carried over.");
    }
}

void report_automation(std::vector<Entry>& ledger, const ReportInput& input) {
    const std::uint64_t all = input.extras.lanes.size();
    const std::uint64_t accepted = input.accepted_lanes.size();
    const Fate fate = accepted > 0 ? Fate::approximated : Fate::lost;
    auto state = [&](std::string text) {
        if (accepted > 0)
            merge_ledger_entry(ledger, Element::automation, Fate::approximated, std::move(text));
        else
            set_ledger_entry(ledger, Element::automation, Fate::lost, std::move(text));
    };
    if (all > 0 && input.carries_automation) {
        if (accepted > 0) {
            set_ledger_entry(ledger, Element::automation, Fate::transferred,
                             count_phrase(accepted, "automation lane is", "automation lanes are") + " kept.");
            if (const std::uint64_t sloped = input.extras.sloped_segments; sloped > 0)
                merge_ledger_entry(ledger, Element::automation, Fate::approximated,
                                   count_phrase(sloped, "automation segment is", "automation segments are") +
                                       " drawn as straight lines in the original program's own units, so " +
                                       std::string(agreeing(sloped, "it is", "they are")) + " kept approximately.");
        }
        if (const std::uint64_t refused = input.refused_lanes.size(); refused > 0)
            state(count_phrase(refused, "automation lane is", "automation lanes are") + " not carried over (" +
                  describe_lane_targets(input.refused_lanes) + ").");
        if (const std::uint64_t other = input.lanes_not_written; other > 0)
            state(count_phrase(other, "automation lane belonged", "automation lanes belonged") + " to " +
                  std::string(agreeing(other, "a track", "tracks")) + " that " + std::string(agreeing(other, "was", "were")) +
                  " left out.");
    } else if (all > 0) {
        set_ledger_entry(ledger, Element::automation, Fate::lost,
                         count_phrase(all, "automation lane is", "automation lanes are") + " not carried over (" +
                             describe_lane_targets(input.extras.lanes) + ").");
    }

    std::uint64_t unread = 0;
    std::string list;
    for (const AutomationLeftOut& left_out : input.extras.automation_left_out) {
        unread += left_out.count;
        if (!list.empty()) list += ", ";
        list += left_out.description + " " + number(left_out.count);
    }
    if (unread > 0)
        merge_ledger_entry(ledger, Element::automation, fate,
                           count_phrase(unread, "automation lane", "automation lanes") + " could not be read and " +
                               std::string(agreeing(unread, "is", "are")) + " not carried over (" + list + ").");
}

void report_names_and_grid(std::vector<Entry>& ledger, const ReportInput& input) {
    auto tracks_phrase = [](std::uint64_t n) { return n == 1 ? std::string("1 track") : number(n) + " tracks"; };
    if (const std::uint64_t numbered = input.numbered_tracks; numbered > 0)
        merge_ledger_entry(ledger, Element::tracks, Fate::approximated,
                           tracks_phrase(numbered) + " that shared a name " + std::string(agreeing(numbered, "was", "were")) +
                               " given a number so the program keeps them apart.");
    if (const std::uint64_t named = input.named_tracks; named > 0)
        merge_ledger_entry(ledger, Element::tracks, Fate::approximated,
                           tracks_phrase(named) + " had no name and " + std::string(agreeing(named, "was", "were")) +
                               " called " +
                               (named == 1 ? "\"Track\" followed by its place" : "\"Track\" followed by their places") +
                               " because the program needs one.");

    if (!input.grid.changed) return;
    const std::string tail = " to the nearest 1/" + number(input.grid.grid) + " of a beat, which this program's grid can hold.";
    const RescaleTally& tally = input.grid.tally;
    auto moved = [&](std::uint64_t count, std::string_view singular, std::string_view plural, Element element) {
        if (count > 0) merge_ledger_entry(ledger, element, Fate::approximated, count_phrase(count, singular, plural) + " moved" + tail);
    };
    moved(tally.notes, "note position was", "note positions were", Element::midi_notes);
    if (!input.writer_clips().empty()) {
        moved(tally.clip_edges, "audio region edge was", "audio region edges were", Element::audio_regions);
        moved(tally.fades, "fade length was", "fade lengths were", Element::fades);
    }
    if (input.carries_timing) {
        moved(tally.tempo_changes, "tempo change position was", "tempo change positions were", Element::tempo_map);
        moved(tally.time_signature_changes, "time signature change position was", "time signature change positions were",
              Element::meter_map);
        moved(tally.markers, "marker position was", "marker positions were", Element::markers);
    }
}

// The lineage file is an ordinary file of the payload; the pipeline makes it durable with the rest.
std::expected<void, IoError> write_lineage_file(const fs::path& path, std::string_view bytes) {
    auto created = platform::create_new_file(path);
    if (!created) return std::unexpected(IoError::from_errno(created.error()));
    auto written = platform::write_all(*created, bytes.data(), bytes.size());
    auto closed = platform::close_file(*created);
    if (!written) return std::unexpected(IoError::from_errno(written.error()));
    if (!closed) return std::unexpected(IoError::from_errno(closed.error()));
    return {};
}

}  // namespace

std::string describe_lane_targets(std::span<const AutomationLane> lanes) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> labels = {{
        {"volume", "volume"},
        {"pan", "pan"},
        {"mute", "mute"},
        {"send level", "send levels"},
        {"plug-in setting", "plug-in settings"},
    }};
    std::string text;
    for (std::size_t target = 0; target < labels.size(); ++target) {
        auto count = static_cast<std::uint64_t>(
            std::count_if(lanes.begin(), lanes.end(), [&](const AutomationLane& lane) { return lane.target.index() == target; }));
        if (count == 0) continue;
        if (!text.empty()) text += ", ";
        text += count_phrase(count, labels[target].first, labels[target].second);
    }
    return text;
}

bool has_note_of_element(std::span<const Entry> notes, Element element) {
    return std::any_of(notes.begin(), notes.end(), [&](const Entry& note) { return note.element == element; });
}

std::vector<Entry> build_ledger(const ReportInput& input, const WrittenProject& written) {
    std::vector<Entry> ledger = initial_ledger();
    std::vector<Entry> notes = input.session_notes;
    auto is_absent_audio = [](const Entry& e) { return e.element == Element::audio_regions && e.fate == Fate::not_in_source; };
    const bool had_not_in_source = std::any_of(notes.begin(), notes.end(), is_absent_audio);
    std::erase_if(notes, is_absent_audio);

    report_audio(ledger, input, notes, had_not_in_source);
    // Notes are only said to be kept when there were any.
    const bool has_notes = std::any_of(input.working.tracks.begin(), input.working.tracks.end(),
                                       [](const SessionTrack& track) { return !track.notes.empty(); });
    if (!has_notes && input.grid.tally.notes == 0 && !has_note_of_element(notes, Element::midi_notes))
        set_ledger_entry(ledger, Element::midi_notes, Fate::not_in_source, "No MIDI notes are in the source.");
    report_timing(ledger, input);
    report_automation(ledger, input);
    report_plugins(ledger, input);
    report_names_and_grid(ledger, input);

    for (const Entry& note : notes) merge_ledger_entry(ledger, note.element, note.fate, note.plain);
    for (const Entry& note : written.notes) {
        bool replaces = note.fate == Fate::lost &&
                        std::any_of(ledger.begin(), ledger.end(), [&](const Entry& e) {
                            return e.element == note.element && e.fate == Fate::transferred;
                        });
        if (replaces)
            set_ledger_entry(ledger, note.element, note.fate, note.plain);
        else
            merge_ledger_entry(ledger, note.element, note.fate, note.plain);
    }
    return ledger;
}

std::optional<std::string> lineage_sentence(const Lineage& extended, std::string_view destination) {
    if (extended.generation < 2) return std::nullopt;
    // The conversion being made is the chain's last step: the sentence speaks of those before it.
    const std::uint64_t earlier = extended.generation - 1;
    std::vector<std::string> before = extended.chain;
    if (!before.empty()) before.pop_back();
    std::string programs;
    for (const std::string& id : before) {
        if (!programs.empty()) programs += ", then ";
        programs += program_display_name(id);
    }
    std::string sentence = "This project was converted " + count_phrase(earlier, "time", "times") + " before: " + programs +
                           ". Each step can leave things out.";
    if (!extended.chain.empty() && extended.chain.front() == destination)
        sentence += " Some things were left out in earlier conversions. Your original " +
                    program_display_name(extended.chain.front()) + " session still has everything.";
    if (extended.generation != 2) sentence += " Convert again from your original session when you can.";
    return sentence;
}

Result<ConvertedSession> write_and_report(ReportInput input, const fs::path& payload) {
    report_progress("writing", 0, 0);
    WrittenProject written = TRY(input.destination->write_full(input.working, input.writer_clips(), input.writer_timing,
                                                               input.accepted_lanes, input.writer_plugins, payload));
    report_progress("finishing", 0, 0);

    ConvertedSession converted;
    converted.ledger = build_ledger(input, written);
    converted.lineage = extend_lineage(input.lineage, input.destination_id, converted.ledger);
    converted.lineage_sentence = lineage_sentence(converted.lineage, input.destination_id);

    if (auto saved = write_lineage_file(payload / lineage_file_name, write_lineage(converted.lineage)); !saved)
        return std::unexpected(with_detail(refuse("convert session", input.output.native(),
                                                  "The record of this conversion could not be saved. Nothing was kept",
                                                  "Choose a location you can write to"),
                                           saved.error().display()));

    converted.tracks = std::move(input.working.tracks);
    converted.tempo = input.working.tempo;
    converted.ticks_per_quarter = input.working.ticks_per_quarter;
    if (input.carries_audio) converted.clips = std::move(input.working_clips);
    converted.project_path = std::move(written.project_path);
    return converted;
}

}  // namespace porterly::core
