#pragma once
// The ledger's JSON form: entries {"element", "fate", "plain"}, groups, the summary and the
// whole ledger, described once for reading and writing (the "losses" of a lineage record are
// entries too).

#include <span>
#include <vector>

#include "core/records/record_fields.h"
#include "core/report/ledger.h"

namespace porterly::core {

// Element and fate as their texts; another text is an "unknown variant" listing the texts.
JsonResult<void> read_value(const Json& value, std::string_view what, Element& out);
JsonResult<void> read_value(const Json& value, std::string_view what, Fate& out);
inline JsonResult<Json> write_value(Element element) { return Json(std::string(element_text(element))); }
inline JsonResult<Json> write_value(Fate fate) { return Json(std::string(fate_text(fate))); }

// All three keys are required, others are skipped.
inline std::string_view record_name(RecordTag<Entry>) { return "entry"; }
inline constexpr UnknownMembers record_unknown_members(RecordTag<Entry>) { return UnknownMembers::skip; }
constexpr auto record_members(RecordTag<Entry>) {
    return std::tuple(required("element", &Entry::element), required("fate", &Entry::fate),
                      required("plain", &Entry::plain));
}

inline std::string_view record_name(RecordTag<Group>) { return "group"; }
constexpr auto record_members(RecordTag<Group>) {
    return std::tuple(required("reason", &Group::reason), required("shown", &Group::shown),
                      required("more", &Group::more), required("details", &Group::details));
}

inline std::string_view record_name(RecordTag<Summary>) { return "fidelity summary"; }
constexpr auto record_members(RecordTag<Summary>) {
    return std::tuple(required("safe", &Summary::safe), required("not_carried_over_count", &Summary::not_carried_over_count),
                      required("kept_exactly", &Summary::kept_exactly),
                      required("kept_approximately", &Summary::kept_approximately),
                      required("not_carried_over", &Summary::not_carried_over));
}

inline std::string_view record_name(RecordTag<Ledger>) { return "ledger"; }
constexpr auto record_members(RecordTag<Ledger>) {
    return std::tuple(required("entries", &Ledger::entries), required("fidelity_summary", &Ledger::fidelity_summary));
}

Json entries_json(std::span<const Entry> entries);
Json summary_json(const Summary& summary);
Json ledger_json(const Ledger& ledger);

JsonResult<std::vector<Entry>> read_entries(const Json& value);

}  // namespace porterly::core
