/*
 * Writes the converted project through the destination's adapter and builds the ledger that tells
 * the user, element by element, what was kept, approximated or lost. build_ledger starts from one
 * default entry per element. Then audio, MIDI notes, timing, automation, plug-ins, names and grid
 * each set or merge statements; the source reader's notes merge after them and the writer's notes
 * last. write_and_report ties this together: the writer sees only the clips and timing the
 * destination carries, the finished ledger extends the lineage, and the lineage record is written
 * into the payload before the session data is moved into the result.
 */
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

// A fixed statement for one element, used only to seed the ledger.
struct InitialEntry {
    Element element;
    Fate fate;
    std::string_view text;
};

// Makes exactly one entry per element, in element-code order from 0 up to element_count. Four
// start with a fixed statement; all the rest start as lost with the generic sentence.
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
    // A lost note from the reader for this element means there was nothing to carry, so no
    // statement is set and the note is merged later on its own.
    const bool read_none = std::any_of(notes.begin(), notes.end(), [&](const Entry& note) {
        return note.element == element && note.fate == Fate::lost;
    });
    if (read_none) return;
    // The destination's own statement wins over the usual one; with neither, the entry keeps what
    // it already had.
    if (own)
        set_ledger_entry(ledger, element, own->fate, own->text);
    else if (usual)
        set_ledger_entry(ledger, element, usual->fate,
                         has_note_of_element(notes, element) ? std::string(generic_ledger_sentence) : usual->text);
}

// Audio regions copied file by file into the destination's own session.
void report_copied_audio(std::vector<Entry>& ledger, std::span<const AudioClip> clips, const DestinationCapabilities& carries) {
    // right counts the clips with a separate right-side file; split is how many of those the
    // destination keeps, all or none depending on split_stereo.
    const std::uint64_t count = clips.size();
    const auto right = static_cast<std::uint64_t>(std::count_if(clips.begin(), clips.end(), [](const AudioClip& c) { return c.right_file.has_value(); }));
    const std::uint64_t split = carries.split_stereo ? right : 0;
    std::string files_phrase = "each audio file is";
    // With stereo splitting, the statement names the number of distinct files from
    // distinct_clip_audio_files instead of saying "each audio file".
    if (split != 0) files_phrase = "each of the " + number(distinct_clip_audio_files(clips, true).size()) + " audio files is";
    set_ledger_entry(ledger, Element::audio_regions, Fate::transferred,
                     count_phrase(count, "audio region keeps its", "audio regions keep their") +
                         " track, place, length, start point inside the file and mute; " + files_phrase +
                         " copied and checked to be identical.");
    // Right-side files the destination cannot split are reported as lost sides. For example, 5
    // regions with 2 right-side files and no splitting add "2 audio regions have ..."; with
    // splitting, right equals split and nothing is added.
    if (right > split)
        merge_ledger_entry(ledger, Element::audio_regions, Fate::approximated,
                           (right - split == 1 ? std::string("1 audio region has") : number(right - split) + " audio regions have") +
                               " a separate right side file this program cannot hold, so only the left side is kept.");
}

