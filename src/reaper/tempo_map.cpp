/*
 * Reads the timing of a REAPER project text line by line. read_reaper_tempo_map feeds every
 * tokenized line to a TempoMapReader, which gathers the TEMPO line, the tempo envelope points, the
 * markers and each track's own volume, pan, mute and solo. finish then turns these into a
 * TimingSet in ticks. A TEMPO line before the first track sets the base tempo and meter; after the
 * first <TRACK, other lines go to the track reader, which follows chunk depth so that only the
 * track's own lines count. finish must run once, after every line, because it converts envelope
 * points through the tempo points built before them and places markers only on the finished map.
 */
#include "reaper/tempo_map.h"

#include <bit>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "reaper/project_text.h"

namespace porterly::reaper {

namespace {

constexpr std::string_view tempo_operation = "convert REAPER project";
constexpr std::string_view tempo_item = "tempo";
constexpr std::string_view tempo_advice =
    "Your project is unchanged. Choose a project whose MIDI items start at the beginning, or convert with the full "
    "conversion";
constexpr std::string_view meter_message =
    "The time signature is incomplete; retain the source meter map before converting";

// Every refusal in this reader uses the same operation, item and advice; only the message varies.
std::unexpected<core::Problem> refuse_tempo(std::string_view message) {
    return std::unexpected(core::refuse(tempo_operation, tempo_item, message, tempo_advice));
}

// REAPER's envelope shape 1 is a square step; every other shape moves gradually to the next point.
constexpr double square_shape = 1.0;

// One point of the tempo envelope, kept in seconds until finish converts it to ticks.
struct EnvelopePoint {
    double seconds = 0.0;
    double bpm = 0.0;
    bool gradual = false;
    std::uint32_t signature = 0;  // numerator in the low 16 bits, denominator above; 0 for none
};

// A marker as read, in seconds; finish turns its time into ticks once the tempo map is complete.
struct MarkerAt {
    std::string name;
    double seconds = 0.0;
};

// The parts of a MARKER line after its time: the name, and whether it is saved as a region.
struct MarkerLine {
    std::string_view name;
    bool region = false;
};

// MARKER index time name flags ...: split at single blanks into at most four parts; the name is
// the fourth part quoted (up to the closing quote of the same kind) or its first word.
MarkerLine read_marker_line(std::string_view trimmed) {
    std::string_view rest = trimmed;
    for (int part = 0; part < 3; ++part) {
        std::size_t blank = rest.find(' ');
        // With fewer than three blanks there is no name part, so the result is an empty name that
        // is not a region.
        if (blank == std::string_view::npos) return {};
        rest.remove_prefix(blank + 1);
    }
    MarkerLine marker;
    std::string_view after;
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'' || rest.front() == '`')) {
        // Example: for MARKER 1 2.5 "Verse A" 1, three blanks leave "Verse A" 1; the closing quote
        // gives the name Verse A and leaves " 1" as the flags. A quote that is never closed runs
        // the name to the end of the line and leaves no flags.
        std::size_t close = rest.find(rest.front(), 1);
        marker.name = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        after = close == std::string_view::npos ? std::string_view{} : rest.substr(close + 1);
    } else {
        marker.name = first_token(rest);
        // The word is cut from the text with its leading white space removed, so the flags start
        // right after that word.
        std::string_view lead = trim_leading_white_space(rest);
        after = lead.substr(marker.name.size());
    }
    auto flags = parse_u32(first_token(after));
    // Only the lowest flag bit marks a region: flags 3 give a region, flags 2 do not. Missing or
    // unreadable flags mean a plain marker.
    marker.region = flags && (*flags & 1u) != 0;
    return marker;
}

// A meter needs a nonzero numerator and a denominator that is a power of two: 6/8 passes, but 3/0
// and 5/6 do not.
bool is_meaningful_meter(std::uint32_t numerator, std::uint32_t denominator) {
    return numerator != 0 && std::has_single_bit(denominator);
}

