// The readers of a Request held as a JSON value: the tag first, then the kind's own members.
#include "desktop/records/record_fields.h"
#include "desktop/records/request_json.h"

namespace porterly::desktop {

namespace {

// Joins the outcome of read_fields with the record it filled in place through the references it
// was given. On failure the error is moved out and the record is dropped. Taking record as T&&
// matters: std::move(r) at the call sites is only a cast, so r is not moved from until this body
// runs, after read_fields has filled it, whatever order the arguments are evaluated in.
template <class T>
JsonResult<T> fields_result(JsonResult<void> read, T&& record) {
    if (!read) return std::unexpected(std::move(read).error());
    return std::forward<T>(record);
}

// Lifts one kind's result into a Request by placing the value in the variant alternative of its
// type. An error passes through unchanged.
template <class Kind>
JsonResult<Request> as_request(JsonResult<Kind> kind) {
    if (!kind) return std::unexpected(std::move(kind).error());
    return Request{std::move(*kind)};
}

}  // namespace

// Found by the list and optional readers of record_fields.h through the argument's namespace.
JsonResult<void> read_value(const Json& value, std::string_view what, CompDestination& out) {
    // The found position becomes the enumerator. This relies on comp_destination_names following
    // the enum's order, so "logic_rendered_joins" gives 0.
    auto index = TRY(read_value_name(value, what, comp_destination_names));
    out = static_cast<CompDestination>(index);
    return {};
}

// Both members are listed as required. A failure from read_fields is wrapped by nested_error with
// what, the caller's name for this value, so the message places the bad SoundChoice.
JsonResult<void> read_value(const Json& value, std::string_view what, SoundChoice& out) {
    auto read = read_fields(value, "SoundChoice",
                            {
                                required("track_identity", out.track_identity),
                                required("audio", out.audio),
                            });
    if (!read) return std::unexpected(nested_error(what, read.error()));
    return {};
}

namespace {

// The kinds' readers; `tag` names the member already read as the kind, which they pass over.
JsonResult<Request::Inspect> read_inspect_members(const Json& members, std::string_view tag) {
    // r starts from the struct's member initializers (false flags, empty paths and optionals)
    // before read_fields writes into it through the references below.
    Request::Inspect r;
    // UnknownMembers::refuse makes a member outside this list an error, except the member named by
    // tag.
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
    Request::ConvertComp r;
    // destination is read through the CompDestination read_value above. rendered_joins is required
    // here but defaulted for inspect.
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

// The handoff, the edited project and the output are all required. Only preserve_source_mix may be
// left out.
JsonResult<Request::ReturnComp> read_return_comp_members(const Json& members, std::string_view tag) {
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

// Each entry of sound_references goes through the SoundChoice read_value above. midi_only_tracks
// is read as a list of texts.
JsonResult<Request::ToReaper> read_to_reaper_members(const Json& members, std::string_view tag) {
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

// to_logic and to_pro_tools read the same members and differ only in the record name used in their
// errors.
JsonResult<Request::ToLogic> read_to_logic_members(const Json& members, std::string_view tag) {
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

// The list is the same as to_reaper's without unstretched_flex. Because unknown members are
// refused, a pro_tools_to_reaper request carrying unstretched_flex does not read.
JsonResult<Request::ProToolsToReaper> read_pro_tools_to_reaper_members(const Json& members, std::string_view tag) {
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

// from and to are program id texts, and both are required, unlike in inspect where they are
// defaulted.
JsonResult<Request::Convert> read_convert_members(const Json& members, std::string_view tag) {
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

// A recover request has exactly one member, the workspace path job.
JsonResult<Request::Recover> read_recover_members(const Json& members, std::string_view tag) {
    Request::Recover r;
    return fields_result(read_fields(members, "recover request", {required("job", r.job)}, UnknownMembers::refuse, tag),
                         std::move(r));
}

// A recover_saved request has exactly one member, the saved job's id text.
JsonResult<Request::RecoverSaved> read_recover_saved_members(const Json& members, std::string_view tag) {
    Request::RecoverSaved r;
    return fields_result(
        read_fields(members, "recover_saved request", {required("saved", r.saved)}, UnknownMembers::refuse, tag),
        std::move(r));
}

}  // namespace

// Each public reader passes an empty tag, so "kind" is not passed over and counts like any other
// unknown member. This fits the header's rule that these members carry no "kind".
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

// read_kind gives the position of the "kind" text in request_kind_names, and the switch maps that
// position to the matching reader. The cases must therefore follow Request::Kind's order. For
// example, "to_logic" gives 4, which calls read_to_logic_members.
JsonResult<Request> read_request_value(const Json& value) {
    auto index = TRY(read_kind(value, "Request", request_kind_names));
    switch (index) {
        case 0:
            // The whole value, "kind" included, goes to the reader. kind_tag is passed as the tag
            // so the reader passes over the member already read as the kind.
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
        // The default stands for index 9, recover_saved, the last of the ten names. Any other
        // index not named by a case would also land here.
        default:
            return as_request(read_recover_saved_members(value, kind_tag));
    }
}

}  // namespace porterly::desktop
