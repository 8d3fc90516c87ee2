/*
 * Builds a REAPER project in memory from the session, timing, automation lanes and plugin chains,
 * then writes it to disk with its media. compose_reaper_project checks the sample rates and clip
 * tracks and gives each distinct audio file one media copy. It then appends the header, markers,
 * tempo envelope and one TRACK block per session track to a TextPieces buffer, and turns the
 * counts of cleaned names into report notes at the end. write_reaper_project composes first and
 * touches the disk only afterwards, so any refusal made while composing comes before a folder
 * exists. The anonymous helpers clean names, group items by track and write the tempo envelope.
 */
#include "reaper/project_writer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/text/small_ops.h"
#include "core/text/text_services.h"
#include "reaper/media_folder.h"
#include "reaper/midi_events.h"
#include "reaper/project_clock.h"
#include "reaper/project_file.h"
#include "reaper/text_writing.h"
#include "reaper/track_writer.h"

namespace porterly::reaper {

namespace fs = std::filesystem;

namespace {

// Used when there are no clips, so the SAMPLERATE line still carries a rate.
constexpr std::uint32_t default_sample_rate = 48'000;

// Names in the same order as their sources, plus how many had a quote mark or a control character
// changed; add_name_notes reads the counts.
struct CleanNames {
    std::vector<QuotedName> names;
    std::uint64_t quotes_changed = 0;
    std::uint64_t controls_changed = 0;
};

// Keeps the source order, so names[i] belongs to sources[i]; the composer looks names up by track
// index and marker index.
template <class Source, class Name>
CleanNames clean_names(const std::vector<Source>& sources, Name name_of) {
    CleanNames clean;
    clean.names.reserve(sources.size());
    for (const Source& source : sources) {
        QuotedName name = quote_reaper_name(name_of(source));
        if (name.quote_changed) ++clean.quotes_changed;
        if (name.control_changed) ++clean.controls_changed;
        clean.names.push_back(std::move(name));
    }
    return clean;
}

// Adds at most two notes, one per kind of change, and only for a count above zero, so unchanged
// names add nothing.
void add_name_notes(std::vector<core::Entry>& notes, core::Element element, std::string_view noun,
                    const CleanNames& names) {
    // Singular only for exactly one: with the noun "track name", a count of 1 gives "1 track name
    // had" and a count of 3 gives "3 track names had".
    auto had = [&](std::uint64_t count) {
        return count == 1 ? "1 " + std::string(noun) + " had" : std::to_string(count) + " " + std::string(noun) + "s had";
    };
    if (names.quotes_changed > 0)
        core::push_ledger_entry(notes, element, core::Fate::approximated,
                                had(names.quotes_changed) +
                                    " a quote mark changed to an apostrophe, because a REAPER name cannot hold all "
                                    "three kinds of quote mark.");
    if (names.controls_changed > 0)
        core::push_ledger_entry(notes, element, core::Fate::approximated,
                                had(names.controls_changed) +
                                    " a control character (such as a line break or a tab) changed to a blank, "
                                    "because REAPER names cannot hold one.");
}

// Per track, the indexes of the items that belong to it, in their own order.
template <class Item>
std::vector<std::vector<std::size_t>> by_track(std::span<const Item> items, std::size_t track_count) {
    // One list per track. Items whose track index is out of range land in no list. For example,
    // items on tracks {1, 0, 1} with two tracks give {{1}, {0, 2}}.
    std::vector<std::vector<std::size_t>> lists(track_count);
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (items[index].track < track_count) lists[items[index].track].push_back(index);
    }
    return lists;
}

void append_tempo_envelope(std::string& text, const core::TimingSet& timing, const ProjectClock& clock) {
    // The envelope is written only when there is a tempo point or more than one time signature;
    // otherwise the header's TEMPO line carries the timing.
    if (timing.tempo_points.empty() && timing.time_signatures.size() <= 1) return;
    // Each tick once, with the code of the first time signature placed there, if any.
    std::map<std::uint64_t, std::optional<std::uint64_t>> ticks;
    // try_emplace adds the tick with no code and leaves an existing entry alone.
    for (const core::TempoPoint& point : timing.tempo_points) ticks.try_emplace(point.position);
    for (const core::MeterPoint& point : timing.time_signatures) {
        // operator[] creates the entry when the tick is new. A code that is already set is kept,
        // so the first time signature at a tick wins.
        auto& code = ticks[point.position];
        // Puts the denominator above the low 16 bits. For example, 6/8 gives 8 * 65536 + 6 =
        // 524294.
        if (!code) code = std::uint64_t{point.denominator} * 65'536 + point.numerator;
    }

    text.append("  <TEMPOENVEX\n    ACT 1 -1\n    VIS 1 0 1\n    LANEHEIGHT 0 0\n    ARM 0\n    DEFSHAPE 1 -1 -1\n");
    // std::map walks the ticks in ascending order, so the PT lines come out in time order. Each
    // line gives the position in seconds and the tempo from the clock, then the time-signature
    // code only where one was set.
    for (const auto& [tick, code] : ticks) {
        text.append("    PT ");
        append_real(text, clock.seconds(tick));
        text.push_back(' ');
        append_real(text, clock.bpm_at(tick));
        text.append(" 1");
        if (code) text.append(" ").append(std::to_string(*code));
        text.push_back('\n');
    }
    text.append("  >\n");
}

}  // namespace