// Holds everything read so far. read_line is called for each line in order, and finish once at the
// end.
class TempoMapReader {
public:
    core::Status read_line(const std::vector<std::string_view>& tokens, std::string_view line) {
        std::string_view key = tokens.front();
        // Only a TEMPO line before the first track sets the project tempo. After that, a TEMPO
        // line goes to the track reader like any other key.
        if (key == "TEMPO" && !track_seen_) return read_tempo(tokens);
        if (key == "HASDATA") {
            if (tokens.size() >= 3) {
                // The third token of a HASDATA line, wherever it appears, becomes the tick
                // resolution. A later readable value overwrites an earlier one, and an unreadable
                // value keeps the last.
                if (auto resolution = parse_u32(tokens[2])) ticks_per_quarter_ = *resolution;
            }
            return core::ok();
        }
        if (key == "<TEMPOENVEX") {
            in_tempo_envelope_ = true;
            return core::ok();
        }
        // A lone > closes the tempo envelope when one is open; otherwise it counts toward the
        // track depth.
        bool closer = tokens.size() == 1 && key == ">";
        if (closer && in_tempo_envelope_) {
            in_tempo_envelope_ = false;
            return core::ok();
        }
        // PT lines count as tempo points only inside the tempo envelope; PT lines of other
        // envelopes fall through to the track reader.
        if (key == "PT" && in_tempo_envelope_) return read_tempo_point(tokens);
        if (key == "MARKER") {
            read_marker(tokens, trim_white_space(line));
            return core::ok();
        }
        if (key == "<TRACK") {
            // Each track starts a fresh default mix state and resets the depth, so the track's own
            // lines sit at depth 0.
            mix_states_.emplace_back();
            track_seen_ = true;
            depth_ = 0;
            return core::ok();
        }
        if (track_seen_) read_track_line(tokens, closer);
        return core::ok();
    }

    core::Result<core::TimingSet> finish() {
        core::TimingSet timing;
        // Each point's tick comes through the points before it.
        PreparedTempoMap so_far({}, ticks_per_quarter_, tempo_);
        for (std::size_t i = 0; i < points_.size(); ++i) {
            const EnvelopePoint& point = points_[i];
            std::uint64_t tick = so_far.ticks_at(point.seconds);
            // A point that repeats the bpm of the last kept point adds no tempo point, but its
            // gradual flag and its time signature are still read.
            if (timing.tempo_points.empty() || timing.tempo_points.back().bpm != point.bpm) {
                timing.tempo_points.push_back(core::TempoPoint{tick, point.bpm});
                so_far.add_point(timing.tempo_points.back());
            }
            // Every point is read as a step; a gradual one that leads to another tempo is counted,
            // so the report can say the tempo map was approximated.
            if (point.gradual && i + 1 < points_.size() && points_[i + 1].bpm != point.bpm)
                ++timing.gradual_tempo_changes;
            if (point.signature != 0) {
                // Example: a packed signature of 0x00080003 gives numerator 3 and denominator 8.
                std::uint32_t numerator = point.signature & 0xffffu;
                std::uint32_t denominator = point.signature >> 16;
                if (!is_meaningful_meter(numerator, denominator)) return refuse_tempo(meter_message);
                timing.time_signatures.push_back(core::MeterPoint{tick, numerator, denominator});
            }
        }
        // A saved 4/4 is a time signature the report can vouch for; only a project that saved none
        // leaves the list empty.
        bool plain_four_four = numerator_ == 4 && denominator_ == 4 && !meter_saved_;
        bool first_at_start = !timing.time_signatures.empty() && timing.time_signatures.front().position == 0;
        // The TEMPO line's meter is inserted at tick 0 unless an envelope signature already sits
        // there, or unless there are no signatures at all and the meter is the unsaved 4/4
        // fallback. An unsaved 4/4 beside later signatures is still inserted at the start.
        if (!(timing.time_signatures.empty() && plain_four_four) && !first_at_start) {
            if (!is_meaningful_meter(numerator_, denominator_)) return refuse_tempo(meter_message);
            timing.time_signatures.insert(timing.time_signatures.begin(), core::MeterPoint{0, numerator_, denominator_});
        }
        // If the only tempo point equals the base tempo, it says nothing the base tempo does not,
        // so the list is left empty.
        if (timing.tempo_points.size() == 1 && timing.tempo_points.front().bpm == tempo_) timing.tempo_points.clear();

        // Markers are converted only now, on the finished tempo points, since a marker may lie
        // after any number of tempo changes.
        PreparedTempoMap map(timing.tempo_points, ticks_per_quarter_, tempo_);
        timing.markers.reserve(markers_.size());
        for (MarkerAt& marker : markers_)
            timing.markers.push_back(core::Marker{std::move(marker.name), map.ticks_at(marker.seconds)});

        const core::MixState plain;
        // Mix states are handed over only if at least one track differs from a default state;
        // otherwise the set gets none, and levels_read is not set here.
        for (const core::MixState& state : mix_states_) {
            if (timing_points_differ(state, plain)) {
                timing.mix_states = std::move(mix_states_);
                timing.levels_read = true;
                break;
            }
        }
        return timing;
    }

private:
    core::Status read_tempo(const std::vector<std::string_view>& tokens) {
        // The tempo is the first number after TEMPO. The numerator and denominator follow, and
        // each falls back to 4 when it is missing or unreadable.
        auto tempo = token_number(tokens, 1);
        if (!tempo.present) return refuse_tempo("The project has no readable tempo");
        tempo_ = tempo.value;
        auto numerator = tokens.size() > 2 ? parse_u32(tokens[2]) : std::nullopt;
        auto denominator = tokens.size() > 3 ? parse_u32(tokens[3]) : std::nullopt;
        numerator_ = numerator.value_or(4);
        denominator_ = denominator.value_or(4);
        // The meter counts as saved only when both parts were read; finish uses this to tell a
        // saved 4/4 from the fallback.
        meter_saved_ = numerator && denominator;
        return core::ok();
    }

