#pragma once
// The JSON forms of a Failure, for the records that carry one as their member "issue".

#include <string_view>

#include "core/records/record_fields.h"
#include "core/text/json.h"
#include "desktop/records/failure.h"

namespace porterly::desktop {

// The failure's members: the cause is read when an older text carries it, and never written.
inline std::string_view record_name(core::RecordTag<Failure>) { return "Failure"; }
constexpr auto record_members(core::RecordTag<Failure>) {
    using core::read_only;
    using core::required;
    return std::tuple(required("status", &Failure::status), required("operation", &Failure::operation),
                      required("item", &Failure::item), required("detail", &Failure::detail),
                      required("recovery", &Failure::recovery), read_only("cause", &Failure::cause));
}

// The five written members in order; the cause is left out.
core::Json failure_to_json(const Failure& failure);

// Adds the member "issue" holding the failure to an object being written.
void write_issue_field(core::Json& object, const Failure& failure);

// Reads an issue: the six declared members only, each a string (null refused, for the cause
// too), the first five required, a missing cause read as empty text.
core::JsonResult<Failure> read_failure(const core::Json& value, std::string_view what = "Failure");

}  // namespace porterly::desktop
