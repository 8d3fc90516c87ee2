#include "desktop/records/request.h"

#include "desktop/records/record_fields.h"
#include "desktop/records/record_file.h"
#include "desktop/records/request_json.h"

namespace porterly::desktop {

namespace {

// Optional members written as null when none.
JsonResult<Json> optional_path_value(const std::optional<std::filesystem::path>& path) {
    if (!path) return Json(nullptr);
    return path_value(*path);
}

Json optional_text_value(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

JsonResult<Json> sound_references_value(const std::vector<SoundChoice>& choices) {
    Json list = Json::array();
    for (const auto& choice : choices) {
        Json element = Json::object();
        element["track_identity"] = choice.track_identity;
        element["audio"] = TRY(path_value(choice.audio));
        list.push_back(std::move(element));
    }
    return list;
}

// Each writer fills `object` after "kind" with its members in declaration order.
JsonResult<void> write_members(Json& object, const Request::Inspect& r) {
    object["source"] = TRY(path_value(r.source));
    object["comp_destination"] =
        r.comp_destination ? Json(std::string(comp_destination_text(*r.comp_destination))) : Json(nullptr);
    object["rendered_joins"] = r.rendered_joins;
    object["media_folder"] = TRY(optional_path_value(r.media_folder));
    if (r.unstretched_flex) object["unstretched_flex"] = true;
    if (r.from) object["from"] = *r.from;
    if (r.to) object["to"] = *r.to;
    if (r.leave_out_muted_regions) object["leave_out_muted_regions"] = true;
    return {};
}

JsonResult<void> write_members(Json& object, const Request::ConvertComp& r) {
    object["source"] = TRY(path_value(r.source));
    object["output"] = TRY(path_value(r.output));
    object["revision"] = r.revision;
    object["destination"] = std::string(comp_destination_text(r.destination));
    object["rendered_joins"] = r.rendered_joins;
    object["media_folder"] = TRY(optional_path_value(r.media_folder));
    object["edition"] = optional_text_value(r.edition);
    return {};
}

JsonResult<void> write_members(Json& object, const Request::ReturnComp& r) {
    object["handoff"] = TRY(path_value(r.handoff));
    object["edited"] = TRY(path_value(r.edited));
    object["output"] = TRY(path_value(r.output));
    object["preserve_source_mix"] = r.preserve_source_mix;
    return {};
}

template <class Handoff>
JsonResult<void> write_reaper_handoff_members(Json& object, const Handoff& r) {
    object["source"] = TRY(path_value(r.source));
    object["output"] = TRY(path_value(r.output));
    object["revision"] = r.revision;
    object["basic_notes"] = r.basic_notes;
    object["sound_references"] = TRY(sound_references_value(r.sound_references));
    object["step_volume"] = r.step_volume;
    object["midi_only_tracks"] = r.midi_only_tracks;
    object["edition"] = optional_text_value(r.edition);
    return {};
}

JsonResult<void> write_members(Json& object, const Request::ToReaper& r) {
    TRY(write_reaper_handoff_members(object, r));
    if (r.unstretched_flex) object["unstretched_flex"] = true;
    return {};
}

JsonResult<void> write_members(Json& object, const Request::ProToolsToReaper& r) {
    return write_reaper_handoff_members(object, r);
}

template <class EditsReturn>
JsonResult<void> write_edits_return_members(Json& object, const EditsReturn& r) {
    object["handoff"] = TRY(path_value(r.handoff));
    object["edited"] = TRY(path_value(r.edited));
    object["output"] = TRY(path_value(r.output));
    object["return_stale_midi"] = r.return_stale_midi;
    return {};
}

JsonResult<void> write_members(Json& object, const Request::ToLogic& r) {
    return write_edits_return_members(object, r);
}

JsonResult<void> write_members(Json& object, const Request::ToProTools& r) {
    return write_edits_return_members(object, r);
}

JsonResult<void> write_members(Json& object, const Request::Convert& r) {
    object["from"] = r.from;
    object["to"] = r.to;
    object["source"] = TRY(path_value(r.source));
    object["output"] = TRY(path_value(r.output));
    object["revision"] = r.revision;
    object["edition"] = optional_text_value(r.edition);
    if (r.unstretched_flex) object["unstretched_flex"] = true;
    if (r.leave_out_muted_regions) object["leave_out_muted_regions"] = true;
    return {};
}

JsonResult<void> write_members(Json& object, const Request::Recover& r) {
    object["job"] = TRY(path_value(r.job));
    return {};
}

JsonResult<void> write_members(Json& object, const Request::RecoverSaved& r) {
    object["saved"] = r.saved;
    return {};
}

}  // namespace

std::string_view comp_destination_text(CompDestination destination) {
    return comp_destination_names[static_cast<std::size_t>(destination)];
}

std::expected<Request, std::string> parse_request(std::string_view text) {
    return parse_record<Request>(text, [](const Json& value) { return read_request_value(value); });
}

JsonResult<Json> request_to_json(const Request& request) {
    Json object = Json::object();
    object["kind"] = std::string(request_kind_name(request));
    TRY(std::visit([&object](const auto& kind) { return write_members(object, kind); }, request.value));
    return object;
}

std::expected<std::string, std::string> write_request_json(const Request& request) {
    return core::dump_json_pretty(TRY(request_to_json(request)));
}

core::Result<Request> read_worker_request(const std::filesystem::path& request_file) {
    auto bytes = read_record_file(request_file, worker_request_cap);
    if (!bytes) {
        if (bytes.error().too_large)
            return std::unexpected(
                core::refuse("read job", "request", "Request exceeds size limit", "Start a new job from the app"));
        return std::unexpected(core::io_problem(
            core::ReadContext{"read job", "request", "Start a new job from the app"}, bytes.error().io));
    }
    auto request = parse_request(*bytes);
    // The reader's own text is dropped: it never becomes the message of what the user sees.
    if (!request)
        return std::unexpected(core::refuse("read job", "request", "The request for this job is damaged or incomplete",
                                            "Start the conversion again from the app. Nothing was changed"));
    return std::move(*request);
}

}  // namespace porterly::desktop
