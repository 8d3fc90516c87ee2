/*
 * Converts between Request values and JSON objects in which each kind's members sit beside a
 * "kind" member that names it. Writing sets "kind" first, then visits the variant so the matching
 * write_members overload adds that kind's members. Reading finds the kind's index in
 * request_kind_names and hands the same object to that kind's reader, which refuses unknown
 * members. Writer and reader of each kind must therefore agree on member names.
 * read_worker_request applies this to a job's request file, capping its size and replacing any
 * parse error with a fixed message.
 */
#include "desktop/request.h"

#include "desktop/record_fields.h"
#include "desktop/record_file.h"
#include "desktop/request_json.h"

namespace porterly::desktop {

namespace {

// Indexed by CompDestination's value both ways: comp_destination_text reads the name at the enum's
// value and read_value casts a matched index back, so this order must match the enum's.
constexpr std::array<std::string_view, 2> comp_destination_names = {"logic_rendered_joins", "live_rendered_audio"};

// Joins a member read with the record it filled: a failed read gives its error and drops the
// partly filled record; on success the record is moved out.
template <class T>
JsonResult<T> fields_result(JsonResult<void> read, T&& record) {
    if (!read) return std::unexpected(std::move(read).error());
    return std::forward<T>(record);
}

// Lifts one kind's result into the Request variant, passing an error through unchanged.
template <class Kind>
JsonResult<Request> as_request(JsonResult<Kind> kind) {
    if (!kind) return std::unexpected(std::move(kind).error());
    return Request{std::move(*kind)};
}

// Optional members written as null when none.
JsonResult<Json> optional_path_value(const std::optional<std::filesystem::path>& path) {
    if (!path) return Json(nullptr);
    // A path that path_value can't express fails the whole write.
    return path_value(*path);
}

// Unlike a path, text can't fail, so this returns a plain Json.
Json optional_text_value(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

JsonResult<Json> sound_references_value(const std::vector<SoundChoice>& choices) {
    Json list = Json::array();
    // Each choice becomes an object with "track_identity" and "audio", the two members
    // SoundChoice's reader requires. The first audio path that fails stops the list and fails the
    // request; an empty vector gives an empty array.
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
    // A missing destination is written as null here, while the flags and bounds below are left out
    // when false or empty. Inspect's reader lists every one of these as defaulted, so the object
    // reads back either way.
    object["comp_destination"] =
        r.comp_destination ? Json(std::string(comp_destination_text(*r.comp_destination))) : Json(nullptr);
    object["rendered_joins"] = r.rendered_joins;
    object["media_folder"] = TRY(optional_path_value(r.media_folder));
    if (r.unstretched_flex) object["unstretched_flex"] = true;
    // Inspect's from and to are optional and written only when set; Convert's are required.
    if (r.from) object["from"] = *r.from;
    if (r.to) object["to"] = *r.to;
    if (r.leave_out_muted_regions) object["leave_out_muted_regions"] = true;
    return {};
}

JsonResult<void> write_members(Json& object, const Request::ConvertComp& r) {
    object["source"] = TRY(path_value(r.source));
    object["output"] = TRY(path_value(r.output));
    object["revision"] = r.revision;
    // ConvertComp's destination is required, so it is always written as its name.
    object["destination"] = std::string(comp_destination_text(r.destination));
    object["rendered_joins"] = r.rendered_joins;
    object["media_folder"] = TRY(optional_path_value(r.media_folder));
    // Edition is written as null when none; every reader that has it lists it as defaulted.
    object["edition"] = optional_text_value(r.edition);
    return {};
}

JsonResult<void> write_members(Json& object, const Request::ReturnComp& r) {
    object["handoff"] = TRY(path_value(r.handoff));
    object["edited"] = TRY(path_value(r.edited));
    object["output"] = TRY(path_value(r.output));
    // Written even when false, though the reader treats it as defaulted.
    object["preserve_source_mix"] = r.preserve_source_mix;
    return {};
}

// Shared by ToReaper and ProToolsToReaper, whose readers list the same eight members; ToReaper
// adds unstretched_flex on its own.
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
    // Written only when true. ProToolsToReaper's reader doesn't list this member and refuses
    // unknown ones, so it has to stay out of that writer.
    if (r.unstretched_flex) object["unstretched_flex"] = true;
    return {};
}

JsonResult<void> write_members(Json& object, const Request::ProToolsToReaper& r) {
    return write_reaper_handoff_members(object, r);
}

// Shared by ToLogic and ToProTools, which read the same four members.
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
    // Convert's from and to are required by its reader, so they are always written.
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
    // The only member of a recover request besides "kind".
    object["job"] = TRY(path_value(r.job));
    return {};
}

JsonResult<void> write_members(Json& object, const Request::RecoverSaved& r) {
    object["saved"] = r.saved;
    return {};
}

}  // namespace