// Concatenates the pieces in their stored order.
std::string ReaperProjectPlan::whole_text() const {
    std::string whole;
    for (const std::string& piece : text) whole += piece;
    return whole;
}

std::string reaper_media_name(std::size_t number, const fs::path& source) {
    std::string file_name = source.filename().string();
    // For number 3 and "Kick drum.wav", the result is "media/" + format_counter(3) +
    // "-Kick_drum.wav".
    std::string name = "media/" + format_counter(number) + "-";
    if (file_name.empty()) return name + "media";
    // Set after each non-ASCII byte. Continuation bytes that follow it are skipped, so "é" (bytes
    // 0xC3 0xA9) becomes a single "_".
    bool in_wide_character = false;
    for (char c : file_name) {
        auto byte = static_cast<unsigned char>(c);
        bool continuation = (byte & 0xc0) == 0x80;
        // One "_" for each character: the continuation bytes of a UTF-8 sequence add none.
        if (continuation && in_wide_character) continue;
        in_wide_character = byte >= 0x80;
        bool kept = core::is_ascii_alphanumeric(byte) || c == '-' || c == '.';
        name.push_back(kept ? c : '_');
    }
    return name;
}

bool is_writable_au_effect(const core::PluginEntry& entry) {
    if (entry.format != core::PluginFormat::audio_unit || entry.role != core::PluginRole::audio_effect) return false;
    // The settings size must stay below UINT32_MAX, so it fits a 32-bit count.
    if (!entry.settings || entry.settings->size() >= UINT32_MAX) return false;
    std::string_view identifier = entry.identifier;
    std::size_t slash = identifier.find('/');
    // The identifier must be exactly nine bytes with its first "/" at index 4 and no second "/".
    // "abcd/efgh" passes; "abc/defgh" fails because its slash sits at index 3.
    return entry.maker.size() == 4 && slash == 4 && identifier.size() == 9 && identifier.find('/', 5) == std::string_view::npos;
}

core::Status check_one_sample_rate(std::span<const core::AudioClip> clips) {
    // Compares every clip's file rate with the first clip's rate. An empty span returns ok without
    // reaching front().
    for (const core::AudioClip& clip : clips) {
        if (clip.file->sample_rate != clips.front().file->sample_rate) {
            return std::unexpected(refuse_reaper_write(
                "media", "The audio files use different sample rates, which one REAPER project cannot mix here",
                mixed_rates_advice));
        }
    }
    return core::ok();
}

