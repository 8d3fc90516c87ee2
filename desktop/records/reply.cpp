/*
 * Describes each Reply kind and each nested review record once, as a tuple of members that the
 * core record layer uses for both reading and writing. Unions are handled by read_tagged and
 * write_tagged, which pick an alternative by its position in a kind-name array. Enums map to and
 * from text by position in fixed name arrays. parse_reply parses the text and reads it through
 * read_reply_value. write_reply_json and write_reply_field both build their JSON through
 * reply_to_json.
 */
#include "desktop/records/reply.h"

#include "desktop/records/failure_json.h"
#include "desktop/records/record_layer.h"
#include "desktop/records/reply_json.h"

namespace porterly::desktop {

namespace {

// The order of these names must match the enum declaration order, because reading casts the found
// index to the enum and writing indexes the array with the enum value. For example, "not_carried"
// at index 2 is PluginOutcome::not_carried.
constexpr std::array<std::string_view, 3> plugin_outcome_names = {"kept_with_settings", "placed_without_settings",
                                                                  "not_carried"};
constexpr std::array<std::string_view, 5> plugin_reason_names = {"destination", "built_in", "format", "role",
                                                                 "no_settings"};

}  // namespace

// The nested records of a review, each described once for reading and writing.
std::string_view record_name(RecordTag<TrackReview>) { return "TrackReview"; }
// Every member of a track review is declared required, and each JSON member name matches its
// field's name.
constexpr auto record_members(RecordTag<TrackReview>) {
    return std::tuple(required("track_identity", &TrackReview::track_identity),
                      required("track_number", &TrackReview::track_number),
                      required("track_name", &TrackReview::track_name), required("muted", &TrackReview::muted),
                      required("audio_clips", &TrackReview::audio_clips),
                      required("midi_regions", &TrackReview::midi_regions),
                      required("midi_notes", &TrackReview::midi_notes),
                      required("processing_names", &TrackReview::processing_names),
                      required("requires_playback_choice", &TrackReview::requires_playback_choice),
                      required("supports_audio_capture", &TrackReview::supports_audio_capture));
}

std::string_view record_name(RecordTag<InstrumentTarget>) { return "InstrumentTarget"; }
constexpr auto record_members(RecordTag<InstrumentTarget>) {
    return std::tuple(required("track_identity", &InstrumentTarget::track_identity),
                      required("track_name", &InstrumentTarget::track_name),
                      required("slot_name", &InstrumentTarget::slot_name));
}

std::string_view record_name(RecordTag<AudioPlayback>) { return "AudioPlayback"; }
constexpr auto record_members(RecordTag<AudioPlayback>) {
    return std::tuple(required("track_identity", &AudioPlayback::track_identity),
                      required("track_name", &AudioPlayback::track_name));
}

// The three VolumeReview alternatives are only reached through read_tagged and write_tagged, where
// they match volume_review_kind_names by position: absent 0, available 1, unavailable 2.
constexpr auto record_members(RecordTag<VolumeReview::Absent>) {
    return std::tuple(required("advisory", &VolumeReview::Absent::advisory));
}
constexpr auto record_members(RecordTag<VolumeReview::Available>) {
    return std::tuple(required("tracks", &VolumeReview::Available::tracks),
                      required("advisory", &VolumeReview::Available::advisory));
}
constexpr auto record_members(RecordTag<VolumeReview::Unavailable>) {
    return std::tuple(required("detail", &VolumeReview::Unavailable::detail),
                      required("recovery", &VolumeReview::Unavailable::recovery));
}

// read_tagged chooses the alternative from the object's "kind" member. Any refusal is prefixed
// with `what`, so when read as an inventory's member "volume" the error begins "volume: ".
JsonResult<void> read_value(const Json& value, std::string_view what, VolumeReview& out) {
    auto read = core::read_tagged<VolumeReview::Kind>(value, "VolumeReview", volume_review_kind_names, "VolumeReview");
    if (!read) return std::unexpected(nested_error(what, read.error()));
    out.value = std::move(read).value();
    return {};
}

// The name at the variant's current index is written as the kind, for example Unavailable writes
// "unavailable".
JsonResult<Json> write_value(const VolumeReview& volume) { return core::write_tagged(volume.value, volume_review_kind_names); }

JsonResult<void> read_value(const Json& value, std::string_view what, PluginOutcome& out) {
    // TRY returns a refused name at once. Otherwise the matched index becomes the enum value, for
    // example "placed_without_settings" at index 1.
    out = static_cast<PluginOutcome>(TRY(read_value_name(value, what, plugin_outcome_names)));
    return {};
}

JsonResult<void> read_value(const Json& value, std::string_view what, PluginReason& out) {
    out = static_cast<PluginReason>(TRY(read_value_name(value, what, plugin_reason_names)));
    return {};
}

// Each value is written as the name at its enum position, for example PluginReason::role writes
// "role".
JsonResult<Json> write_value(PluginOutcome outcome) { return Json(std::string(plugin_outcome_names[static_cast<std::size_t>(outcome)])); }
JsonResult<Json> write_value(PluginReason reason) { return Json(std::string(plugin_reason_names[static_cast<std::size_t>(reason)])); }

// Lines and plug-in reviews pass over members they do not declare.
std::string_view record_name(RecordTag<PluginReview::Line>) { return "Line"; }
constexpr UnknownMembers record_unknown_members(RecordTag<PluginReview::Line>) { return UnknownMembers::skip; }
constexpr auto record_members(RecordTag<PluginReview::Line>) {
    using L = PluginReview::Line;
    // Because "why" is sparse, a line whose why is none leaves the member out rather than writing
    // null.
    return std::tuple(required("name", &L::name), required("format", &L::format), required("role", &L::role),
                      required("outcome", &L::outcome), sparse("why", &L::why));
}

std::string_view record_name(RecordTag<PluginReview>) { return "PluginReview"; }
constexpr UnknownMembers record_unknown_members(RecordTag<PluginReview>) { return UnknownMembers::skip; }
constexpr auto record_members(RecordTag<PluginReview>) {
    // A review without "elsewhere" or "unreadable" keeps the zero these fields start with.
    return std::tuple(required("lines", &PluginReview::lines), defaulted("elsewhere", &PluginReview::elsewhere),
                      defaulted("unreadable", &PluginReview::unreadable));
}

std::string_view record_name(RecordTag<PluginsFound>) { return "PluginsFound"; }
constexpr auto record_members(RecordTag<PluginsFound>) {
    // An absent "editing_alternative" reads as false, the field's initial value.
    return std::tuple(required("source", &PluginsFound::source), required("destination", &PluginsFound::destination),
                      defaulted("editing_alternative", &PluginsFound::editing_alternative),
                      required("review", &PluginsFound::review));
}

// Shares the name array with the JSON form, so display text and file text always match.
std::string_view plugin_outcome_text(PluginOutcome outcome) {
    return plugin_outcome_names[static_cast<std::size_t>(outcome)];
}

std::string_view plugin_reason_text(PluginReason reason) {
    return plugin_reason_names[static_cast<std::size_t>(reason)];
}

constexpr auto record_members(RecordTag<Reply::Inventory>) {
    using R = Reply::Inventory;
    // Only the revision, the counts, the tempo and the sample rate must occur. The lists default
    // to empty. The volume is defaulted, so none is written as null, while plugins are sparse, so
    // none leaves the member out.
    return std::tuple(required("revision", &R::revision), required("tracks", &R::tracks),
                      defaulted("track_details", &R::track_details), required("audio_clips", &R::audio_clips),
                      required("midi_regions", &R::midi_regions), required("midi_notes", &R::midi_notes),
                      required("tempo", &R::tempo), required("sample_rate", &R::sample_rate),
                      defaulted("instruments", &R::instruments), defaulted("audio_playback", &R::audio_playback),
                      defaulted("processing_advisory", &R::processing_advisory), defaulted("volume", &R::volume),
                      sparse("plugins", &R::plugins));
}
constexpr auto record_members(RecordTag<Reply::Converted>) {
    return std::tuple(required("result", &Reply::Converted::result), required("report", &Reply::Converted::report));
}
constexpr auto record_members(RecordTag<Reply::Recovered>) {
    return std::tuple(required("output", &Reply::Recovered::output), required("detail", &Reply::Recovered::detail));
}
// The issue is read and written through the Failure member list, so a cause in the text is read
// back but never written out.
constexpr auto record_members(RecordTag<Reply::Failed>) { return std::tuple(required("issue", &Reply::Failed::issue)); }

JsonResult<Reply> read_reply_value(const Json& value) {
    // The kind's position in reply_kind_names is the variant index: inventory 0, converted 1,
    // recovered 2, failed 3. Errors name the record "reply".
    return Reply{TRY(core::read_tagged<Reply::Kind>(value, "Reply", reply_kind_names, "reply"))};
}

std::expected<Reply, std::string> parse_reply(std::string_view text) {
    // parse_record returns a JSON parse error as it stands. Only a value that parsed reaches
    // read_reply_value.
    return parse_record<Reply>(text, [](const Json& value) { return read_reply_value(value); });
}

JsonResult<Json> reply_to_json(const Reply& reply) { return core::write_tagged(reply.value, reply_kind_names); }

JsonResult<void> write_reply_field(Json& object, const Reply& reply) {
    // A reply whose paths cannot be written passes its error on to the caller through TRY.
    object["reply"] = TRY(reply_to_json(reply));
    return {};
}

std::expected<std::string, std::string> write_reply_json(const Reply& reply) {
    // Any failure here comes from reply_to_json; the pretty dump only runs on a value that was
    // fully built.
    return core::dump_json_pretty(TRY(reply_to_json(reply)));
}

}  // namespace porterly::desktop