// Found by the list and optional readers of record_fields.h through the argument's namespace.
JsonResult<void> read_value(const Json& value, std::string_view what, CompDestination& out) {
    // The matched position becomes the enum value: "live_rendered_audio", at index 1, gives the
    // CompDestination whose value is 1.
    auto index = TRY(read_value_name(value, what, comp_destination_names));
    out = static_cast<CompDestination>(index);
    return {};
}

JsonResult<void> read_value(const Json& value, std::string_view what, SoundChoice& out) {
    auto read = read_fields(value, "SoundChoice",
                            {
                                required("track_identity", out.track_identity),
                                required("audio", out.audio),
                            });
    // An error from inside the choice is wrapped with `what`, so the message says where the choice
    // sat.
    if (!read) return std::unexpected(nested_error(what, read.error()));
    return {};
}

std::string_view comp_destination_text(CompDestination destination) {
    // Expects one of the two enum values; the array has no entry beyond index 1.
    return comp_destination_names[static_cast<std::size_t>(destination)];
}

namespace {

// The kinds' readers; `tag` names the member already read as the kind, which they pass over.
JsonResult<Request::Inspect> read_inspect_members(const Json& members, std::string_view tag) {
    // Members are filled in place while read_fields runs and moved out only if every one read.
    // Only source is required here; the rest take their defaults when absent.
    Request::Inspect r;
    return fields_result(read_fields(members, "inspect request",
                                     {
                                         required("source", r.source),
                                         defaulted("comp_destination", r.comp_destination),
                                         defaulted("rendered_joins", r.rendered_joins),
                                         defaulted("media_folder", r.media_folder),
                                         defaulted("unstretched_flex", r.unstretched_flex),
                                         defaulted("from", r.from),
                                         defaulted("to", r.to),
                                         defaulted("leave_out_muted_regions", r.leave_out_muted_regions),
                                     },
                                     UnknownMembers::refuse, tag),
                         std::move(r));
}

JsonResult<Request::ConvertComp> read_convert_comp_members(const Json& members, std::string_view tag) {
    // Every member except media_folder and edition is required.
    Request::ConvertComp r;
    return fields_result(read_fields(members, "convert_comp request",
                                     {
                                         required("source", r.source),
                                         required("output", r.output),
                                         required("revision", r.revision),
                                         required("destination", r.destination),
                                         required("rendered_joins", r.rendered_joins),
                                         defaulted("media_folder", r.media_folder),
                                         defaulted("edition", r.edition),
                                     },
                                     UnknownMembers::refuse, tag),
                         std::move(r));
}

JsonResult<Request::ReturnComp> read_return_comp_members(const Json& members, std::string_view tag) {
    // Only preserve_source_mix may be left out.
    Request::ReturnComp r;
    return fields_result(read_fields(members, "return_comp request",
                                     {
                                         required("handoff", r.handoff),
                                         required("edited", r.edited),
                                         required("output", r.output),
                                         defaulted("preserve_source_mix", r.preserve_source_mix),
                                     },
                                     UnknownMembers::refuse, tag),
                         std::move(r));
}

JsonResult<Request::ToReaper> read_to_reaper_members(const Json& members, std::string_view tag) {
    // The same members as pro_tools_to_reaper plus a defaulted unstretched_flex.
    Request::ToReaper r;
    return fields_result(read_fields(members, "to_reaper request",
                                     {
                                         required("source", r.source),
                                         required("output", r.output),
                                         required("revision", r.revision),
                                         required("basic_notes", r.basic_notes),
                                         defaulted("sound_references", r.sound_references),
                                         defaulted("step_volume", r.step_volume),
                                         defaulted("midi_only_tracks", r.midi_only_tracks),
                                         defaulted("edition", r.edition),
                                         defaulted("unstretched_flex", r.unstretched_flex),
                                     },
                                     UnknownMembers::refuse, tag),
                         std::move(r));
}

JsonResult<Request::ToLogic> read_to_logic_members(const Json& members, std::string_view tag) {
    // The same four members as to_pro_tools, read into a different kind.
    Request::ToLogic r;
    return fields_result(read_fields(members, "to_logic request",
                                     {
                                         required("handoff", r.handoff),
                                         required("edited", r.edited),
                                         required("output", r.output),
                                         defaulted("return_stale_midi", r.return_stale_midi),
                                     },
                                     UnknownMembers::refuse, tag),
                         std::move(r));
}

JsonResult<Request::ProToolsToReaper> read_pro_tools_to_reaper_members(const Json& members, std::string_view tag) {
    // Lacks unstretched_flex, so an object carrying it is refused here.
    Request::ProToolsToReaper r;
    return fields_result(read_fields(members, "pro_tools_to_reaper request",
                                     {
                                         required("source", r.source),
                                         required("output", r.output),
                                         required("revision", r.revision),
                                         required("basic_notes", r.basic_notes),
                                         defaulted("sound_references", r.sound_references),
                                         defaulted("step_volume", r.step_volume),
                                         defaulted("midi_only_tracks", r.midi_only_tracks),
                                         defaulted("edition", r.edition),
                                     },
                                     UnknownMembers::refuse, tag),
                         std::move(r));
}

JsonResult<Request::ToProTools> read_to_pro_tools_members(const Json& members, std::string_view tag) {
    Request::ToProTools r;
    return fields_result(read_fields(members, "to_pro_tools request",
                                     {
                                         required("handoff", r.handoff),
                                         required("edited", r.edited),
                                         required("output", r.output),
                                         defaulted("return_stale_midi", r.return_stale_midi),
                                     },
                                     UnknownMembers::refuse, tag),
                         std::move(r));
}

JsonResult<Request::Convert> read_convert_members(const Json& members, std::string_view tag) {
    // Five required members, including from and to; the three others are defaulted.
    Request::Convert r;
    return fields_result(read_fields(members, "convert request",
                                     {
                                         required("from", r.from),
                                         required("to", r.to),
                                         required("source", r.source),
                                         required("output", r.output),
                                         required("revision", r.revision),
                                         defaulted("edition", r.edition),
                                         defaulted("unstretched_flex", r.unstretched_flex),
                                         defaulted("leave_out_muted_regions", r.leave_out_muted_regions),
                                     },
                                     UnknownMembers::refuse, tag),
                         std::move(r));
}

JsonResult<Request::Recover> read_recover_members(const Json& members, std::string_view tag) {
    Request::Recover r;
    // The job path is the single required member.
    return fields_result(read_fields(members, "recover request", {required("job", r.job)}, UnknownMembers::refuse, tag),
                         std::move(r));
}

JsonResult<Request::RecoverSaved> read_recover_saved_members(const Json& members, std::string_view tag) {
    Request::RecoverSaved r;
    return fields_result(
        read_fields(members, "recover_saved request", {required("saved", r.saved)}, UnknownMembers::refuse, tag),
        std::move(r));
}

}  // namespace

