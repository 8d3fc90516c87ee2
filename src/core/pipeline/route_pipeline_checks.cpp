/*
 * Checks and estimates made before a conversion writes anything. They cover edition track limits
 * and the counts behind them, the order and range of tempo, time-signature and mix values, a rough
 * output size and the free space it needs, and whether source files are cloud placeholders. Sums
 * and products of sizes and counts saturate at the largest 64-bit value instead of wrapping, so an
 * oversized session reads as too big rather than small. Each failure is a Problem built with
 * refuse, carrying its own advice text.
 */
#include "core/pipeline/route_pipeline_checks.h"

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "core/files/portable_paths.h"
#include "core/adapters/programs.h"
#include "core/model/session_subsets.h"
#include "core/model/shared_checks.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view timing_item = "tempo, time signature and mix";
// Caps how many directory entries the placeholder search visits. Past the cap, the search gives up
// and reports no placeholder.
constexpr std::uint64_t locality_walk_limit = 200'000;

// Saturating addition: adding 1 to max_u64 stays at max_u64, so a running total never falls.
std::uint64_t add_held(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? max_u64 : sum;
}

// Saturating multiplication, held at max_u64 on overflow like add_held.
std::uint64_t multiply_held(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? max_u64 : product;
}

// A double as a whole number: negative and NaN give 0, too large the largest value.
std::uint64_t whole_bytes(double value) {
    // Written as !(value > 0.0) so that NaN, which fails every comparison, also returns 0.
    if (!(value > 0.0)) return 0;
    // This constant is 2^64 as a double; casting a value at or above it to uint64 would be
    // undefined.
    if (value >= 18446744073709551616.0) return max_u64;
    return static_cast<std::uint64_t>(value);
}

bool valid_tempo(double bpm) { return std::isfinite(bpm) && bpm >= 20.0 && bpm <= 400.0; }

std::vector<std::uint64_t> positions_of(const auto& points) {
    std::vector<std::uint64_t> positions;
    positions.reserve(points.size());
    for (const auto& point : points) positions.push_back(point.position);
    return positions;
}

// A track without audio clips counts as one MIDI track, even when it holds no notes. A clip-only
// track counts as one audio track. A track with both counts as one of each, and as two in the
// total when the destination splits mixed tracks.
EditionCounts track_counts(bool has_clip, bool has_notes, bool splits) {
    if (!has_clip) return {1, 0, 1};
    if (!has_notes) return {1, 1, 0};
    return {splits ? 2u : 1u, 1, 1};
}

EditionCounts& operator+=(EditionCounts& a, const EditionCounts& b) {
    a.total = add_held(a.total, b.total);
    a.audio = add_held(a.audio, b.audio);
    a.midi = add_held(a.midi, b.midi);
    return a;
}

// Only limits that are present are listed. Example: total 16, no audio limit and MIDI 8 give "16
// tracks and 8 MIDI tracks".
std::string limits_text(const Edition& limits) {
    std::string text;
    auto add = [&](const std::optional<std::uint64_t>& limit, std::string_view what) {
        if (!limit) return;
        if (!text.empty()) text += " and ";
        text += std::to_string(*limit) + std::string(what);
    };
    add(limits.total_tracks, " tracks");
    add(limits.audio_tracks, " audio tracks");
    add(limits.midi_tracks, " MIDI tracks");
    return text;
}

// Tests the source path first, then walks its folders depth-first with an explicit stack. Entries
// that lstat cannot read are skipped. Links are not followed, since lstat reports them as links
// and only folders are pushed.
std::optional<fs::path> first_placeholder(const fs::path& source, const PlaceholderTest& is_placeholder) {
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0) return std::nullopt;
    if (is_placeholder(source, status)) return source;
    if (!S_ISDIR(status.st_mode)) return std::nullopt;

    std::uint64_t visited = 0;
    std::vector<fs::path> folders{source};
    while (!folders.empty()) {
        fs::path folder = std::move(folders.back());
        folders.pop_back();
        DirectoryEntryNames names(folder);
        std::optional<IoError> unreadable;
        while (auto name = names.next(unreadable)) {
            // A very large tree ends the search here with no placeholder, rather than being walked
            // in full.
            if (++visited > locality_walk_limit) return std::nullopt;
            fs::path entry = folder / *name;
            if (::lstat(entry.c_str(), &status) != 0) continue;
            if (is_placeholder(entry, status)) return entry;
            if (S_ISDIR(status.st_mode)) folders.push_back(std::move(entry));
        }
    }
    return std::nullopt;
}