// The audio statements over all the source's clips; `notes` are the session's notes with the
// not-in-source audio notes taken out.
void report_audio(std::vector<Entry>& ledger, std::span<const AudioClip> clips, const ReportDestination& destination,
                  std::vector<Entry>& notes, bool had_not_in_source) {
    auto is_lost_audio = [](const Entry& e) { return e.element == Element::audio_regions && e.fate == Fate::lost; };
    // With no clips, the reader's lost-audio notes become one statement joined by spaces and are
    // erased from notes, so the final merge in build_ledger does not repeat them. Otherwise a
    // removed not-in-source note yields that statement; otherwise the entry stays as seeded.
    if (clips.empty()) {
        if (std::any_of(notes.begin(), notes.end(), is_lost_audio)) {
            std::string text;
            for (const Entry& note : notes) {
                if (!is_lost_audio(note)) continue;
                if (!text.empty()) text += ' ';
                text += note.plain;
            }
            std::erase_if(notes, is_lost_audio);
            set_ledger_entry(ledger, Element::audio_regions, Fate::lost, std::move(text));
        } else if (had_not_in_source) {
            set_ledger_entry(ledger, Element::audio_regions, Fate::not_in_source, "No audio regions are in the source.");
        }
        return;
    }
    const std::uint64_t count = clips.size();
    const DestinationCapabilities& carries = destination.carries;
    // The clips exist but the writer cannot take them; the statement is merged onto the seeded
    // entry.
    if (!carries.audio) {
        merge_ledger_entry(ledger, Element::audio_regions, Fate::lost,
                           count_phrase(count, "audio region is", "audio regions are") +
                               " not carried because this format's writer does not carry audio yet.");
        return;
    }
    // A destination with its own audio statement says itself what it does with fades and volume.
    const auto note = destination.adapter->destination_note(count);
    // A destination statement replaces the generic file-by-file copy statement entirely.
    if (note)
        set_ledger_entry(ledger, Element::audio_regions, note->fate, note->text);
    else
        report_copied_audio(ledger, clips, carries);
    // Volume and fades get a usual statement only when the destination gave no audio statement of
    // its own; the capability notes in carries still come first.
    state_carried(ledger, notes, Element::volume, carries.volume_note,
                  note ? std::nullopt : std::optional<DestinationNote>{{Fate::lost, "Track faders are not carried; region gain is."}});
    state_carried(ledger, notes, Element::fades, carries.fades_note,
                  note ? std::nullopt : std::optional<DestinationNote>{{Fate::approximated, "Fade lengths are carried; their curve shape is not."}});
}

void report_automation(std::vector<Entry>& ledger, const SourceExtras& extras, std::span<const AutomationLane> written,
                       const WorkingChanges& changes, bool carried) {
    // all counts the lanes in the source; accepted counts the lanes handed to the writer.
    const std::uint64_t all = extras.lanes.size();
    const std::uint64_t accepted = written.size();
    // Fate of the unread-lanes statement: approximated once any lane was written, lost when none
    // was.
    const Fate fate = accepted > 0 ? Fate::approximated : Fate::lost;
    // With some lanes written, a shortfall is merged as approximated; with none, it is set as
    // lost.
    auto state = [&](std::string text) {
        if (accepted > 0)
            merge_ledger_entry(ledger, Element::automation, Fate::approximated, std::move(text));
        else
            set_ledger_entry(ledger, Element::automation, Fate::lost, std::move(text));
    };
    if (all > 0 && carried) {
        if (accepted > 0) {
            // The kept statement is set first, so the sloped, refused and left-out statements
            // merge onto it.
            set_ledger_entry(ledger, Element::automation, Fate::transferred,
                             count_phrase(accepted, "automation lane is", "automation lanes are") + " kept.");
            if (const std::uint64_t sloped = extras.sloped_segments; sloped > 0)
                merge_ledger_entry(ledger, Element::automation, Fate::approximated,
                                   count_phrase(sloped, "automation segment is", "automation segments are") +
                                       " drawn as straight lines in the original program's own units, so " +
                                       std::string(agreeing(sloped, "it is", "they are")) + " kept approximately.");
        }
        if (const std::uint64_t refused = changes.refused_lanes.size(); refused > 0)
            state(count_phrase(refused, "automation lane is", "automation lanes are") + " not carried over (" +
                  describe_lane_targets(changes.refused_lanes) + ").");
        if (const std::uint64_t other = changes.lanes_of_tracks_not_written; other > 0)
            state(count_phrase(other, "automation lane belonged", "automation lanes belonged") + " to " +
                  std::string(agreeing(other, "a track", "tracks")) + " that " + std::string(agreeing(other, "was", "were")) +
                  " left out.");
    } else if (all > 0) {
        // Source lanes exist but the destination carries no automation, so every lane is lost,
        // listed by target.
        set_ledger_entry(ledger, Element::automation, Fate::lost,
                         count_phrase(all, "automation lane is", "automation lanes are") + " not carried over (" +
                             describe_lane_targets(extras.lanes) + ").");
    }

    // Sums the reader's left-out groups and lists each as its description and count. For example,
    // groups ("pan", 2) and ("send", 1) give unread 3 and the list "pan 2, send 1".
    std::uint64_t unread = 0;
    std::string list;
    for (const AutomationLeftOut& left_out : extras.automation_left_out) {
        unread += left_out.count;
        if (!list.empty()) list += ", ";
        list += left_out.description + " " + number(left_out.count);
    }
    if (unread > 0)
        merge_ledger_entry(ledger, Element::automation, fate,
                           count_phrase(unread, "automation lane", "automation lanes") + " could not be read and " +
                               std::string(agreeing(unread, "is", "are")) + " not carried over (" + list + ").");
}

