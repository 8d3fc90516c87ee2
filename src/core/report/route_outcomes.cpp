/*
 * Turns the route outcome records into JSON through their member lists, and reads pinned file
 * records back. Record writers fill an object with write_record and pass the first failing
 * member's error through TRY. The plain Json writers wrap the same call in written, so a member
 * JSON cannot hold leaves null in place of the object. The enum writers return fixed texts and
 * never fail.
 */
#include "core/report/route_outcomes.h"

#include <cmath>

#include "core/report/ledger_json.h"

namespace porterly::core {

namespace {
// An error is dropped here and becomes a JSON null, so callers of the plain Json writers cannot
// tell a failed record from a null value.
Json written(const JsonResult<Json>& value) { return value ? *value : Json(nullptr); }

// Members are written in the order of the type's record_members tuple; the first member that fails
// ends the object, and its error is returned.
template <class Record>
JsonResult<Json> record_json(const Record& record) {
    Json object = Json::object();
    TRY(write_record(object, record));
    return object;
}
}  // namespace

// Beyond 64 bits a JSON number of this layer cannot hold the count exactly: refused, never rounded.
JsonResult<Json> write_value(SampleCount count) {
    // Example: 5 and -5 take this path as signed numbers; 2^63 is past INT64_MAX and falls to the
    // unsigned case below; -2^63-1 and 2^64 reach the error.
    if (count.value >= INT64_MIN && count.value <= INT64_MAX) return Json(static_cast<std::int64_t>(count.value));
    if (count.value > 0 && count.value <= static_cast<__int128>(UINT64_MAX))
        return Json(static_cast<std::uint64_t>(count.value));
    return std::unexpected(std::string("A sample shift is beyond the range a record can hold"));
}

JsonResult<Json> write_value(const FiniteOrNull& number) {
    // NaN and the infinities are written as null, the same as an absent value.
    if (!number.value || !std::isfinite(*number.value)) return Json(nullptr);
    return Json(*number.value);
}

JsonResult<Json> write_value(MixPolicy policy) {
    // Any value other than require_unchanged is written as preserve_original.
    return Json(policy == MixPolicy::require_unchanged ? "require_unchanged" : "preserve_original");
}

JsonResult<Json> write_value(ContentPresence presence) {
    // A value outside the named enumerators, as from a cast, falls out of the switch and is
    // written as null; the two switches below do the same.
    switch (presence) {
    case ContentPresence::destination_content: return Json("destination_content");
    case ContentPresence::empty_placeholder: return Json("empty_placeholder");
    case ContentPresence::original_only: return Json("original_only");
    }
    return Json(nullptr);
}

JsonResult<Json> write_value(TakeRepresentation representation) {
    switch (representation) {
    case TakeRepresentation::native_lanes: return Json("native_lanes");
    case TakeRepresentation::native_alternatives: return Json("native_alternatives");
    case TakeRepresentation::selected_performance_only: return Json("selected_performance_only");
    }
    return Json(nullptr);
}

JsonResult<Json> write_value(FadeTransfer transfer) {
    switch (transfer) {
    case FadeTransfer::editable_envelopes: return Json("editable_envelopes");
    case FadeTransfer::linear_substitution: return Json("linear_substitution");
    case FadeTransfer::rendered_audio: return Json("rendered_audio");
    }
    return Json(nullptr);
}

JsonResult<Json> write_value(OriginStatus status) {
    return Json(status == OriginStatus::bound ? "bound" : "legacy_unbound");
}

JsonResult<Json> write_value(FadeKind kind) { return Json(std::string(fade_kind_text(kind))); }

JsonResult<Json> write_comp_return_outcome(const CompReturnOutcome& outcome) { return record_json(outcome); }

JsonResult<Json> write_comp_outcome(const CompOutcome& outcome) { return record_json(outcome); }

JsonResult<Json> write_midi_outcome(const MidiOutcome& outcome) {
    // MidiOutcome's member list leaves out fidelity, so it is added here after every listed
    // member, and only when the ledger has entries.
    Json object = TRY(record_json(outcome));
    if (!outcome.fidelity.entries.empty()) object["fidelity"] = TRY(write_value(outcome.fidelity));
    return object;
}

Json write_stereo_outcome(const StereoOutcome& outcome) { return written(record_json(outcome)); }

Json write_midi_pitch_outcome(const PitchOutcome& outcome) { return written(record_json(outcome)); }

Json write_file_snapshot(const FileSnapshot& snapshot) { return written(record_json(snapshot)); }

// An empty span still writes an empty array; assigning through operator[] replaces a member
// already named `key` and keeps its position.
void write_file_snapshot_list(std::string_view key, std::span<const FileSnapshot> snapshots, Json& object) {
    Json list = Json::array();
    for (const FileSnapshot& snapshot : snapshots) list.push_back(write_file_snapshot(snapshot));
    object[std::string(key)] = std::move(list);
}

JsonResult<FileSnapshot> read_file_snapshot(const Json& value) {
    FileSnapshot snapshot;
    TRY(read_record(value, "FileSnapshot", snapshot));
    return snapshot;
}

JsonResult<std::optional<FileSnapshot>> read_optional_file_snapshot(const Json& value) {
    // Only null means absent; any other value, an empty object included, must read as a whole
    // snapshot.
    if (value.is_null()) return std::optional<FileSnapshot>();
    return std::optional<FileSnapshot>(TRY(read_file_snapshot(value)));
}

// Each entry writer sets one fixed member name and, like write_playback, writes null when the
// record cannot be written.
void write_meter_entry(const Meter& meter, Json& object) { object["meter"] = written(record_json(meter)); }

void write_clip_entry(const Clip& clip, Json& object) { object["clip"] = written(record_json(clip)); }

Json write_playback(const Playback& playback) { return written(record_json(playback)); }

void write_fade_kind_entry(FadeKind kind, Json& object) { object["kind"] = written(write_value(kind)); }

}  // namespace porterly::core