Problem refuse_placeholder(const fs::path& source, const fs::path& placeholder) {
    std::string name = placeholder.filename().native();
    // A path ending in a separator has an empty file name, so the whole path is shown instead.
    if (name.empty()) name = placeholder.native();
    return refuse("check the source is on this computer", source.native(),
                  "\"" + name + "\" is kept in the cloud and is not downloaded to this computer, so its content cannot be read",
                  "Your project is not changed. Download the whole session (in Finder, choose Download Now on it), wait "
                  "until it finishes, then convert again");
}

}  // namespace

Problem refuse_convert_session(std::string_view item, std::string_view message, std::string_view advice) {
    return refuse("convert session", item, message, advice);
}

Problem refuse_session_content(std::string_view item, std::string_view message) {
    return refuse("convert session", item, message, "Convert from the original session, or choose another program to convert to");
}

// Advice that already opens with unchanged_sentence is left as it is, so a problem that is wrapped
// twice does not repeat the sentence.
Problem prefix_unchanged_advice(Problem problem) {
    if (!problem.advice.starts_with(unchanged_sentence))
        problem.advice = std::string(unchanged_sentence) + " " + problem.advice;
    return problem;
}

// Equal neighbours fail, so {0, 960, 960} is out of order. Empty or one-item spans pass.
bool is_strictly_increasing(std::span<const std::uint64_t> positions) {
    for (std::size_t i = 1; i < positions.size(); ++i)
        if (positions[i] <= positions[i - 1]) return false;
    return true;
}

// For "unknown", each limit of a made-up edition comes from smallest_edition_limit over the
// destination's rows. A destination with no rows, or a named edition that is not listed, is
// refused.
Result<Edition> edition_limits(const AdapterRegistry& registry, std::string_view destination, std::string_view edition) {
    if (edition == "unknown") {
        std::vector<Edition> rows = format_edition_rows(registry.editions, destination);
        if (!rows.empty()) {
            Edition made_up;
            made_up.format = std::string(destination);
            made_up.edition = "unknown";
            made_up.total_tracks = smallest_edition_limit(rows, &Edition::total_tracks);
            made_up.audio_tracks = smallest_edition_limit(rows, &Edition::audio_tracks);
            made_up.midi_tracks = smallest_edition_limit(rows, &Edition::midi_tracks);
            return made_up;
        }
    } else {
        for (const Edition& row : registry.editions)
            if (row.format == destination && row.edition == edition) return row;
    }
    return std::unexpected(refuse_convert_session(std::string(destination) + " " + std::string(edition),
                                                  "Porterly has no limits on record for this edition",
                                                  "Choose a listed edition"));
}

EditionCounts count_edition_tracks(std::span<const SessionTrack> tracks, std::span<const AudioClip> clips,
                                   std::span<const std::uint64_t> selection, bool splits_mixed_tracks) {
    // A clip's track number alone decides where it counts. Selected tracks past the end of the
    // track list count as having no notes.
    std::set<std::uint64_t> with_clips;
    for (const AudioClip& clip : clips) with_clips.insert(clip.track);
    EditionCounts counts;
    for (std::uint64_t track : selection) {
        bool has_notes = track < tracks.size() && !tracks[track].notes.empty();
        counts += track_counts(with_clips.contains(track), has_notes, splits_mixed_tracks);
    }
    return counts;
}

ExceededLimit first_exceeded_limit(const Edition& limits, const EditionCounts& counts) {
    // Limits are checked total first, then audio, then MIDI. A missing limit is never exceeded,
    // and a count equal to its limit fits.
    if (limits.total_tracks && *limits.total_tracks < counts.total) return ExceededLimit::total;
    if (limits.audio_tracks && *limits.audio_tracks < counts.audio) return ExceededLimit::audio;
    if (limits.midi_tracks && *limits.midi_tracks < counts.midi) return ExceededLimit::midi;
    return ExceededLimit::none;
}

std::string edition_display_name(const Edition& edition) {
    std::string name = edition.edition;
    // Only an ASCII lower-case first letter is capitalised: "lite" becomes "Lite" after the
    // program's display name.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return program_display_name(edition.format) + " " + name;
}

