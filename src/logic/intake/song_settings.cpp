/*
 * Reads a Logic project's song settings and tempo for intake, and refuses with a user-facing
 * message anything outside the supported range. read_song_settings checks the track count, sample
 * rate and meter read from the metadata property list. read_song_tempo finds the single song chunk
 * and checks its stored tempo word against the metadata's BeatsPerMinute, or against a second
 * stored copy. read_tempo_changes then collects tempo events from event-sequence chunks, requires
 * the earliest to match that song word from read_song_tempo, and folds redundant events. Tempos
 * are carried as words of bpm × 10,000, so 120 bpm is 1,200,000.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "logic/documents/bplist.h"
#include "logic/intake/intake_refusals.h"
#include "logic/intake/intake_steps.h"

namespace porterly::logic::intake {

namespace {
// Shared by both meter checks in read_song_settings, so a bad numerator and a bad denominator give
// the same advice.
constexpr std::string_view meter_message =
    "Porterly cannot read this time signature yet. Your project is not changed. Save a copy in 4/4 to convert it now";
// Used both when the song chunk's tempo fails its checks and when the first tempo change disagrees
// with the song word.
constexpr std::string_view tempo_message =
    "Porterly could not read this project's tempo. Your project is not changed. Save a copy with one steady tempo, "
    "then convert the copy";

// Takes the operation, item and advice of the generic damaged-settings refusal and replaces only
// its message, so the user sees the rate that was read.
core::Problem implausible_rate(std::uint64_t rate) {
    core::Problem problem = damaged_settings_file("read saved Logic intake", "MetaData.plist");
    return core::refuse(problem.operation, problem.item,
                        "The saved sample rate (" + std::to_string(rate) +
                            " Hz) is not one any audio project uses, so this file looks damaged",
                        problem.advice);
}

// bpm × 10,000 rounded half away from zero, saturating to the unsigned 64-bit range.
std::uint64_t tempo_word(double bpm) {
    // Negative, zero and NaN inputs all fail the next test, because a NaN comparison is false, and
    // give 0. A product of 2^64 or more saturates instead of overflowing the cast.
    double scaled = std::round(bpm * 10'000.0);
    if (!(scaled > 0.0)) return 0;
    if (scaled >= 18'446'744'073'709'551'616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(scaled);
}

// Accepts a finite real or an integer. A missing key, another plist type or an infinite or NaN
// real gives nullopt, and read_song_tempo then falls back to the second stored word.
std::optional<double> beats_per_minute(Bytes metadata) {
    auto value = read_bplist_value(metadata, "BeatsPerMinute");
    if (!value) return std::nullopt;
    if (const auto* real = std::get_if<PlistReal>(&*value))
        return std::isfinite(real->value) ? std::optional(real->value) : std::nullopt;
    if (const auto* integer = std::get_if<PlistInteger>(&*value)) return static_cast<double>(integer->value);
    return std::nullopt;
}
}  // namespace

// The checks run in a fixed order and the first failure is returned, so a file with several bad
// fields reports only the earliest. structural_review lifts only the 48 kHz requirement; the
// plausibility range still applies.
core::Result<SongSettings> read_song_settings(Bytes metadata, bool structural_review) {
    SongSettings settings;
    settings.tracks = TRY(read_metadata_integer(metadata, "NumberOfTracks"));
    if (settings.tracks < 1 || settings.tracks > 10'000)
        return std::unexpected(refuse_intake("tracks", "Native track count outside intake budget"));
    settings.sample_rate = TRY(read_metadata_integer(metadata, "SampleRate"));
    // Rates from 8 kHz to 768 kHz count as real audio rates. A rate outside that span is reported
    // as a damaged file, not as an unsupported rate.
    if (settings.sample_rate < 8'000 || settings.sample_rate > 768'000)
        return std::unexpected(implausible_rate(settings.sample_rate));
    if (!structural_review && settings.sample_rate != 48'000)
        return std::unexpected(refuse_intake(settings.sample_rate,
                                             "Porterly only converts projects at 48 kHz for now. Your project is not "
                                             "changed. Save a copy at 48 kHz in Logic, then convert the copy"));
    settings.meter_numerator = TRY(read_metadata_integer(metadata, "SongSignatureNumerator"));
    if (settings.meter_numerator < 1 || settings.meter_numerator > 99)
        return std::unexpected(refuse_intake("meter", meter_message));
    settings.meter_denominator = TRY(read_metadata_integer(metadata, "SongSignatureDenominator"));
    // Accepts only 1, 2, 4, 8, 16 or 32. has_single_bit rejects 0 and values such as 6, so a
    // denominator of 0 is refused here as well.
    if (settings.meter_denominator > 32 || !std::has_single_bit(settings.meter_denominator))
        return std::unexpected(refuse_intake("meter", meter_message));
    return settings;
}

core::Result<std::uint32_t> read_song_tempo(const IntakeDocument& document, Bytes metadata) {
    const ProjectDataChunk* song = nullptr;
    std::size_t songs = 0;
    // Walks every song chunk so that more than one can be counted. After the loop, song points to
    // the last one found, which is the only one once the count is exactly 1.
    for (ChunkSpan rest = document.chunks; const ProjectDataChunk* found = next_song_chunk(rest);) {
        song = found;
        ++songs;
    }
    if (songs != 1) return std::unexpected(refuse_intake("tempo", "Expected one native song record"));
    std::optional<double> bpm = beats_per_minute(metadata);
    // The song body holds the tempo word at offset 110 and a second copy at offset 114, each 4
    // bytes.
    std::uint64_t word = TRY(intake_field(song->body, 110, 4));
    std::uint64_t second = TRY(intake_field(song->body, 114, 4));
    // The word must lie between 200,000 and 4,000,000, which is 20 to 400 bpm. With BeatsPerMinute
    // = 120.0 the metadata must round to exactly 1,200,000; without it, both body copies must be
    // equal.
    bool sound = word >= 200'000 && word <= 4'000'000 && (bpm ? tempo_word(*bpm) == word : second == word);
    if (!sound) return std::unexpected(refuse_intake("tempo", tempo_message));
    // The cast cannot lose value, because the range check above caps the word at 4,000,000.
    return static_cast<std::uint32_t>(word);
}

core::Result<std::vector<LogicTempoChange>> read_tempo_changes(const IntakeDocument& document,
                                                               std::uint32_t song_word) {
    std::vector<LogicTempoChange> changes;
    for (const ProjectDataChunk& chunk : document.chunks) {
        // Only event-sequence chunks whose body is laid out as whole event lines are scanned.
        // Other tag or layout mismatches are skipped silently.
        if (!chunk.has_tag("EvSq") || !holds_event_lines(chunk.body)) continue;
        const std::size_t lines = chunk.body.size() / event_line_size;
        for (std::size_t i = 0; i < lines; ++i) {
            Bytes head = chunk.body.subspan(i * event_line_size, event_line_size);
            // A tempo event starts at a head line whose first two bytes, read little-endian, equal
            // 0x60. The continuation lines that follow it carry its fields.
            if (is_continuation_line(head) || (head[0] | head[1] << 8) != 0x60) continue;
            std::optional<std::uint64_t> value;
            // Scans forward only through this head's continuation lines. If several lines have
            // byte 7 equal to 0x88, the last one sets the value.
            for (std::size_t j = i + 1; j < lines; ++j) {
                Bytes line = chunk.body.subspan(j * event_line_size, event_line_size);
                if (!is_continuation_line(line)) break;
                if (line[7] == 0x88) value = TRY(intake_field(line, 0, 4));
            }
            if (!value) return std::unexpected(refuse_intake("tempo", "A tempo change has no tempo value"));
            // Positions are stored relative to the encoding's tempo origin. They are rebased to
            // zero here, and anything earlier than the origin is refused, not wrapped around.
            std::uint64_t position = TRY(document.encoding.field(head, 4));
            if (position < document.encoding.tempo_origin())
                return std::unexpected(refuse_intake("tempo", "A tempo change sits before the start of the project"));
            // The stored value is bpm × 10,000, so a value of 1,200,000 becomes 120.0 bpm. The
            // flag is bit 0x40 of head byte 10.
            changes.push_back({position - document.encoding.tempo_origin(), static_cast<double>(*value) / 10'000.0,
                               (head[10] & 0x40) != 0});
        }
    }
    // The sort is stable, so changes at the same position keep their file order, and the folding
    // below keeps the one that appears later in the file.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const LogicTempoChange& a, const LogicTempoChange& b) { return a.position < b.position; });
    // The earliest change must round back to the word that read_song_tempo accepted. An empty list
    // skips this check.
    if (!changes.empty() && tempo_word(changes.front().bpm) != song_word)
        return std::unexpected(refuse_intake("tempo", tempo_message));
    std::vector<LogicTempoChange> kept;
    // Folding example: 120@0 then 120@960, both unflagged, keeps only 120@0. If either is flagged,
    // both are kept. A second change at an already kept position replaces the kept one.
    for (const LogicTempoChange& change : changes) {
        if (!kept.empty() && kept.back().position == change.position) {
            kept.back() = change;
        } else if (kept.empty() || kept.back().bpm != change.bpm || kept.back().flag || change.flag) {
            kept.push_back(change);
        }
    }
    return kept;
}

}  // namespace porterly::logic::intake