core::Result<ReaperProjectPlan> compose_reaper_project(const core::SessionModel& session,
                                                       std::span<const core::AudioClip> clips,
                                                       const core::TimingSet& timing,
                                                       std::span<const core::AutomationLane> lanes,
                                                       const core::PluginSet& plugins) {
    const std::size_t track_count = session.tracks.size();
    // The names are cleaned before any check, so the counts cover every track and marker.
    CleanNames tracks = clean_names(session.tracks, [](const core::SessionTrack& track) { return track.name; });
    CleanNames markers = clean_names(timing.markers, [](const core::Marker& marker) { return marker.name; });

    // The sample-rate refusal comes before any other work.
    TRY(check_one_sample_rate(clips));
    const std::uint32_t sample_rate = clips.empty() ? default_sample_rate : clips.front().file->sample_rate;

    ReaperProjectPlan plan;
    // clip_media[i] is the index in plan.media of clip i's file.
    std::vector<std::size_t> clip_media(clips.size());
    std::unordered_map<std::string, std::size_t> media_by_path;
    for (std::size_t index = 0; index < clips.size(); ++index) {
        const core::AudioClip& clip = clips[index];
        // A clip on a missing track refuses the whole project before its media is recorded.
        if (clip.track >= track_count) {
            return std::unexpected(
                refuse_reaper_write("audio region", "An audio region names a track the session does not have"));
        }
        // Deduplicates by native path, and the media number is the media index at first use. For
        // example, clips playing a.wav, b.wav, a.wav give media [a, b] and clip_media [0, 1, 0].
        auto [found, added] = media_by_path.try_emplace(clip.file->path.native(), plan.media.size());
        if (added) {
            plan.media.push_back(
                {clip.file->path, reaper_media_name(plan.media.size(), clip.file->path), clip.file->sha256});
        }
        clip_media[index] = found->second;
    }

    bool tempo_at_start = !timing.tempo_points.empty() && timing.tempo_points.front().position == 0;
    // The tempo point at tick 0 wins over the session tempo. Without one, the session tempo also
    // becomes the clock's starting tempo.
    double head_tempo = tempo_at_start ? timing.tempo_points.front().bpm : session.tempo;
    // Stays default-constructed unless a time signature sits at tick 0.
    core::MeterPoint head_meter;
    if (!timing.time_signatures.empty() && timing.time_signatures.front().position == 0)
        head_meter = timing.time_signatures.front();
    ProjectClock clock(timing.tempo_points, session.ticks_per_quarter, head_tempo);

    TextPieces pieces;
    std::string& text = pieces.text();
    text.append("<REAPER_PROJECT 0.1 \"7.80\" 0\n");
    text.append("  TEMPO ").append(format_real(head_tempo)).push_back(' ');
    text.append(std::to_string(head_meter.numerator)).push_back(' ');
    text.append(std::to_string(head_meter.denominator)).append(" 0\n");
    text.append("  SAMPLERATE ").append(std::to_string(sample_rate)).append(" 0 0\n");

    // Marker numbers are 1-based. Each GUID is derived from "marker:<index>:<name>", so the same
    // input gives the same GUID, and two markers with the same name still differ by their index.
    for (std::size_t index = 0; index < timing.markers.size(); ++index) {
        const std::string& name = markers.names[index].name;
        std::string guid_text = "marker:" + std::to_string(index) + ":" + name;
        text.append("  MARKER ").append(std::to_string(index + 1)).push_back(' ');
        text.append(format_real(clock.seconds(timing.markers[index].position))).push_back(' ');
        text.append(markers.names[index].quoted).append(" 0 0 1 B ");
        text.append(guid_from_digest(std::string_view(guid_text))).append(" 0\n");
        // The size is checked after each marker line, so an oversized marker list is refused as
        // soon as it passes the limit.
        TRY(check_project_text_size(text, "markers"));
    }
    append_tempo_envelope(text, timing, clock);
    pieces.next_piece_if_full();

    if (track_count > 0) {
        // The automation checks run only when the session has tracks.
        if (auto fault = core::check_automation(lanes, track_count)) return std::unexpected(refuse_reaper_automation(*fault));
    }
    auto lanes_of = by_track(lanes, track_count);
    auto clips_of = by_track(clips, track_count);
    std::vector<const core::PluginChain*> chain_of(track_count, nullptr);
    for (const core::PluginChain& chain : plugins.chains) {
        // Only the first chain naming a track is used. Later chains for the same track, and chains
        // on missing tracks, are ignored.
        if (chain.track < track_count && chain_of[chain.track] == nullptr) chain_of[chain.track] = &chain;
    }
    std::vector<std::string> quoted_media;
    quoted_media.reserve(plan.media.size());
    // Every media name is quoted once here. One that fails refuses the project before any TRACK
    // block is written.
    for (const ReaperMediaCopy& media : plan.media) quoted_media.push_back(TRY(check_reaper_name(media.name)));

    for (std::size_t track = 0; track < track_count; ++track) {
        const std::string& quoted_name = tracks.names[track].quoted;
        text.append("  <TRACK\n    NAME ").append(quoted_name).push_back('\n');
        // A track without a mix state gets no VOLPAN or MUTESOLO line. A switched-off track is
        // written as muted.
        if (track < timing.mix_states.size()) {
            const core::MixState& mix = timing.mix_states[track];
            text.append("    VOLPAN ").append(format_real(mix.volume)).push_back(' ');
            text.append(format_real(mix.pan)).append(" -1 -1 1\n");
            text.append("    MUTESOLO ").append(mix.mute || mix.switched_off ? "1" : "0");
            text.append(mix.solo ? " 1 0\n" : " 0 0\n");
        }
        // Inside each TRACK, the order is envelopes, then the effect chain, then the MIDI item,
        // then the audio items in clip order.
        for (std::size_t lane : lanes_of[track]) TRY(append_envelope(pieces, clock, lanes[lane]));
        if (chain_of[track] != nullptr) append_effect_chain(text, *chain_of[track]);
        if (!session.tracks[track].notes.empty())
            TRY(append_midi_item(pieces, clock, session.tracks[track], quoted_name));
        for (std::size_t clip : clips_of[track]) {
            append_audio_item(text, clock, clips[clip], quoted_name, quoted_media[clip_media[clip]], sample_rate);
            pieces.next_piece_if_full();
        }
        text.append("  >\n");
    }
    text.append(">\n");
    // The notes are added after the text is finished, so a refusal while writing the text returns
    // no notes.
    plan.text = std::move(pieces).finish();

    // Track-name notes come before marker-name notes.
    add_name_notes(plan.notes, core::Element::tracks, "track name", tracks);
    add_name_notes(plan.notes, core::Element::markers, "marker name", markers);
    return plan;
}

core::Result<core::WrittenProject> write_reaper_project(const core::SessionModel& session,
                                                        std::span<const core::AudioClip> clips,
                                                        const core::TimingSet& timing,
                                                        std::span<const core::AutomationLane> lanes,
                                                        const core::PluginSet& plugins, const fs::path& output) {
    // Composing finishes before the folder is created, so its refusals leave the disk untouched.
    ReaperProjectPlan plan = TRY(compose_reaper_project(session, clips, timing, lanes, plugins));
    ProjectFolderWriter folder(output);
    TRY(folder.create_output());
    TRY(folder.copy_media(plan.media));
    TRY(folder.write_file(reaper_project_file_name, std::span<const std::string>(plan.text)));
    // Reached only when the folder, the media copies and the project file all succeeded.
    folder.keep();
    return core::WrittenProject{output / reaper_project_file_name, std::move(plan.notes)};
}

}  // namespace porterly::reaper