// The public readers pass an empty tag, so no member is passed over as the kind.
JsonResult<Request::Inspect> read_inspect_request(const Json& members) { return read_inspect_members(members, {}); }

JsonResult<Request::ConvertComp> read_convert_comp_request(const Json& members) {
    return read_convert_comp_members(members, {});
}

JsonResult<Request::ReturnComp> read_return_comp_request(const Json& members) {
    return read_return_comp_members(members, {});
}

JsonResult<Request::ToReaper> read_to_reaper_request(const Json& members) {
    return read_to_reaper_members(members, {});
}

JsonResult<Request::ToLogic> read_to_logic_request(const Json& members) { return read_to_logic_members(members, {}); }

JsonResult<Request::ProToolsToReaper> read_pro_tools_to_reaper_request(const Json& members) {
    return read_pro_tools_to_reaper_members(members, {});
}

JsonResult<Request::ToProTools> read_to_pro_tools_request(const Json& members) {
    return read_to_pro_tools_members(members, {});
}

JsonResult<Request::Convert> read_convert_request(const Json& members) { return read_convert_members(members, {}); }

JsonResult<Request::Recover> read_recover_request(const Json& members) { return read_recover_members(members, {}); }

JsonResult<Request::RecoverSaved> read_recover_saved_request(const Json& members) {
    return read_recover_saved_members(members, {});
}

