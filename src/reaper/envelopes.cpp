/*
 * Turns a REAPER project's track envelopes into automation lanes, and counts each envelope it
 * cannot carry under a description. read_reaper_envelopes_text first reads the tempo map and MIDI
 * resolution, so that point times in seconds can become ticks, then feeds each line to
 * EnvelopeReader. The reader keeps a stack of open chunk names, tracks which track it is in, and
 * holds at most one open envelope. finish_envelope settles that envelope when its chunk closes,
 * another envelope opens, a track opens or the text ends. finish then returns the lanes and the
 * counts.
 */
#include "reaper/envelopes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "reaper/project_file.h"
#include "reaper/project_text.h"
#include "reaper/tempo_map.h"

namespace porterly::reaper {

namespace {

// The description for volume, pan or mute envelopes switched off by an ACT 0 line.
constexpr std::string_view switched_off_description = "setting that is switched off in REAPER";

struct EnvelopeKind {
    std::optional<core::AutomationTarget> target;  // set for the kinds that become lanes
    std::string_view description;                  // for the other kinds
};

// Envelopes directly inside a track.
EnvelopeKind track_envelope_kind(std::string_view name) {
    // Volume, pan and mute are the only kinds with a target; every other name, unknown ones
    // included, gets a description.
    if (name == "VOLENV2") return {core::VolumeTarget{}, {}};
    if (name == "PANENV2") return {core::PanTarget{}, {}};
    if (name == "MUTEENV") return {core::MuteTarget{}, {}};
    if (name == "PARMENV") return {std::nullopt, "plug-in setting"};
    if (name == "AUXVOLENV") return {std::nullopt, "send level"};
    if (name == "AUXPANENV") return {std::nullopt, "send pan"};
    if (name == "WIDTHENV" || name == "WIDTHENV2") return {std::nullopt, "stereo width"};
    if (name == "VOLENV3") return {std::nullopt, "volume trim"};
    return {std::nullopt, "other mixer setting"};
}

// Envelopes deeper inside a track (in an effect chain or an item) never become track lanes.
EnvelopeKind nested_envelope_kind(std::string_view name, bool inside_item) {
    // A PARMENV keeps its own description even inside an item. A volume, pan or mute envelope
    // found deeper becomes "other mixer setting", so it is counted rather than made a lane.
    if (name == "PARMENV") return {std::nullopt, "plug-in setting"};
    if (inside_item) return {std::nullopt, "take envelope"};
    EnvelopeKind kind = track_envelope_kind(name);
    if (kind.target) return {std::nullopt, "other mixer setting"};
    return kind;
}

struct RawPoint {
    double seconds = 0.0;
    double value = 0.0;
    std::uint32_t shape = 0;  // 0 linear, 1 square; REAPER's curved shapes are not carried
};

struct OpenEnvelope {
    EnvelopeKind kind;
    std::size_t depth = 0;  // the depth inside the envelope's chunk
    std::uint64_t track = 0;
    // Set to false by an ACT line whose value is 0.
    bool active = true;
    // Set to false by a VOLTYPE other than 0, or by a PT line without a readable time or value.
    bool readable = true;
    // Set by any PT line, read or not. An envelope without one is dropped without being counted.
    bool has_point_lines = false;
    std::vector<RawPoint> points;
};

class EnvelopeReader {
public:
    explicit EnvelopeReader(const PreparedTempoMap& map) : map_(map) {}

    // Lines starting with "<" open a chunk and a lone ">" closes one; other lines matter only
    // while an envelope is open.
    void read_line(std::span<const std::string_view> tokens) {
        std::string_view first = tokens.front();
        if (first.starts_with('<')) {
            open_chunk(chunk_name(first));
        } else if (tokens.size() == 1 && first == ">") {
            close_chunk();
        } else if (open_) {
            read_envelope_line(tokens);
        }
    }

    ReaperEnvelopes finish() {
        // An envelope the text never closes is still accounted for.
        if (open_) finish_envelope(*std::exchange(open_, std::nullopt), false);
        ReaperEnvelopes result;
        result.lanes = std::move(lanes_);
        // The counts come out ordered by description, as the map keeps them.
        for (auto& [description, count] : left_out_)
            result.left_out.push_back(core::AutomationLeftOut{description, count});
        return result;
    }

private:
    // track_body_depth_ is the stack size right after TRACK was pushed, so this holds for the
    // track and every chunk inside it.
    bool in_track() const { return track_body_depth_ && chunks_.size() >= *track_body_depth_; }

