/*
 * Reads a REAPER project into a session model in two passes. ProjectScanner walks the text once
 * and collects the tracks, the sample rate and each item's playing take: an audio record in
 * seconds, or parsed MIDI. A tally counts what is left out or altered. read_reaper_project then
 * reads the tempo map and uses it to place MIDI notes and audio clips on the tick grid. It finds
 * each audio file through the media cache and turns the tally and a survey of markers and tempos
 * into the session's notes.
 */
#include "reaper/project_reader.h"

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/cancellation.h"
#include "core/report/ledger.h"
#include "reaper/item_placement.h"
#include "reaper/item_takes.h"
#include "reaper/media_files.h"
#include "reaper/midi_source.h"
#include "reaper/project_file.h"
#include "reaper/project_survey.h"
#include "reaper/project_text.h"
#include "reaper/reader_notes.h"
#include "reaper/tempo_map.h"

namespace porterly::reaper {

namespace {

// What the scan keeps of an audio item until its file is checked; times in seconds.
struct AudioItemRecord {
    std::size_t file = 0;  // its FILE text, unquoted, in ProjectScan::file_texts
    std::uint64_t track = 0;
    double position = 0.0;
    double length = 0.0;
    double source_offset = 0.0;
    double fade_in = 0.0;
    double fade_out = 0.0;
    double gain = 1.0;
    bool muted = false;
    bool stretched = false;
    bool pitched = false;
    bool renamed = false;  // the take has a name of its own
    bool panned = false;
    bool flipped = false;  // polarity
    bool looped = false;   // plays its file again from the start when it reaches the end
    bool channel_mode = false;  // plays some of the file's channels, mixed or swapped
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

// Held at zero, so an end placed before its start gives an empty length instead of a wrapped one.
std::uint64_t ticks_between(std::uint64_t from, std::uint64_t to) { return to > from ? to - from : 0; }

// Seconds into the file as whole sample frames, rounded half away from zero and held in range.
std::uint64_t offset_in_frames(double seconds, std::uint32_t rate) {
    // Example: 1.5 s at 44100 Hz gives floor(66150.5) = 66150 frames.
    double frames = std::floor(seconds * rate + 0.5);
    // Negative values, zero and NaN all land here, since NaN fails the comparison.
    if (!(frames > 0.0)) return 0;
    // Values of 2^64 and above cannot be cast, so they are held at the largest value.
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
    // Exactly 1.0 is normal speed. Any SM key, which marks stretch markers, counts whatever its
    // value.
    if (rate.present && std::isfinite(rate.value) && rate.value != 1.0) return true;
    return take_keys.contains("SM");
}

// PLAYRATE rate, preserve-pitch, pitch in semitones ...
bool is_pitched(const KeyMap& take_keys) {
    // A pitch of zero, or one that cannot be read, counts as unpitched.
    return finite_or(key_number(take_keys, "PLAYRATE", 2), 0.0) != 0.0;
}

// The item's volume and the playing take's volume and pan. The first take's are on the item's
// VOLPAN line (item volume, take pan, take volume); a later take has TAKEVOLPAN (pan, volume).
struct ItemMix {
    double gain = 1.0;  // item volume times the take's volume, without its sign
    double pan = 0.0;
    bool flipped = false;  // a negative take volume plays with the polarity inverted
};

ItemMix item_mix(const ItemTakes& item, const TakeSection& take) {
    const KeyMap& item_keys = item.sections.front().keys;
    double item_volume = finite_or(key_number(item_keys, "VOLPAN", 0), 1.0);
    double take_volume = 1.0;
    double pan = 0.0;
    // Compared by address: the first section holds the item's own keys and is also its first take.
    if (&take == &item.sections.front()) {
        pan = finite_or(key_number(item_keys, "VOLPAN", 1), 0.0);
        take_volume = finite_or(key_number(item_keys, "VOLPAN", 2), 1.0);
    } else {
        pan = finite_or(key_number(take.keys, "TAKEVOLPAN", 0), 0.0);
        take_volume = finite_or(key_number(take.keys, "TAKEVOLPAN", 1), 1.0);
    }
    // Example: item volume 0.5 and take volume -2 give a gain of 1.0, with the polarity flipped.
    return ItemMix{std::fabs(item_volume * take_volume), pan, take_volume < 0.0};
}

core::Problem refuse_stretched_audio(std::string_view file) {
    return core::refuse(convert_project_operation, file,
                        "This audio item is time-stretched in REAPER, which Porterly cannot convert yet. Your project "
                        "was not changed",
                        "To convert it now, make a copy of the project in REAPER and glue this item to new audio. "
                        "Then convert the copy. The stretching will be baked into the audio");
}

// What the scan keeps for the second half of the read.
struct ProjectScan {
    std::vector<core::SessionTrack> tracks;
    std::uint32_t sample_rate = 48000;               // expected of WAV files without a readable format chunk
    std::optional<std::uint32_t> ticks_per_quarter;  // of the MIDI items
    std::vector<AudioItemRecord> audio_items;
    std::vector<std::string> file_texts;  // each once: items of a large project name few files
    std::vector<MidiItemRecord> midi_items;  // placed once the tempo map is known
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
                // Only a SAMPLERATE before the first track counts. A missing or unreadable value
                // keeps 48000.
                scan_.sample_rate = tokens.size() > 1 ? parse_u32(tokens[1]).value_or(48000) : 48000;
            } else if (key == "<TRACK") {
                scan_.tracks.emplace_back();
            } else if (key == "NAME" && !scan_.tracks.empty()) {
                // The first NAME after a track opens names it; later NAME lines in that track
                // leave it unchanged.
                if (scan_.tracks.back().name.empty())
                    scan_.tracks.back().name = std::string(name_value(line).value_or(""));
            } else if (key == "<ITEM") {
                TRY(core::check_cancelled());
                // The item chunk is taken whole and the line reader restarts after it, so lines
                // inside items never reach the branches above.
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
        count_other_takes(item, take);
        // A take with no source, or an EMPTY one, is counted and produces nothing.
        if (!take.source || take.source->kind == "EMPTY") {
            ++tally_.empty_items;
            return core::ok();
        }
        tally_.take_envelopes += take.envelopes;
        const TakeSource& source = *take.source;
        const ItemMix mix = item_mix(item, take);
        if (source.kind == "MIDI") return read_midi_item(item_keys, take, mix);
        std::optional<std::string_view> file;
        // Only WAVE sources give a file here. Other kinds, and WAVE sources without a readable
        // file, count as unreadable.
        if (source.kind == "WAVE") file = source.file();
        if (!file) {
            ++tally_.unreadable_sources;
            return core::ok();
        }
        AudioItemRecord record;
        record.file = file_text_index(*file);
        // Items before any track are given track 0.
        record.track = scan_.tracks.empty() ? 0 : scan_.tracks.size() - 1;
        record.position = finite_or(key_number(item_keys, "POSITION", 0), 0.0);
        record.length = length_or(key_number(item_keys, "LENGTH", 0), 0.0);
        record.fade_in = length_or(key_number(item_keys, "FADEIN", 1), 0.0);
        record.fade_out = length_or(key_number(item_keys, "FADEOUT", 1), 0.0);
        record.muted = is_muted(item_keys);
        record.source_offset = finite_or(key_number(take.keys, "SOFFS", 0), 0.0);
        // Example: SOFFS -0.5 on a 2 s item at 10 s makes the clip start at 10.5 s and last 1.5 s,
        // and a 0.8 s fade-in becomes 0.3 s.
        if (record.source_offset < 0.0) {
            // REAPER plays silence until the file starts: the clip starts there.
            const double silence = std::min(-record.source_offset, record.length);
            record.position += silence;
            record.length -= silence;
            record.fade_in = std::max(record.fade_in - silence, 0.0);
            record.source_offset = 0.0;
        }
        record.looped = finite_or(key_number(item_keys, "LOOP", 0), 0.0) != 0.0;
        record.channel_mode = finite_or(key_number(take.keys, "CHANMODE", 0), 0.0) != 0.0;
        record.gain = mix.gain;
        record.panned = mix.pan != 0.0;
        record.flipped = mix.flipped;
        record.stretched = is_stretched(take.keys);
        record.pitched = is_pitched(take.keys);
        record.renamed = has_own_name(take);
        scan_.audio_items.push_back(std::move(record));
        return core::ok();
    }