JsonResult<Request> read_request_value(const Json& value) {
    // read_kind gives the kind's position in request_kind_names and the cases follow that order: a
    // kind found at index 3 is read as to_reaper. request_kind_names must list the kinds in this
    // order. kind_tag lets each reader pass over the kind member, which it would otherwise refuse
    // as unknown.
    auto index = TRY(read_kind(value, "Request", request_kind_names));
    switch (index) {
        case 0:
            return as_request(read_inspect_members(value, kind_tag));
        case 1:
            return as_request(read_convert_comp_members(value, kind_tag));
        case 2:
            return as_request(read_return_comp_members(value, kind_tag));
        case 3:
            return as_request(read_to_reaper_members(value, kind_tag));
        case 4:
            return as_request(read_to_logic_members(value, kind_tag));
        case 5:
            return as_request(read_pro_tools_to_reaper_members(value, kind_tag));
        case 6:
            return as_request(read_to_pro_tools_members(value, kind_tag));
        case 7:
            return as_request(read_convert_members(value, kind_tag));
        case 8:
            return as_request(read_recover_members(value, kind_tag));
        // The default takes index 9, recover_saved, and any other index read_kind returns.
        default:
            return as_request(read_recover_saved_members(value, kind_tag));
    }
}

std::expected<Request, std::string> parse_request(std::string_view text) {
    // The text goes through parse_record with read_request_value as the reader of the parsed
    // value.
    return parse_record<Request>(text, [](const Json& value) { return read_request_value(value); });
}

JsonResult<Json> request_to_json(const Request& request) {
    Json object = Json::object();
    // request_kind_name must give the name read_kind maps back to this same alternative; otherwise
    // a written request reads back as another kind or fails.
    object["kind"] = std::string(request_kind_name(request));
    // The first path that can't be written ends the visit with its error, and no object is
    // returned.
    TRY(std::visit([&object](const auto& kind) { return write_members(object, kind); }, request.value));
    return object;
}

std::expected<std::string, std::string> write_request_json(const Request& request) {
    // Any conversion error comes through TRY before text is made.
    return core::dump_json_pretty(TRY(request_to_json(request)));
}

core::Result<Request> read_worker_request(const std::filesystem::path& request_file) {
    // The file is read with worker_request_cap as its limit.
    auto bytes = read_record_file(request_file, worker_request_cap);
    if (!bytes) {
        // An over-size file and an I/O failure give different messages, both pointing the user
        // back to the app.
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
    // The parsed request is moved into the result.
    return std::move(*request);
}

}  // namespace porterly::desktop