Status check_edition_track_counts(const Edition& limits, std::span<const SessionTrack> tracks,
                                  std::span<const AudioClip> clips, bool splits_mixed_tracks) {
    // Clips whose track number is past the track list are ignored here.
    std::vector<bool> has_clip(tracks.size(), false);
    for (const AudioClip& clip : clips)
        if (clip.track < tracks.size()) has_clip[clip.track] = true;
    std::vector<EditionCounts> per_track;
    EditionCounts all;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        per_track.push_back(track_counts(has_clip[i], !tracks[i].notes.empty(), splits_mixed_tracks));
        all += per_track.back();
    }
    // Returns early when all tracks fit, so the grouping below runs only for a session that is too
    // large.
    if (first_exceeded_limit(limits, all) == ExceededLimit::none) return {};

    // Greedy groups in track order: a track joins the last group while the group still fits.
    std::uint64_t groups = 0;
    EditionCounts group;
    for (std::size_t i = 0; i < per_track.size(); ++i) {
        EditionCounts joined = group;
        joined += per_track[i];
        // i > 0 makes the first track open group one. Example: a total limit of 4 and six
        // single-count tracks put tracks 0 to 3 in group one, track 4 opens group two and track 5
        // joins it, giving 2. A track that alone exceeds a limit still opens its own group.
        if (i > 0 && first_exceeded_limit(limits, joined) == ExceededLimit::none) {
            group = joined;
        } else {
            ++groups;
            group = per_track[i];
        }
    }
    const std::string name = edition_display_name(limits);
    // The item and message name the edition and its limits, and the advice gives the number of
    // sessions from the greedy split.
    return std::unexpected(refuse("convert session", name,
                                  name + " holds " + limits_text(limits) + " and this session has more. Nothing was written",
                                  "Keep the first tracks, split it into " + std::to_string(groups) +
                                      " sessions that each fit, or convert for a larger edition. The rest are listed in "
                                      "the report"));
}

Status check_timing_and_mix(const SessionModel& session, const TimingSet& timing) {
    auto refuse_timing = [](std::string_view message) {
        return std::unexpected(refuse_session_content(timing_item, message));
    };
    // Positions must strictly increase, so two changes at the same position are refused too.
    if (!is_strictly_increasing(positions_of(timing.tempo_points)) ||
        !is_strictly_increasing(positions_of(timing.time_signatures)))
        return refuse_timing("The tempo or time signature changes are not in order, so the session cannot be converted safely");
    // The session's own tempo and grid divide later time arithmetic: a zero, negative or
    // non-finite value would turn into an infinite or undefined number of seconds or bytes.
    bool tempo_usable = std::isfinite(session.tempo) && session.tempo > 0.0;
    // The session tempo only needs to be finite and positive, while every tempo point must lie
    // within 20 to 400 bpm. A session tempo of 10 passes, but a point at 10 is refused.
    for (const TempoPoint& point : timing.tempo_points) tempo_usable = tempo_usable && valid_tempo(point.bpm);
    if (!tempo_usable) return refuse_timing("A tempo in this session is outside what Porterly can write (20 to 400 beats a minute)");
    if (session.ticks_per_quarter == 0)
        return refuse_timing("The note grid of this session has no steps, so its times cannot be converted safely");
    for (const MeterPoint& meter : timing.time_signatures) {
        // Denominators must be powers of two from 1 to 32, and numerators must lie from 1 to 99.
        bool denominator_ok = meter.denominator == 1 || meter.denominator == 2 || meter.denominator == 4 ||
                              meter.denominator == 8 || meter.denominator == 16 || meter.denominator == 32;
        if (meter.numerator < 1 || meter.numerator > 99 || !denominator_ok)
            return refuse_timing("A time signature in this session is not one Porterly can write");
    }
    // An empty mix list is accepted; otherwise there must be exactly one state per track.
    if (!timing.mix_states.empty() && timing.mix_states.size() != session.tracks.size())
        return refuse_timing("The mixer settings do not match the tracks");
    for (const MixState& mix : timing.mix_states) {
        // A volume of zero (silence) or any positive finite volume passes. Pan must lie within -1
        // to 1 inclusive.
        bool volume_ok = mix.volume == 0.0 || (std::isfinite(mix.volume) && mix.volume > 0.0);
        bool pan_ok = std::isfinite(mix.pan) && mix.pan >= -1.0 && mix.pan <= 1.0;
        if (!volume_ok || !pan_ok)
            return refuse_timing("A volume or pan setting in this session is outside what Porterly can write");
    }
    return {};
}

// The same ordering test as in check_timing_and_mix, run again on timing that has been moved onto
// the destination's grid.
Status check_order_on_grid(const TimingSet& timing) {
    if (!is_strictly_increasing(positions_of(timing.tempo_points)) ||
        !is_strictly_increasing(positions_of(timing.time_signatures)))
        return std::unexpected(refuse_session_content(
            timing_item, "Two tempo or time signature changes fall on the same beat of this program's grid, so the "
                         "session cannot be converted safely"));
    return {};
}