    void open_chunk(std::string_view name) {
        if (name == "TRACK") {
            if (open_) finish_envelope(*std::exchange(open_, std::nullopt), false);
            // Every TRACK chunk counts, at any depth, numbered from 0 in text order.
            track_ = track_ ? *track_ + 1 : 0;
            chunks_.push_back(name);
            track_body_depth_ = chunks_.size();
            return;
        }
        std::size_t depth_before = chunks_.size();
        // Inside a track, any chunk whose name contains "ENV" opens an envelope. The ITEM search
        // looks only at chunks below the TRACK entry.
        if (in_track() && name.find("ENV") != std::string_view::npos) {
            bool inside_item = std::find(chunks_.begin() + static_cast<std::ptrdiff_t>(*track_body_depth_),
                                         chunks_.end(), "ITEM") != chunks_.end();
            // A depth equal to the track body means the chunk opens directly inside TRACK.
            EnvelopeKind kind = depth_before == *track_body_depth_ ? track_envelope_kind(name)
                                                                   : nested_envelope_kind(name, inside_item);
            // One envelope inside another is not REAPER's own layout: the outer one is counted, not read.
            if (open_) finish_envelope(*std::exchange(open_, std::nullopt), false);
            // Its depth is the stack size once its own name is pushed, which close_chunk compares
            // before popping.
            open_ = OpenEnvelope{kind, depth_before + 1, *track_, true, true, false, {}};
        }
        chunks_.push_back(name);
    }

    void close_chunk() {
        // Only the closer of the envelope's own chunk finishes it as closed.
        if (open_ && chunks_.size() == open_->depth) finish_envelope(*std::exchange(open_, std::nullopt), true);
        if (!chunks_.empty()) chunks_.pop_back();
        // Leaving the track's chunk ends the track body, so envelopes outside any track are never
        // opened.
        if (track_body_depth_ && chunks_.size() < *track_body_depth_) track_body_depth_.reset();
    }

    void read_envelope_line(std::span<const std::string_view> tokens) {
        std::string_view key = tokens.front();
        if (key == "ACT") {
            // A missing value, or any value other than "0", keeps the envelope active.
            open_->active = !(tokens.size() > 1 && tokens[1] == "0");
        } else if (key == "VOLTYPE") {
            // Only amplitude values can be carried; fader-scaled ones cannot.
            if (!(tokens.size() > 1 && tokens[1] == "0")) open_->readable = false;
        } else if (key == "PT") {
            open_->has_point_lines = true;
            auto seconds = tokens.size() > 1 ? parse_real(tokens[1]) : std::nullopt;
            auto value = tokens.size() > 2 ? parse_real(tokens[2]) : std::nullopt;
            if (!seconds || !value) {
                open_->readable = false;
                return;
            }
            // A shape that is missing or does not parse counts as 0, linear.
            std::uint32_t shape = tokens.size() > 3 ? parse_u32(tokens[3]).value_or(0) : 0;
            open_->points.push_back(RawPoint{*seconds, *value, shape});
        }
    }

    void count(std::string_view description) { ++left_out_[std::string(description)]; }

    void finish_envelope(const OpenEnvelope& envelope, bool closed) {
        // Checks run in order. No target counts the kind's description, and switched off counts
        // its own. No point lines counts nothing. Otherwise, an unclosed or unreadable envelope, a
        // lane that build_lane refuses or core::check_automation_lane reports on, or a second lane
        // for the same track and target each count as the target's name plus " move that cannot be
        // read".
        if (!envelope.kind.target) {
            count(envelope.kind.description);
            return;
        }
        const core::AutomationTarget& target = *envelope.kind.target;
        if (!envelope.active) {
            count(switched_off_description);
            return;
        }
        if (!envelope.has_point_lines) return;
        const std::string unreadable = std::string(core::automation_target_name(target)) + " move that cannot be read";
        if (!closed || !envelope.readable) {
            count(unreadable);
            return;
        }
        auto lane = build_lane(envelope, target);
        if (!lane || core::check_automation_lane(*lane)) {
            count(unreadable);
            return;
        }
        // The first lane for a track and target wins; any later one is only counted.
        bool repeated = std::any_of(lanes_.begin(), lanes_.end(), [&](const core::AutomationLane& other) {
            return other.track == lane->track && core::same_automation_target(other.target, lane->target);
        });
        if (repeated) {
            count(unreadable);
            return;
        }
        lanes_.push_back(std::move(*lane));
    }

