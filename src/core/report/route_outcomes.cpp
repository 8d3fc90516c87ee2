#include "core/report/route_outcomes.h"

#include <cmath>

#include "core/report/ledger_json.h"
#include "core/text/json.h"
#include "core/text/utf8.h"

namespace porterly::core {

namespace {
constexpr std::string_view invalid_path = "path contains invalid UTF-8 characters";

OutcomeResult<Json> path_json(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (!is_utf8(bytes))
        return std::unexpected(std::string(invalid_path));
    return Json(bytes);
}

// A signed 128-bit count as a JSON integer; beyond 64 bits JSON numbers of this layer cannot
// hold it exactly, so it is refused rather than rounded.
OutcomeResult<Json> samples_json(__int128 samples) {
    if (samples >= INT64_MIN && samples <= INT64_MAX) return Json(static_cast<std::int64_t>(samples));
    if (samples > 0 && samples <= static_cast<__int128>(UINT64_MAX)) return Json(static_cast<std::uint64_t>(samples));
    return std::unexpected(std::string("A sample shift is beyond the range a record can hold"));
}

Json optional_float(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return Json(nullptr);
    return Json(*value);
}

std::string_view presence_text(Presence presence) {
    switch (presence) {
    case Presence::destination_content: return "destination_content";
    case Presence::empty_placeholder: return "empty_placeholder";
    case Presence::original_only: return "original_only";
    }
    return "";
}

Json representation_json(std::optional<TakeRepresentation> representation) {
    if (!representation) return Json(nullptr);
    switch (*representation) {
    case TakeRepresentation::native_lanes: return "native_lanes";
    case TakeRepresentation::native_alternatives: return "native_alternatives";
    case TakeRepresentation::selected_performance_only: return "selected_performance_only";
    }
    return Json(nullptr);
}

Json fade_transfer_json(std::optional<FadeTransfer> transfer) {
    if (!transfer) return Json(nullptr);
    switch (*transfer) {
    case FadeTransfer::editable_envelopes: return "editable_envelopes";
    case FadeTransfer::linear_substitution: return "linear_substitution";
    case FadeTransfer::rendered_audio: return "rendered_audio";
    }
    return Json(nullptr);
}

Json take_json(const TakeOutcome& take) {
    Json object = Json::object();
    object["identity"] = take.identity;
    object["name"] = take.name;
    object["selected"] = take.selected;
    object["presence"] = presence_text(take.presence);
    object["source_clips"] = take.source_clips;
    object["source_disabled_clips"] = take.source_disabled_clips;
    object["destination_clips"] = take.destination_clips;
    object["source_fade_joins"] = take.source_fade_joins;
    object["source_adjusted_clip_levels"] = take.source_adjusted_clip_levels;
    object["fade_transfer"] = fade_transfer_json(take.fade_transfer);
    return object;
}

Json track_json(const TrackOutcome& track) {
    Json object = Json::object();
    object["identity"] = track.identity;
    object["name"] = track.name;
    object["presence"] = presence_text(track.presence);
    object["take_representation"] = representation_json(track.take_representation);
    Json takes = Json::array();
    for (const TakeOutcome& take : track.takes) takes.push_back(take_json(take));
    object["takes"] = std::move(takes);
    return object;
}

Json review_json(const ContentReview& review) {
    Json object = Json::object();
    object["scope"] = review.scope;
    object["native_verification"] = review.native_verification;
    object["limitations"] = review.limitations;
    Json tracks = Json::array();
    for (const TrackOutcome& track : review.tracks) tracks.push_back(track_json(track));
    object["tracks"] = std::move(tracks);
    object["advice"] = review.advice;
    return object;
}
}  // namespace

OutcomeResult<Json> write_comp_return_outcome(const CompReturnOutcome& outcome) {
    Json object = Json::object();
    object["status"] = outcome.status;
    object["output"] = outcome.output;
    object["tracks"] = outcome.tracks;
    object["takes"] = outcome.takes;
    Json moves = Json::array();
    for (const Shift& shift : outcome.moves) {
        Json move = Json::object();
        move["track"] = shift.track;
        move["take"] = shift.take;
        move["samples"] = TRY(samples_json(shift.samples));
        moves.push_back(std::move(move));
    }
    object["moves"] = std::move(moves);
    object["advisory"] = outcome.advisory;
    object["mix_policy"] = outcome.mix_policy == MixPolicy::require_unchanged ? "require_unchanged" : "preserve_original";
    object["destination_channels_preserved_only"] = outcome.destination_channels_preserved_only;
    return object;
}

OutcomeResult<Json> write_comp_outcome(const CompOutcome& outcome) {
    Json object = Json::object();
    object["status"] = outcome.status;
    object["output"] = TRY(path_json(outcome.output));
    object["tracks"] = outcome.tracks;
    object["takes"] = outcome.takes;
    object["clips"] = outcome.clips;
    object["advisory"] = outcome.advisory;
    object["gain_interpolation_error"] = optional_float(outcome.gain_interpolation_error);
    object["non_audio_tracks_preserved_only"] = outcome.non_audio_tracks_preserved_only;
    object["source_clips"] = outcome.source_clips;
    object["rendered_join_regions"] = outcome.rendered_join_regions;
    object["content_review"] = review_json(outcome.content_review);
    return object;
}

OutcomeResult<Json> write_midi_outcome(const MidiOutcome& outcome) {
    Json object = Json::object();
    object["origin_status"] = outcome.origin_status == OriginStatus::bound ? "bound" : "legacy_unbound";
    object["status"] = outcome.status;
    object["output"] = outcome.output;
    object["midi_tracks"] = outcome.midi_tracks;
    object["audio_tracks"] = outcome.audio_tracks;
    object["audio_clips"] = outcome.audio_clips;
    object["midi_regions"] = outcome.midi_regions;
    object["midi_notes"] = outcome.midi_notes;
    object["advisory"] = outcome.advisory;
    if (!outcome.sound_references.empty()) {
        Json references = Json::array();
        for (const ReferenceState& reference : outcome.sound_references)
            references.push_back(Json{{"track", reference.track},
                                      {"status", reference.status},
                                      {"audio", reference.audio},
                                      {"advisory", reference.advisory}});
        object["sound_references"] = std::move(references);
    }
    if (!outcome.midi_only_tracks.empty()) object["midi_only_tracks"] = outcome.midi_only_tracks;
    if (!outcome.fidelity.entries.empty()) object["fidelity"] = ledger_json(outcome.fidelity);
    return object;
}

Json write_stereo_outcome(const StereoOutcome& outcome) {
    Json object = Json::object();
    object["output"] = outcome.output;
    object["tracks"] = outcome.tracks;
    object["clips"] = outcome.clips;
    object["changed_clips"] = outcome.changed_clips;
    object["advisory"] = outcome.advisory;
    return object;
}

Json write_midi_pitch_outcome(const PitchOutcome& outcome) {
    Json object = Json::object();
    object["output"] = outcome.output;
    object["tracks"] = outcome.tracks;
    object["notes"] = outcome.notes;
    object["changed_notes"] = outcome.changed_notes;
    object["midi_only_tracks"] = outcome.midi_only_tracks;
    object["advisory"] = outcome.advisory;
    return object;
}

Json write_file_snapshot(const FileSnapshot& snapshot) {
    Json object = Json::object();
    object["relative"] = snapshot.relative;
    object["size"] = snapshot.size;
    object["sha256"] = snapshot.sha256;
    return object;
}

void write_file_snapshot_list(std::string_view key, std::span<const FileSnapshot> snapshots, Json& object) {
    Json list = Json::array();
    for (const FileSnapshot& snapshot : snapshots) list.push_back(write_file_snapshot(snapshot));
    object[std::string(key)] = std::move(list);
}

OutcomeResult<FileSnapshot> read_file_snapshot(const Json& value) {
    JsonObject object = TRY(JsonObject::of(value, "FileSnapshot"));
    TRY(object.only({"relative", "size", "sha256"}));
    FileSnapshot snapshot;
    snapshot.relative = TRY(object.text("relative"));
    snapshot.size = TRY(object.u64("size"));
    snapshot.sha256 = TRY(object.text("sha256"));
    return snapshot;
}

OutcomeResult<std::optional<FileSnapshot>> read_optional_file_snapshot(const Json& value) {
    if (value.is_null()) return std::optional<FileSnapshot>();
    return std::optional<FileSnapshot>(TRY(read_file_snapshot(value)));
}

void write_meter_entry(const Meter& meter, Json& object) {
    object["meter"] = Json{{"numerator", meter.numerator}, {"denominator", meter.denominator}};
}

void write_clip_entry(const Clip& clip, Json& object) {
    Json record = Json::object();
    record["identity"] = clip.identity;
    record["name"] = clip.name;
    record["position"] = clip.position;
    record["duration"] = clip.duration;
    record["offset"] = clip.offset;
    record["asset"] = clip.asset;
    object["clip"] = std::move(record);
}

Json write_playback(const Playback& playback) {
    Json object = Json::object();
    object["enabled"] = playback.enabled;
    object["priority"] = playback.priority;
    object["order"] = playback.order;
    return object;
}

void write_fade_kind_entry(FadeKind kind, Json& object) {
    object["kind"] = kind == FadeKind::fade_in ? "fade_in" : kind == FadeKind::fade_out ? "fade_out" : "crossfade";
}

}  // namespace porterly::core