std::uint64_t estimate_output_size(std::span<const AudioClip> clips, const SessionModel& session,
                                   const TimingSet& timing, const DestinationAdapter& destination) {
    std::uint64_t notes = 0;
    for (const SessionTrack& track : session.tracks) notes = add_held(notes, track.notes.size());
    // The base is 2,097,152 bytes (2 MiB) plus 128 bytes per note across all tracks.
    const std::uint64_t base = add_held(2'097'152, multiply_held(128, notes));

    std::uint64_t sum = base;
    const OutputAudio audio = destination.output_audio();
    if (audio == OutputAudio::copied_files) {
        for (const AudioFileRef& file : distinct_clip_audio_files(clips)) {
            struct stat status {};
            // A copied file counts at its size on disk. A file that stat cannot read counts as
            // frames × channels × 4 bytes.
            std::uint64_t size = ::stat(file.path.c_str(), &status) == 0
                                     ? static_cast<std::uint64_t>(status.st_size)
                                     : multiply_held(multiply_held(file.frames, file.channels), 4);
            sum = add_held(sum, size);
        }
    } else if (audio == OutputAudio::rendered_tracks) {
        // One sample rate is used for all tracks: the first clip's, or 48,000 when there are no
        // clips.
        const double rate = clips.empty() ? 48'000.0 : static_cast<double>(clips.front().file->sample_rate);
        std::vector<std::optional<std::uint64_t>> latest_end;
        for (const AudioClip& clip : clips) {
            // latest_end is indexed by track number and grown on demand. Tracks without clips stay
            // empty and add nothing.
            if (clip.track >= latest_end.size()) latest_end.resize(clip.track + 1);
            std::uint64_t end = add_held(clip.position, clip.length);
            latest_end[clip.track] = latest_end[clip.track] ? std::max(*latest_end[clip.track], end) : end;
        }
        for (const auto& end : latest_end) {
            if (!end) continue;
            double seconds = ticks_to_seconds(timing.tempo_points, *end, session.ticks_per_quarter, session.tempo);
            // Each track renders to its latest clip end, at 8 bytes per frame. Example: a 60 s
            // track at 48 kHz gives 2,880,000 frames, or 23,040,000 bytes.
            sum = add_held(sum, multiply_held(whole_bytes(seconds * rate), 8));
        }
    } else {
        // Any other audio mode adds a fixed 18,874,368 bytes (18 MiB).
        sum = add_held(sum, 18'874'368);
    }
    // A 10% margin plus 8 MiB. Example: a sum of 10,000,000 gives 10,000,000 + 1,000,000 +
    // 8,388,608 = 19,388,608.
    return add_held(add_held(sum, sum / 10), 8'388'608);
}

std::string approximate_size_text(std::uint64_t bytes) {
    if (bytes < 1'000'000) return "a few MB";
    // Below 1 GB the size is rounded up to whole MB, so 1,500,000 bytes gives "2 MB".
    if (bytes < 1'000'000'000) return std::to_string((bytes + 999'999) / 1'000'000) + " MB";
    // Rounded to the nearest tenth of a GB: 1,250,000,000 gives 13 tenths, "1.3 GB". The 128-bit
    // sum keeps the added 50,000,000 from overflowing near the 64-bit maximum.
    unsigned __int128 tenths = (static_cast<unsigned __int128>(bytes) + 50'000'000) / 100'000'000;
    return std::to_string(static_cast<std::uint64_t>(tenths / 10)) + "." +
           std::to_string(static_cast<unsigned>(tenths % 10)) + " GB";
}

Status check_free_space(const fs::path& parent, std::uint64_t estimate) {
    auto statistics = volume_statistics(parent);
    // When the volume statistics cannot be read, the check passes rather than refusing.
    if (!statistics) return {};
    std::uint64_t available = available_bytes(*statistics);
    if (available >= estimate) return {};
    // Only the shortfall is shown. It cannot go below zero, because available is less than
    // estimate here.
    return std::unexpected(refuse("check free space", parent.native(),
                                  "There is not enough free space on the disk you chose. About " +
                                      approximate_size_text(estimate - available) + " more is needed",
                                  "Your project is not changed. Free some space or choose another disk, then convert again"));
}

bool is_cloud_placeholder(const fs::path&, const struct stat&) {
    // Linux file systems keep no dataless placeholders: every file is on this computer.
    return false;
}

Status check_source_is_local(const fs::path& source, std::span<const AudioClip> clips,
                             const PlaceholderTest& is_placeholder) {
    // The source path and everything below it are searched first. Then each distinct audio file
    // that the clips reference is tested on its own.
    if (auto found = first_placeholder(source, is_placeholder))
        return std::unexpected(refuse_placeholder(source, *found));
    for (const AudioFileRef& file : distinct_clip_audio_files(clips)) {
        struct stat status {};
        // An audio file that lstat cannot read is skipped here, not refused.
        if (::lstat(file.path.c_str(), &status) != 0) continue;
        if (is_placeholder(file.path, status)) return std::unexpected(refuse_placeholder(source, file.path));
    }
    return {};
}

}  // namespace porterly::core