    std::size_t file_text_index(std::string_view text) {
        // The std::less<> comparator lets the lookup use the view directly, without building a
        // string for every item.
        if (auto known = file_indexes_.find(text); known != file_indexes_.end()) return known->second;
        scan_.file_texts.emplace_back(text);
        // The map holds its own copy of the text; the records keep only indexes, which stay valid
        // as file_texts grows.
        file_indexes_.emplace(scan_.file_texts.back(), scan_.file_texts.size() - 1);
        return scan_.file_texts.size() - 1;
    }

    // Only the playing take is carried.
    void count_other_takes(const ItemTakes& item, const TakeSection& take) {
        for (const TakeSection& other : item.sections) {
            // Only other takes with a real source are counted; empty lanes are not.
            if (&other != &take && other.source && other.source->kind != "EMPTY") ++tally_.other_takes;
        }
    }

    // Items are written under their track's name.
    bool has_own_name(const TakeSection& take) const {
        const std::string_view track_name = scan_.tracks.empty() ? std::string_view{} : scan_.tracks.back().name;
        // A take that is unnamed, has an empty name or shares its track's name does not count as
        // renamed.
        return take.name && !take.name->empty() && *take.name != track_name;
    }

    core::Status read_midi_item(const KeyMap& item_keys, const TakeSection& take, const ItemMix& mix) {
        ReaperMidiSource midi = TRY(parse_reaper_midi_loose(take.source->body_lines));
        // The session has one ticks_per_quarter, so all MIDI items must agree. The first item sets
        // it, including one placed before any track.
        if (scan_.ticks_per_quarter && *scan_.ticks_per_quarter != midi.ticks_per_quarter)
            return std::unexpected(
                refuse_reaper_project("MIDI timing", "The project mixes different MIDI resolutions"));
        scan_.ticks_per_quarter = midi.ticks_per_quarter;
        // MIDI before any track has nowhere to go, so its notes are counted and dropped.
        if (scan_.tracks.empty()) {
            tally_.notes_before_first_track += midi.notes.size();
            return core::ok();
        }
        // A muted item without notes is not counted. One with notes is counted, and when the
        // option asks, it is left out before its other tallies are added.
        if (is_muted(item_keys) && !midi.notes.empty()) {
            ++tally_.muted_midi_items;
            if (options_.leave_out_muted_regions) return core::ok();
        }
        tally_.controller_changes += midi.controllers.size();
        tally_.other_midi_events += midi.left_out_events;
        tally_.muted_notes += midi.muted_notes;
        if (mix.gain != 1.0 || mix.pan != 0.0 || mix.flipped) ++tally_.midi_items_with_mix;
        if (has_own_name(take)) ++tally_.renamed_midi_items;
        if (is_stretched(take.keys)) ++tally_.midi_items_at_rate;
        if (midi.ignores_tempo) ++tally_.midi_items_own_tempo;
        MidiItemRecord record;
        record.track = scan_.tracks.size() - 1;
        record.position = finite_or(key_number(item_keys, "POSITION", 0), 0.0);
        // LENGTH is taken only when present and finite, and a negative value becomes 0. Otherwise
        // the record keeps its default.
        if (NumberValue length = key_number(item_keys, "LENGTH", 0); length.present && std::isfinite(length.value))
            record.length = std::max(length.value, 0.0);
        record.offset = finite_or(key_number(take.keys, "SOFFS", 0), 0.0);
        record.looped = finite_or(key_number(item_keys, "LOOP", 0), 0.0) != 0.0;
        record.notes = std::move(midi.notes);
        record.source_length = midi.end_tick;
        scan_.midi_items.push_back(std::move(record));
        return core::ok();
    }

