#include "desktop/records/reply.h"

#include "desktop/records/failure_json.h"
#include "desktop/records/record_layer.h"
#include "desktop/records/reply_json.h"

namespace porterly::desktop {

namespace {

constexpr std::array<std::string_view, 3> plugin_outcome_names = {"kept_with_settings", "placed_without_settings",
                                                                  "not_carried"};
constexpr std::array<std::string_view, 5> plugin_reason_names = {"destination", "built_in", "format", "role",
                                                                 "no_settings"};

// A nested record's refusal, told with where it stood.
JsonResult<void> located(JsonResult<void> read, std::string_view what) {
    if (!read) return std::unexpected(nested_error(what, read.error()));
    return {};
}

}  // namespace

// The nested records of a review, each described once for reading and writing.
std::string_view record_name(RecordTag<TrackReview>) { return "TrackReview"; }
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

JsonResult<void> read_value(const Json& value, std::string_view what, VolumeReview& out) {
    auto index = read_kind(value, "VolumeReview", volume_review_kind_names);
    if (!index) return std::unexpected(nested_error(what, index.error()));
    const Json& members = value;
    switch (*index) {
        case 0: {
            VolumeReview::Absent absent;
            TRY(located(read_fields(members, "absent VolumeReview", {required("advisory", absent.advisory)},
                                    UnknownMembers::refuse, kind_tag),
                        what));
            out.value = std::move(absent);
            return {};
        }
        case 1: {
            VolumeReview::Available available;
            TRY(located(read_fields(members, "available VolumeReview",
                                    {
                                        required("tracks", available.tracks),
                                        required("advisory", available.advisory),
                                    },
                                    UnknownMembers::refuse, kind_tag),
                        what));
            out.value = std::move(available);
            return {};
        }
        default: {
            VolumeReview::Unavailable unavailable;
            TRY(located(read_fields(members, "unavailable VolumeReview",
                                    {
                                        required("detail", unavailable.detail),
                                        required("recovery", unavailable.recovery),
                                    },
                                    UnknownMembers::refuse, kind_tag),
                        what));
            out.value = std::move(unavailable);
            return {};
        }
    }
}

JsonResult<void> read_value(const Json& value, std::string_view what, PluginOutcome& out) {
    out = static_cast<PluginOutcome>(TRY(read_value_name(value, what, plugin_outcome_names)));
    return {};
}

JsonResult<void> read_value(const Json& value, std::string_view what, PluginReason& out) {
    out = static_cast<PluginReason>(TRY(read_value_name(value, what, plugin_reason_names)));
    return {};
}

// Lines and plug-in reviews pass over members they do not declare.
JsonResult<void> read_value(const Json& value, std::string_view what, PluginReview::Line& out) {
    return located(read_fields(value, "Line",
                               {
                                   required("name", out.name),
                                   required("format", out.format),
                                   required("role", out.role),
                                   required("outcome", out.outcome),
                                   defaulted("why", out.why),
                               },
                               UnknownMembers::skip),
                   what);
}

JsonResult<void> read_value(const Json& value, std::string_view what, PluginReview& out) {
    return located(read_fields(value, "PluginReview",
                               {
                                   required("lines", out.lines),
                                   defaulted("elsewhere", out.elsewhere),
                                   defaulted("unreadable", out.unreadable),
                               },
                               UnknownMembers::skip),
                   what);
}

JsonResult<void> read_value(const Json& value, std::string_view what, PluginsFound& out) {
    return located(read_fields(value, "PluginsFound",
                               {
                                   required("source", out.source),
                                   required("destination", out.destination),
                                   defaulted("editing_alternative", out.editing_alternative),
                                   required("review", out.review),
                               }),
                   what);
}

std::string_view plugin_outcome_text(PluginOutcome outcome) {
    return plugin_outcome_names[static_cast<std::size_t>(outcome)];
}

std::string_view plugin_reason_text(PluginReason reason) {
    return plugin_reason_names[static_cast<std::size_t>(reason)];
}

constexpr auto record_members(RecordTag<Reply::Inventory>) {
    using R = Reply::Inventory;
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
constexpr auto record_members(RecordTag<Reply::Failed>) { return std::tuple(required("issue", &Reply::Failed::issue)); }

JsonResult<Reply> read_reply_value(const Json& value) {
    return Reply{TRY(core::read_tagged<Reply::Kind>(value, "Reply", reply_kind_names, "reply"))};
}

std::expected<Reply, std::string> parse_reply(std::string_view text) {
    return parse_record<Reply>(text, [](const Json& value) { return read_reply_value(value); });
}

// Writers of the review's unions and plug-in lists, found by the list and optional writers.
JsonResult<Json> write_value(const VolumeReview& volume) {
    Json object = Json::object();
    object["kind"] = std::string(volume_review_kind_names[volume.value.index()]);
    if (const auto* absent = std::get_if<VolumeReview::Absent>(&volume.value)) {
        object["advisory"] = absent->advisory;
    } else if (const auto* available = std::get_if<VolumeReview::Available>(&volume.value)) {
        object["tracks"] = available->tracks;
        object["advisory"] = available->advisory;
    } else if (const auto* unavailable = std::get_if<VolumeReview::Unavailable>(&volume.value)) {
        object["detail"] = unavailable->detail;
        object["recovery"] = unavailable->recovery;
    }
    return object;
}

JsonResult<Json> write_value(const PluginsFound& plugins) {
    Json lines = Json::array();
    for (const auto& line : plugins.review.lines) {
        Json object = Json::object();
        object["name"] = line.name;
        object["format"] = line.format;
        object["role"] = line.role;
        object["outcome"] = std::string(plugin_outcome_text(line.outcome));
        if (line.why) object["why"] = std::string(plugin_reason_text(*line.why));
        lines.push_back(std::move(object));
    }
    Json review = Json::object();
    review["lines"] = std::move(lines);
    review["elsewhere"] = plugins.review.elsewhere;
    review["unreadable"] = plugins.review.unreadable;

    Json object = Json::object();
    object["source"] = plugins.source;
    object["destination"] = plugins.destination;
    object["editing_alternative"] = plugins.editing_alternative;
    object["review"] = std::move(review);
    return object;
}

JsonResult<Json> reply_to_json(const Reply& reply) { return core::write_tagged(reply.value, reply_kind_names); }

JsonResult<void> write_reply_field(Json& object, const Reply& reply) {
    object["reply"] = TRY(reply_to_json(reply));
    return {};
}

std::expected<std::string, std::string> write_reply_json(const Reply& reply) {
    return core::dump_json_pretty(TRY(reply_to_json(reply)));
}

}  // namespace porterly::desktop
