#include "reaper/project_reader.h"

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/cancellation.h"
#include "core/report/ledger.h"
#include "reaper/item_takes.h"
#include "reaper/media_files.h"
#include "reaper/midi_source.h"
#include "reaper/project_file.h"
#include "reaper/project_text.h"
#include "reaper/tempo_map.h"

namespace porterly::reaper {

namespace {

// What the scan keeps of an audio item until its file is checked; times in seconds.
struct AudioItemRecord {
    std::string file;  // the FILE text, unquoted
    std::uint64_t track = 0;
    double position = 0.0;
    double length = 0.0;
    double source_offset = 0.0;
    double fade_in = 0.0;
    double fade_out = 0.0;
    double gain = 1.0;
    bool muted = false;
    bool stretched = false;
};

// A finite value, else the default an unreadable one gets.
double finite_or(NumberValue number, double fallback) {
    return number.present && std::isfinite(number.value) ? number.value : fallback;
}

// Lengths: finite and not negative, else the default.
double length_or(NumberValue number, double fallback) {
    double value = finite_or(number, fallback);
    return value < 0.0 ? fallback : value;
}

std::uint64_t ticks_between(std::uint64_t from, std::uint64_t to) { return to > from ? to - from : 0; }

// Seconds into the file as whole sample frames, rounded half away from zero and held in range.
std::uint64_t offset_in_frames(double seconds, std::uint32_t rate) {
    double frames = std::floor(seconds * rate + 0.5);
    if (!(frames > 0.0)) return 0;
    if (frames >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(frames);
}

bool is_muted(const KeyMap& keys) {
    NumberValue mute = key_number(keys, "MUTE", 0);
    return mute.present && mute.value != 0.0;
}

// A take plays at a changed rate, or through stretch markers.
bool is_stretched(const KeyMap& take_keys) {
    NumberValue rate = key_number(take_keys, "PLAYRATE", 0);
    if (rate.present && std::isfinite(rate.value) && rate.value != 1.0) return true;
    return take_keys.contains("SM");
}

core::Problem refuse_stretched_audio(std::string_view file) {
    return core::refuse(convert_project_operation, file,
                        "This audio item is time-stretched in REAPER, which Porterly cannot convert yet. Your project "
                        "was not changed",
                        "To convert it now, make a copy of the project in REAPER and glue this item to new audio. "
                        "Then convert the copy. The stretching will be baked into the audio");
}

// What the read could not carry, counted for the report.
struct ReadTally {
    std::uint64_t clips = 0;
    std::uint64_t missing_items = 0;
    std::uint64_t missing_files = 0;
    std::uint64_t unreadable_sources = 0;
    std::uint64_t stretched_clips = 0;
    std::uint64_t notes_before_first_track = 0;
    std::uint64_t muted_midi_items = 0;
    std::uint64_t controller_changes = 0;
    bool tempo_found = false;
};

// What the scan keeps for the second half of the read.
struct ProjectScan {
    std::vector<core::SessionTrack> tracks;
    std::uint32_t sample_rate = 48000;               // expected of WAV files without a readable format chunk
    std::optional<std::uint32_t> ticks_per_quarter;  // of the MIDI items
    std::vector<AudioItemRecord> audio_items;
};

class ProjectScanner {
public:
    ProjectScanner(const core::ReadOptions& options, ProjectScan& scan, ReadTally& tally)
        : options_(options), scan_(scan), tally_(tally) {}

    core::Status scan(std::string_view text) {
        TokenizedLines lines(text);
        std::string_view line;
        std::vector<std::string_view> tokens;
        while (lines.next(line, tokens)) {
            if (tokens.empty()) continue;
            std::string_view key = tokens.front();
            if (key == "SAMPLERATE" && scan_.tracks.empty()) {
                scan_.sample_rate = tokens.size() > 1 ? parse_u32(tokens[1]).value_or(48000) : 48000;
            } else if (key == "<TRACK") {
                scan_.tracks.emplace_back();
            } else if (key == "NAME" && !scan_.tracks.empty()) {
                if (scan_.tracks.back().name.empty())
                    scan_.tracks.back().name = std::string(name_value(line).value_or(""));
            } else if (key == "<ITEM") {
                TRY(core::check_cancelled());
                ChunkBody body = collect_chunk_body(text, lines.position());
                TRY(read_item(body.text));
                lines = TokenizedLines(text, body.next);
            }
        }
        return core::ok();
    }

private:
    core::Status read_item(std::string_view body) {
        ItemTakes item = read_item_takes(body);
        const TakeSection& take = item.selected();
        const KeyMap& item_keys = item.sections.front().keys;
        if (!take.source) return core::ok();
        const TakeSource& source = *take.source;
        if (source.kind == "MIDI") return read_midi_item(item_keys, source);
        if (source.kind == "EMPTY") return core::ok();
        std::optional<std::string_view> file;
        if (source.kind == "WAVE") file = source.file();
        if (!file) {
            ++tally_.unreadable_sources;
            return core::ok();
        }
        AudioItemRecord record;
        record.file = std::string(*file);
        record.track = scan_.tracks.empty() ? 0 : scan_.tracks.size() - 1;
        record.position = finite_or(key_number(item_keys, "POSITION", 0), 0.0);
        record.length = length_or(key_number(item_keys, "LENGTH", 0), 0.0);
        record.fade_in = length_or(key_number(item_keys, "FADEIN", 1), 0.0);
        record.fade_out = length_or(key_number(item_keys, "FADEOUT", 1), 0.0);
        record.muted = is_muted(item_keys);
        NumberValue offset = key_number(take.keys, "SOFFS", 0);
        record.source_offset = offset.present ? offset.value : 0.0;
        NumberValue gain = key_number(take.keys, "VOLPAN", 0);
        record.gain = gain.present ? gain.value : 1.0;
        record.stretched = is_stretched(take.keys);
        scan_.audio_items.push_back(std::move(record));
        return core::ok();
    }

    core::Status read_midi_item(const KeyMap& item_keys, const TakeSource& source) {
        NumberValue position = key_number(item_keys, "POSITION", 0);
        if (position.present && position.value != 0.0)
            return std::unexpected(
                refuse_reaper_project("item position", "A MIDI item does not start at the beginning of the project"));
        ReaperMidiSource midi = TRY(parse_reaper_midi_source(source.body_lines, true));
        if (scan_.ticks_per_quarter && *scan_.ticks_per_quarter != midi.ticks_per_quarter)
            return std::unexpected(
                refuse_reaper_project("MIDI timing", "The project mixes different MIDI resolutions"));
        scan_.ticks_per_quarter = midi.ticks_per_quarter;
        if (scan_.tracks.empty()) {
            tally_.notes_before_first_track += midi.notes.size();
            return core::ok();
        }
        if (is_muted(item_keys) && !midi.notes.empty()) {
            ++tally_.muted_midi_items;
            if (options_.leave_out_muted_regions) return core::ok();
        }
        tally_.controller_changes += midi.controllers.size();
        std::vector<core::NoteItem>& notes = scan_.tracks.back().notes;
        notes.reserve(notes.size() + midi.notes.size());
        for (const ReaperNote& note : midi.notes)
            notes.push_back(core::NoteItem{note.start, note.length, note.channel, note.pitch, note.velocity});
        return core::ok();
    }

    const core::ReadOptions& options_;
    ProjectScan& scan_;
    ReadTally& tally_;
};

std::string they(std::uint64_t n, std::string_view singular, std::string_view plural) {
    return std::string(core::agreeing(n, singular, plural));
}

// The report notes: the audio note first and the tempo note last.
std::vector<core::Entry> reader_notes(const ReadTally& tally, const core::ReadOptions& options) {
    std::vector<core::Entry> notes;
    auto add = [&](core::Element element, core::Fate fate, std::string text) {
        core::push_ledger_entry(notes, element, fate, std::move(text));
    };
    if (tally.clips == 0 && tally.missing_items == 0 && tally.unreadable_sources == 0)
        notes.push_back(core::no_audio_regions_note());
    if (tally.missing_items > 0) {
        add(core::Element::audio_regions, core::Fate::lost,
            core::count_phrase(tally.missing_items, "audio region uses", "audio regions use") + " " +
                core::count_phrase(tally.missing_files, "audio file", "audio files") +
                " that could not be found beside the project, so they were left out.");
    }
    if (std::uint64_t n = tally.unreadable_sources; n > 0) {
        add(core::Element::audio_regions, core::Fate::lost,
            core::count_phrase(n, "item uses a source", "items use sources") +
                " that Porterly cannot read (only WAV files and MIDI are read), so " + they(n, "it was", "they were") +
                " left out.");
    }
    if (std::uint64_t n = tally.stretched_clips; n > 0) {
        add(core::Element::time_stretch, core::Fate::lost,
            core::count_phrase(n, "audio region was", "audio regions were") +
                " time-stretched in REAPER, which is not carried over. " +
                they(n, "It plays at its", "They play at their") + " original speed, so " + they(n, "it", "they") +
                " may not line up with the beat as " + they(n, "it", "they") + " did in REAPER.");
    }
    if (std::uint64_t n = tally.notes_before_first_track; n > 0) {
        add(core::Element::midi_notes, core::Fate::lost,
            core::count_phrase(n, "MIDI note comes", "MIDI notes come") + " before the first track, so " +
                they(n, "it was", "they were") + " left out.");
    }
    if (std::uint64_t n = tally.muted_midi_items; n > 0) {
        add(core::Element::midi_notes, core::Fate::approximated,
            core::count_phrase(n, "MIDI item is", "MIDI items are") + " muted in your project; " +
                they(n, "its", "their") +
                (options.leave_out_muted_regions ? " notes were left out as you chose."
                                                 : " notes are kept and are no longer muted."));
    }
    if (std::uint64_t n = tally.controller_changes; n > 0) {
        add(core::Element::midi_notes, core::Fate::approximated,
            core::count_phrase(n, "controller change", "controller changes") + " (sustain pedal and similar) " +
                they(n, "is", "are") + " not carried over.");
    }
    if (!tally.tempo_found) {
        add(core::Element::tempo_map, core::Fate::approximated,
            "This project did not save a tempo, so REAPER's own default of 120 beats a minute is used.");
    }
    return notes;
}

// Times in ticks through the tempo map; no difference of two ticks goes below zero.
core::AudioClip make_clip(const AudioItemRecord& record, core::AudioFileRef file, const PreparedTempoMap& map) {
    core::AudioClip clip;
    clip.track = record.track;
    clip.position = map.ticks_at(record.position);
    const std::uint64_t end = map.ticks_at(record.position + record.length);
    clip.length = ticks_between(clip.position, end);
    clip.file_offset = offset_in_frames(record.source_offset, file.sample_rate);
    clip.gain = record.gain;
    clip.fade_in = ticks_between(clip.position, map.ticks_at(record.position + record.fade_in));
    clip.fade_out = ticks_between(map.ticks_at(record.position + record.length - record.fade_out), end);
    clip.muted = record.muted;
    clip.file = std::move(file);
    return clip;
}

}  // namespace

core::Result<core::SessionModel> read_reaper_project(const std::filesystem::path& project,
                                                     const core::ReadOptions& options) {
    std::string text = TRY(read_reaper_project_text(project));
    ProjectScan scan;
    ReadTally tally;
    TRY(ProjectScanner(options, scan, tally).scan(text));

    const ProjectTempo tempo = read_project_tempo(text);
    tally.tempo_found = tempo.found;
    core::SessionModel session;
    session.tempo = tempo.bpm;
    session.ticks_per_quarter = scan.ticks_per_quarter.value_or(960);
    core::TimingSet timing = TRY(read_reaper_tempo_map(text));
    const PreparedTempoMap map(timing.tempo_points, session.ticks_per_quarter, session.tempo);

    std::filesystem::path base = project.parent_path();
    if (base.empty()) base = ".";
    MediaCache media(base, scan.sample_rate);
    std::set<std::string, std::less<>> missing_files;
    for (const AudioItemRecord& record : scan.audio_items) {
        TRY(core::check_cancelled());
        std::optional<core::AudioFileRef> file = TRY(media.find(record.file));
        if (!file) {
            missing_files.insert(record.file);
            ++tally.missing_items;
            continue;
        }
        if (record.stretched) {
            if (!options.unstretched_flex) return std::unexpected(refuse_stretched_audio(record.file));
            ++tally.stretched_clips;
        }
        session.audio_clips.push_back(make_clip(record, std::move(*file), map));
    }
    tally.clips = session.audio_clips.size();
    tally.missing_files = missing_files.size();
    session.notes = reader_notes(tally, options);
    session.tracks = std::move(scan.tracks);
    return session;
}

}  // namespace porterly::reaper