    core::Status read_tempo_point(const std::vector<std::string_view>& tokens) {
        auto seconds = token_number(tokens, 1);
        auto bpm = token_number(tokens, 2);
        if (!seconds.present || !bpm.present) return refuse_tempo("A tempo change in this project could not be read");
        EnvelopePoint point{seconds.value, bpm.value, false, 0};
        auto shape = token_number(tokens, 3);
        // Shape 1 is a step. Any other shape that is read marks the point gradual, and a missing
        // shape leaves it a step.
        point.gradual = shape.present && shape.value != square_shape;
        // A fifth token holds the packed signature; an unreadable one is taken as no signature.
        if (tokens.size() >= 5) point.signature = parse_u32(tokens[4]).value_or(0);
        points_.push_back(point);
        return core::ok();
    }

    void read_marker(const std::vector<std::string_view>& tokens, std::string_view trimmed) {
        // A MARKER line needs an index and a readable time; otherwise it is skipped.
        if (tokens.size() < 3) return;
        auto seconds = parse_real(tokens[2]);
        if (!seconds) return;
        MarkerLine marker = read_marker_line(trimmed);
        if (marker.region) {
            // A region is saved as two lines of one index: its start with the name, then its end.
            // The start is kept as a marker; the end would only add a nameless one.
            std::string index(tokens[1]);
            // A second line with an already open index closes that region and is dropped, which
            // frees the index for a later region.
            if (open_regions_.erase(index) != 0) return;
            open_regions_.insert(std::move(index));
        }
        markers_.push_back(MarkerAt{std::string(marker.name), *seconds});
    }

    void read_track_line(const std::vector<std::string_view>& tokens, bool closer) {
        std::string_view key = tokens.front();
        // Any line that opens a chunk goes one level deeper, so a VOLPAN or MUTESOLO inside an
        // item or envelope never reaches the track's state.
        if (key.starts_with('<')) {
            ++depth_;
        } else if (closer && depth_ > 0) {
            --depth_;
        }
        if (depth_ != 0) return;
        core::MixState& state = mix_states_.back();
        if (key == "VOLPAN") {
            auto volume = token_number(tokens, 1);
            auto pan = token_number(tokens, 2);
            // The first readable VOLPAN is kept. A later one replaces it only while the state
            // still holds volume 1 and pan 0.
            if (volume.present && pan.present && state.volume == 1.0 && state.pan == 0.0) {
                state.volume = volume.value;
                state.pan = pan.value;
            }
        } else if (key == "MUTESOLO") {
            // Any value other than "0" counts as on; a missing token counts as off.
            state.mute = tokens.size() > 1 && tokens[1] != "0";
            state.solo = tokens.size() > 2 && tokens[2] != "0";
        }
    }

    double tempo_ = 120.0;
    std::uint32_t numerator_ = 4;
    std::uint32_t denominator_ = 4;
    bool meter_saved_ = false;
    std::uint32_t ticks_per_quarter_ = 960;
    bool in_tempo_envelope_ = false;
    bool track_seen_ = false;
    // Chunk nesting inside the current track; 0 is the track's own level.
    std::size_t depth_ = 0;
    std::vector<EnvelopePoint> points_;
    std::vector<MarkerAt> markers_;
    // Indexes of regions whose start line has been seen but whose end line has not.
    std::set<std::string, std::less<>> open_regions_;
    std::vector<core::MixState> mix_states_;
};

}  // namespace

bool marker_line_is_region(std::string_view trimmed) { return read_marker_line(trimmed).region; }

// finish compares each track's state against a default-built MixState with this.
bool timing_points_differ(const core::MixState& a, const core::MixState& b) {
    return !(a.volume == b.volume) || !(a.pan == b.pan) || a.mute != b.mute || a.solo != b.solo ||
           a.switched_off != b.switched_off;
}

// Lines without tokens are skipped, and finish runs after the last line.
core::Result<core::TimingSet> read_reaper_tempo_map(std::string_view text) {
    TempoMapReader reader;
    TokenizedLines lines(text);
    std::string_view line;
    std::vector<std::string_view> tokens;
    while (lines.next(line, tokens)) {
        if (tokens.empty()) continue;
        TRY(reader.read_line(tokens, line));
    }
    return reader.finish();
}

}  // namespace porterly::reaper
