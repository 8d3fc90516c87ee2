#pragma once
// The JSON value form of a Request. The start_job command reads its "request" argument with
// read_request_value; read_request_members reads the members of one kind without "kind".

#include "core/text/json.h"
#include "desktop/records/request.h"

namespace porterly::desktop {

// The request as a JSON object: "kind", then the kind's members in declaration order, with the
// same omissions as the file form. Fails only on a path that is not UTF-8.
core::JsonResult<core::Json> request_to_json(const Request& request);

// A request held as a JSON value: "kind" anywhere among the members, the rest to its reader.
core::JsonResult<Request> read_request_value(const core::Json& value);

// One kind's members (any alternative of Request::Kind), with no "kind" among them.
template <class Kind>
core::JsonResult<Kind> read_request_members(const core::Json& members);

}  // namespace porterly::desktop
