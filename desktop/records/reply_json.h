#pragma once
// The JSON value form of a Reply, and the member "reply" of the records that carry one.

#include "core/text/json.h"
#include "desktop/records/reply.h"

namespace porterly::desktop {

// The reply as a JSON object with the members and omissions of the file form: volume none as
// null, plugins none and why none left out, the issue without its cause.
core::JsonResult<core::Json> reply_to_json(const Reply& reply);
inline core::JsonResult<core::Json> write_value(const Reply& reply) { return reply_to_json(reply); }

// Adds the member "reply" to an object being written; dump the object with dump_json for the
// compact form the job state record and the job_state answer carry.
core::JsonResult<void> write_reply_field(core::Json& object, const Reply& reply);

// A reply held as a JSON value, read by the rules of parse_reply.
core::JsonResult<Reply> read_reply_value(const core::Json& value);

}  // namespace porterly::desktop