// `clips_written` and `timing_carried` say which moved positions reached the written project.
void report_names_and_grid(std::vector<Entry>& ledger, const WorkingChanges& changes, bool clips_written,
                           bool timing_carried) {
    auto tracks_phrase = [](std::uint64_t n) { return n == 1 ? std::string("1 track") : number(n) + " tracks"; };
    // Renumbered and newly named tracks come from the working changes made before writing.
    if (const std::uint64_t numbered = changes.numbered_tracks; numbered > 0)
        merge_ledger_entry(ledger, Element::tracks, Fate::approximated,
                           tracks_phrase(numbered) + " that shared a name " + std::string(agreeing(numbered, "was", "were")) +
                               " given a number so the program keeps them apart.");
    if (const std::uint64_t named = changes.named_tracks; named > 0)
        merge_ledger_entry(ledger, Element::tracks, Fate::approximated,
                           tracks_phrase(named) + " had no name and " + std::string(agreeing(named, "was", "were")) +
                               " called " +
                               (named == 1 ? "\"Track\" followed by its place" : "\"Track\" followed by their places") +
                               " because the program needs one.");

    // Nothing was moved to a coarser grid, so no moved statement is added.
    if (!changes.grid.changed) return;
    // With grid 16, the tail reads " to the nearest 1/16 of a beat, ...".
    const std::string tail = " to the nearest 1/" + number(changes.grid.grid) + " of a beat, which this program's grid can hold.";
    const RescaleTally& tally = changes.grid.tally;
    auto moved = [&](std::uint64_t count, std::string_view singular, std::string_view plural, Element element) {
        if (count > 0) merge_ledger_entry(ledger, element, Fate::approximated, count_phrase(count, singular, plural) + " moved" + tail);
    };
    moved(tally.notes, "note position was", "note positions were", Element::midi_notes);
    // Clip-edge and fade moves are reported only when clips reached the writer, and tempo, meter
    // and marker moves only when timing did, so no move is claimed for positions the project never
    // received.
    if (clips_written) {
        moved(tally.clip_edges, "audio region edge was", "audio region edges were", Element::audio_regions);
        moved(tally.fades, "fade length was", "fade lengths were", Element::fades);
    }
    if (timing_carried) {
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
    // The file is closed even after a failed write, and a write error is reported ahead of a close
    // error.
    auto closed = platform::close_file(*created);
    if (!written) return std::unexpected(IoError::from_errno(written.error()));
    if (!closed) return std::unexpected(IoError::from_errno(closed.error()));
    return {};
}

}  // namespace

std::span<const AudioClip> ReportInput::writer_clips() const {
    // A destination that carries no audio gets an empty span, so the writer never sees the clips.
    return destination.carries.audio ? std::span<const AudioClip>(source.clips) : std::span<const AudioClip>();
}

const TimingSet& ReportInput::writer_timing() const {
    // A function-local static gives a lasting empty TimingSet that can be returned by reference
    // when timing is not carried.
    static const TimingSet none;
    return destination.carries.timing ? source.timing : none;
}

