// The members of each request kind, described once for reading and writing.
#include "desktop/records/request_json.h"

#include "desktop/records/record_layer.h"

namespace porterly::desktop {

// Found by the record layer through the argument's namespace.
JsonResult<void> read_value(const Json& value, std::string_view what, CompDestination& out) {
    // read_value_name gives the position of the matched text in comp_destination_names, and the
    // next line casts that position to the enumerator. For example, "live_rendered_audio" gives 1,
    // which is CompDestination::live_rendered_audio.
    auto index = TRY(core::read_value_name(value, what, comp_destination_names));
    out = static_cast<CompDestination>(index);
    return {};
}
// This is the inverse of the reader above, so a written destination reads back as the same
// enumerator.
JsonResult<Json> write_value(CompDestination destination) { return Json(std::string(comp_destination_text(destination))); }

std::string_view record_name(RecordTag<SoundChoice>) { return "SoundChoice"; }
constexpr auto record_members(RecordTag<SoundChoice>) {
    return std::tuple(required("track_identity", &SoundChoice::track_identity), required("audio", &SoundChoice::audio));
}

constexpr auto record_members(RecordTag<Request::Inspect>) {
    using R = Request::Inspect;
    // Each entry pairs a JSON member name with the field it fills. The tuple follows the struct's
    // declaration order, which the header gives as the written order.
    return std::tuple(required("source", &R::source), defaulted("comp_destination", &R::comp_destination),
                      defaulted("rendered_joins", &R::rendered_joins), defaulted("media_folder", &R::media_folder),
                      sparse("unstretched_flex", &R::unstretched_flex), sparse("from", &R::from),
                      sparse("to", &R::to), sparse("leave_out_muted_regions", &R::leave_out_muted_regions));
}

constexpr auto record_members(RecordTag<Request::ConvertComp>) {
    using R = Request::ConvertComp;
    // Here rendered_joins is listed as required, whereas Inspect lists it as defaulted.
    return std::tuple(required("source", &R::source), required("output", &R::output),
                      required("revision", &R::revision), required("destination", &R::destination),
                      required("rendered_joins", &R::rendered_joins), defaulted("media_folder", &R::media_folder),
                      defaulted("edition", &R::edition));
}

constexpr auto record_members(RecordTag<Request::ReturnComp>) {
    using R = Request::ReturnComp;
    return std::tuple(required("handoff", &R::handoff), required("edited", &R::edited), required("output", &R::output),
                      defaulted("preserve_source_mix", &R::preserve_source_mix));
}

// The REAPER handoffs from Logic Pro and from Pro Tools share their members.
template <class R>
constexpr auto reaper_handoff_members() {
    // Both REAPER handoff structs declare these eight members with the same names and in the same
    // order, so one template serves both.
    return std::tuple(required("source", &R::source), required("output", &R::output),
                      required("revision", &R::revision), required("basic_notes", &R::basic_notes),
                      defaulted("sound_references", &R::sound_references), defaulted("step_volume", &R::step_volume),
                      defaulted("midi_only_tracks", &R::midi_only_tracks), defaulted("edition", &R::edition));
}

constexpr auto record_members(RecordTag<Request::ToReaper>) {
    // ToReaper's extra unstretched_flex is appended after the shared members, matching its place
    // as the struct's last member.
    return std::tuple_cat(reaper_handoff_members<Request::ToReaper>(),
                          std::tuple(sparse("unstretched_flex", &Request::ToReaper::unstretched_flex)));
}

constexpr auto record_members(RecordTag<Request::ProToolsToReaper>) {
    // ProToolsToReaper has exactly the eight shared members, so nothing is appended.
    return reaper_handoff_members<Request::ProToolsToReaper>();
}

// Edits returned from REAPER to Logic Pro or to Pro Tools.
template <class R>
constexpr auto edits_return_members() {
    // ToLogic and ToProTools have identical members, so this list describes both.
    return std::tuple(required("handoff", &R::handoff), required("edited", &R::edited), required("output", &R::output),
                      defaulted("return_stale_midi", &R::return_stale_midi));
}

constexpr auto record_members(RecordTag<Request::ToLogic>) { return edits_return_members<Request::ToLogic>(); }
constexpr auto record_members(RecordTag<Request::ToProTools>) { return edits_return_members<Request::ToProTools>(); }

constexpr auto record_members(RecordTag<Request::Convert>) {
    using R = Request::Convert;
    return std::tuple(required("from", &R::from), required("to", &R::to), required("source", &R::source),
                      required("output", &R::output), required("revision", &R::revision),
                      defaulted("edition", &R::edition), sparse("unstretched_flex", &R::unstretched_flex),
                      sparse("leave_out_muted_regions", &R::leave_out_muted_regions));
}

constexpr auto record_members(RecordTag<Request::Recover>) { return std::tuple(required("job", &Request::Recover::job)); }
constexpr auto record_members(RecordTag<Request::RecoverSaved>) {
    return std::tuple(required("saved", &Request::RecoverSaved::saved));
}

// request_kind_names is passed as the tag list for the variant, so its order must match
// Request::Kind's alternatives.
JsonResult<Json> request_to_json(const Request& request) { return core::write_tagged(request.value, request_kind_names); }

JsonResult<Request> read_request_value(const Json& value) {
    // The "kind" text selects the alternative of Request::Kind whose position in
    // request_kind_names it matches. The kind's members are then read into that alternative.
    auto kind = TRY(core::read_tagged<Request::Kind>(value, "Request", request_kind_names, "request"));
    return Request{std::move(kind)};
}

template <class Kind>
JsonResult<Kind> read_request_members(const Json& members) {
    Kind kind{};
    // Converting a default-built Kind into Request::Kind gives its variant index, which names the
    // record in error texts. For example, Request::Convert gives index 7, which gives "convert
    // request".
    std::string what = std::string(request_kind_names[Request::Kind(Kind{}).index()]) + " request";
    TRY(core::read_record(members, what, kind));
    // The filled record is returned only after read_record has succeeded on every member.
    return kind;
}

// The template is defined only in this file, so each of the ten alternatives is instantiated here
// for callers that see just the declaration in request_json.h.
template JsonResult<Request::Inspect> read_request_members(const Json&);
template JsonResult<Request::ConvertComp> read_request_members(const Json&);
template JsonResult<Request::ReturnComp> read_request_members(const Json&);
template JsonResult<Request::ToReaper> read_request_members(const Json&);
template JsonResult<Request::ToLogic> read_request_members(const Json&);
template JsonResult<Request::ProToolsToReaper> read_request_members(const Json&);
template JsonResult<Request::ToProTools> read_request_members(const Json&);
template JsonResult<Request::Convert> read_request_members(const Json&);
template JsonResult<Request::Recover> read_request_members(const Json&);
template JsonResult<Request::RecoverSaved> read_request_members(const Json&);

}  // namespace porterly::desktop