    const core::ReadOptions& options_;
    ProjectScan& scan_;
    ReadTally& tally_;
    std::map<std::string, std::size_t, std::less<>> file_indexes_;
};

// Times in ticks through the tempo map; no difference of two ticks goes below zero.
// A looped item longer than what is left of its file plays the file again in REAPER.
bool plays_past_its_file(const AudioItemRecord& record, const core::AudioFileRef& file) {
    // Example: a 2 s loop from offset 0 over a 1.5 s file at 48000 Hz compares 96000 with 72001,
    // so it plays past. The extra frame lets rounding at the file's end pass.
    const double rate = file.sample_rate;
    return (record.source_offset + record.length) * rate > static_cast<double>(file.frames) + 1.0;
}

core::AudioClip make_clip(const AudioItemRecord& record, core::SharedAudioFile file, const PreparedTempoMap& map,
                          GridMoves& moves) {
    core::AudioClip clip;
    clip.track = record.track;
    clip.position = place_on_grid(map, record.position, moves);
    // Both edges are converted from seconds separately, and the length is their difference.
    const std::uint64_t end = place_on_grid(map, record.position + record.length, moves);
    clip.length = ticks_between(clip.position, end);
    clip.file_offset = offset_in_frames(record.source_offset, file->sample_rate);
    clip.gain = record.gain;
    if (record.fade_in > 0.0)
        clip.fade_in = ticks_between(clip.position, place_on_grid(map, record.position + record.fade_in, moves));
    if (record.fade_out > 0.0)
        clip.fade_out =
            ticks_between(place_on_grid(map, record.position + record.length - record.fade_out, moves), end);
    clip.muted = record.muted;
    clip.file = std::move(file);
    return clip;
}

}  // namespace

core::Result<core::SessionModel> read_reaper_project(const std::filesystem::path& project,
                                                     const core::ReadOptions& options) {
    const core::SharedText shared_text = TRY(read_reaper_project_text(project));
    const std::string& text = *shared_text;
    ProjectScan scan;
    ReadTally tally;
    TRY(ProjectScanner(options, scan, tally).scan(text));

    const ProjectTempo tempo = read_project_tempo(text);
    tally.tempo_found = tempo.found;
    core::SessionModel session;
    session.tempo = tempo.bpm;
    // With no MIDI items, the grid uses 960 ticks per quarter.
    session.ticks_per_quarter = scan.ticks_per_quarter.value_or(960);
    tally.ticks_per_quarter = session.ticks_per_quarter;
    core::TimingSet timing = TRY(read_reaper_tempo_map(text));
    // Built once and shared by every placement below, for MIDI, audio, markers and tempo changes
    // alike.
    const PreparedTempoMap map(timing.tempo_points, session.ticks_per_quarter, session.tempo);
    for (const MidiItemRecord& item : scan.midi_items) {
        TRY(core::check_cancelled());
        // Each record's track index was taken when tracks existed, so it always points into
        // scan.tracks.
        place_midi_item(item, map, tally.midi_moves, tally.placement, scan.tracks[item.track].notes);
    }

    std::filesystem::path base = project.parent_path();
    // A bare file name has no parent, so media is looked for in the current directory.
    if (base.empty()) base = ".";
    MediaCache media(base, scan.sample_rate);
    std::set<std::string, std::less<>> missing_files;
    session.audio_clips.reserve(scan.audio_items.size());
    for (const AudioItemRecord& record : scan.audio_items) {
        TRY(core::check_cancelled());
        const std::string& file_text = scan.file_texts[record.file];
        // A read error ends the whole read, while a file that is not found is only counted and its
        // clip skipped.
        std::optional<core::SharedAudioFile> file = TRY(media.find(file_text));
        if (!file) {
            missing_files.insert(file_text);
            ++tally.missing_items;
            continue;
        }
        // A stretched clip refuses the whole read unless the option allows it. A clip that is both
        // stretched and pitched counts only as stretched.
        if (record.stretched) {
            if (!options.unstretched_flex) return std::unexpected(refuse_stretched_audio(file_text));
            ++tally.stretched_clips;
        } else if (record.pitched) {
            ++tally.pitched_clips;
        }
        if (record.renamed) ++tally.renamed_items;
        if (record.channel_mode) ++tally.channel_mode_clips;
        // A looped item is counted only when it really runs past the end of its file.
        if (record.looped && plays_past_its_file(record, **file)) ++tally.looped_clips;
        if (record.panned) ++tally.panned_clips;
        if (record.flipped) ++tally.flipped_clips;
        session.audio_clips.push_back(make_clip(record, std::move(*file), map, tally.audio_moves));
    }
    tally.clips = session.audio_clips.size();
    // Counts distinct FILE texts, while missing_items counts every clip that was lost.
    tally.missing_files = missing_files.size();
    const ProjectSurvey survey = survey_reaper_project(text);
    // Only the grid-move tallies are wanted from these placements; the ticks are discarded.
    for (double seconds : survey.marker_seconds) place_on_grid(map, seconds, tally.marker_moves);
    for (double seconds : survey.tempo_seconds) place_on_grid(map, seconds, tally.tempo_moves);
    session.notes = reader_notes(tally, survey, options);
    // Moved last, because MIDI placement wrote notes into scan.tracks and the audio loop read its
    // indexes.
    session.tracks = std::move(scan.tracks);
    return session;
}

}  // namespace porterly::reaper