// Counts lanes per target by the target variant's index, which must follow the label order volume,
// pan, mute, send level, plug-in setting; a lane with index 5 or more is not counted. Targets with
// no lanes are skipped, and the rest are joined by commas.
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
    // A copy, because report_audio and the steps below remove the notes their own statements
    // replace.
    std::vector<Entry> notes = input.source.notes;
    auto is_absent_audio = [](const Entry& e) { return e.element == Element::audio_regions && e.fate == Fate::not_in_source; };
    // The not-in-source audio note is remembered and removed; report_audio states it itself when
    // there are no clips.
    const bool had_not_in_source = std::any_of(notes.begin(), notes.end(), is_absent_audio);
    std::erase_if(notes, is_absent_audio);

    const DestinationCapabilities& carries = input.destination.carries;
    report_audio(ledger, input.source.clips, input.destination, notes, had_not_in_source);
    // Notes are only said to be kept when there were any.
    const std::vector<SessionTrack>& tracks = input.writer.session.tracks;
    // Checked on the writer's tracks. A grid move on notes, or a reader's MIDI note, also keeps
    // the seeded statement.
    const bool has_notes =
        std::any_of(tracks.begin(), tracks.end(), [](const SessionTrack& track) { return !track.notes.empty(); });
    if (!has_notes && input.changes.grid.tally.notes == 0 && !has_note_of_element(notes, Element::midi_notes))
        set_ledger_entry(ledger, Element::midi_notes, Fate::not_in_source, "No MIDI notes are in the source.");
    report_timing(ledger, input.source.timing, input.source.clips, carries);
    report_automation(ledger, input.source.extras, input.writer.lanes, input.changes, carries.automation);
    report_plugins(ledger, input.source.extras.plugins, input.writer.plugins,
                   input.changes.plugins_of_tracks_not_written, input.destination);
    report_names_and_grid(ledger, input.changes, !input.writer_clips().empty(), carries.timing);

    // The reader's remaining notes merge after every report step, so they add to whatever each
    // step stated.
    for (const Entry& note : notes) merge_ledger_entry(ledger, note.element, note.fate, note.plain);
    for (const Entry& note : written.notes) {
        // A writer's lost note that meets a transferred entry for the same element replaces it;
        // any other writer note is merged. For example, audio regions stated as transferred plus a
        // lost audio note from the writer leaves only the writer's text.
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
    // A first conversion has no earlier step to speak of.
    if (extended.generation < 2) return std::nullopt;
    // The conversion being made is the chain's last step: the sentence speaks of those before it.
    const std::uint64_t earlier = extended.generation - 1;
    // Drops the chain's last program, the one being converted to now. Generation 3 with chain A,
    // B, C gives "converted 2 times before: A, then B."
    std::vector<std::string> before = extended.chain;
    if (!before.empty()) before.pop_back();
    std::string programs;
    for (const std::string& id : before) {
        if (!programs.empty()) programs += ", then ";
        programs += program_display_name(id);
    }
    std::string sentence = "This project was converted " + count_phrase(earlier, "time", "times") + " before: " + programs +
                           ". Each step can leave things out.";
    // A chain that starts at the destination means the project is going back to the program it
    // came from.
    if (!extended.chain.empty() && extended.chain.front() == destination)
        sentence += " Some things were left out in earlier conversions. Your original " +
                    program_display_name(extended.chain.front()) + " session still has everything.";
    // Generation 2, one earlier conversion, ends without the advice to convert again.
    if (extended.generation != 2) sentence += " Convert again from your original session when you can.";
    return sentence;
}

Result<ConvertedSession> write_and_report(ReportInput input, const fs::path& payload) {
    report_progress("writing", 0, 0);
    const WriterInput& writer = input.writer;
    // TRY returns a write failure at once, before any ledger or lineage is made.
    WrittenProject written = TRY(input.destination.adapter->write_full(writer.session, input.writer_clips(), input.writer_timing(),
                                                                       writer.lanes, writer.plugins, payload));
    report_progress("finishing", 0, 0);

    ConvertedSession converted;
    converted.ledger = build_ledger(input, written);
    // The lineage is extended with the ledger just built, so the ledger must exist first.
    converted.lineage = extend_lineage(input.lineage, input.destination.id, converted.ledger);
    converted.lineage_sentence = lineage_sentence(converted.lineage, input.destination.id);

    // The lineage file goes into the payload beside the written project; if saving fails, the
    // whole conversion is refused with the I/O detail.
    if (auto saved = write_lineage_file(payload / lineage_file_name, write_lineage(converted.lineage)); !saved)
        return std::unexpected(with_detail(refuse("convert session", input.output.native(),
                                                  "The record of this conversion could not be saved. Nothing was kept",
                                                  "Choose a location you can write to"),
                                           saved.error().display()));

    // input is taken by value, so the writer's tracks and the source clips can be moved out.
    converted.tracks = std::move(input.writer.session.tracks);
    converted.tempo = input.writer.session.tempo;
    converted.ticks_per_quarter = input.writer.session.ticks_per_quarter;
    // Clips are handed back only when the destination carried audio, matching what writer_clips
    // gave the writer.
    if (input.destination.carries.audio) converted.clips = std::move(input.source.clips);
    converted.project_path = std::move(written.project_path);
    return converted;
}

}  // namespace porterly::core
