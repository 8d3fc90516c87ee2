#pragma once
// The JSON value form of a Request and the per-kind readers. The start_job command reads its
// "request" argument with read_request_value; the per-kind readers take the members of one
// object without "kind".

#include "core/text/json.h"
#include "desktop/records/request.h"

namespace porterly::desktop {

// The request as a JSON object: "kind", then the kind's members in declaration order, with the
// same omissions as the file form. Fails only on a path that is not UTF-8.
core::JsonResult<core::Json> request_to_json(const Request& request);

// A request held as a JSON value: "kind" anywhere among the members, the rest to its reader.
core::JsonResult<Request> read_request_value(const core::Json& value);

core::JsonResult<Request::Inspect> read_inspect_request(const core::Json& members);
core::JsonResult<Request::ConvertComp> read_convert_comp_request(const core::Json& members);
core::JsonResult<Request::ReturnComp> read_return_comp_request(const core::Json& members);
core::JsonResult<Request::ToReaper> read_to_reaper_request(const core::Json& members);
core::JsonResult<Request::ToLogic> read_to_logic_request(const core::Json& members);
core::JsonResult<Request::ProToolsToReaper> read_pro_tools_to_reaper_request(const core::Json& members);
core::JsonResult<Request::ToProTools> read_to_pro_tools_request(const core::Json& members);
core::JsonResult<Request::Convert> read_convert_request(const core::Json& members);
core::JsonResult<Request::Recover> read_recover_request(const core::Json& members);
core::JsonResult<Request::RecoverSaved> read_recover_saved_request(const core::Json& members);

}  // namespace porterly::desktop