    std::optional<core::AutomationLane> build_lane(const OpenEnvelope& envelope,
                                                   const core::AutomationTarget& target) const {
        const bool is_pan = std::holds_alternative<core::PanTarget>(target);
        const bool is_mute = std::holds_alternative<core::MuteTarget>(target);
        core::AutomationLane lane{{}, target, envelope.track};
        lane.points.reserve(envelope.points.size());
        for (const RawPoint& point : envelope.points) {
            // Points need a finite time at or after 0, a finite value, and shape 0 or 1; any other
            // point refuses the whole lane.
            if (!std::isfinite(point.seconds) || point.seconds < 0.0 || !std::isfinite(point.value) || point.shape > 1)
                return std::nullopt;
            std::uint64_t tick = map_.ticks_at(point.seconds);
            // Ticks must rise strictly, so two points that map to the same tick also refuse the
            // lane.
            if (!lane.points.empty() && tick <= lane.points.back().time.ticks) return std::nullopt;
            // Pan values are negated and mute values flipped: a mute value of 1 becomes 0 and 0.25
            // becomes 0.75. Volume values are kept.
            double value = is_pan ? -point.value : is_mute ? 1.0 - point.value : point.value;
            // Mute points are never marked linear; only shape-0 volume and pan points are.
            lane.points.push_back(core::AutomationPoint{{tick, 0}, value, point.shape == 0 && !is_mute});
        }
        return lane;
    }

    // Held by reference, so the map must outlive the reader, as it does in
    // read_reaper_envelopes_text.
    const PreparedTempoMap& map_;
    std::vector<std::string_view> chunks_;         // names of the open chunks
    std::optional<std::size_t> track_body_depth_;  // set while inside a track
    std::optional<std::uint64_t> track_;
    std::optional<OpenEnvelope> open_;
    std::vector<core::AutomationLane> lanes_;
    std::map<std::string, std::uint64_t> left_out_;
};

// The MIDI resolution the envelope ticks use: the first HASDATA line that gives one.
std::uint32_t first_midi_resolution(std::string_view text) {
    // Skips lines with fewer than three tokens or whose third token does not parse; with no usable
    // line, 960 is used.
    TokenizedLines lines(text);
    std::string_view line;
    std::vector<std::string_view> tokens;
    while (lines.next(line, tokens)) {
        if (tokens.size() < 3 || tokens.front() != "HASDATA") continue;
        if (auto resolution = parse_u32(tokens[2])) return *resolution;
    }
    return 960;
}

}  // namespace

core::Result<ReaperEnvelopes> read_reaper_envelopes_text(std::string_view text) {
    // A tempo map that cannot be read fails the whole read.
    core::TimingSet timing = TRY(read_reaper_tempo_map(text));
    PreparedTempoMap map(timing.tempo_points, first_midi_resolution(text), read_project_tempo(text).bpm);
    EnvelopeReader reader(map);
    TokenizedLines lines(text);
    std::string_view line;
    std::vector<std::string_view> tokens;
    while (lines.next(line, tokens)) {
        if (!tokens.empty()) reader.read_line(tokens);
    }
    return reader.finish();
}

core::Result<ReaperEnvelopes> read_reaper_envelopes(const std::filesystem::path& project) {
    core::SharedText text = TRY(read_reaper_project_text(project));
    return read_reaper_envelopes_text(*text);
}

core::Result<std::vector<core::AutomationLane>> read_reaper_lanes(const std::filesystem::path& project) {
    ReaperEnvelopes envelopes = TRY(read_reaper_envelopes(project));
    return std::move(envelopes.lanes);
}

std::vector<core::AutomationLeftOut> read_reaper_automation_left_out(const std::filesystem::path& project) {
    auto envelopes = read_reaper_envelopes(project);
    // A failed read gives an empty list, which looks the same as a project with nothing left out.
    if (!envelopes) return {};
    return std::move(envelopes->left_out);
}

}  // namespace porterly::reaper
