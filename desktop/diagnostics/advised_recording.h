#pragma once
// How a failure becomes a recorded diagnostic plus the error that the user sees, and that
// error's JSON form: {kind, what, safe, next, diagnostic_id}.

#include <string_view>

#include "core/text/json_fwd.h"
#include "desktop/jobs/advised_error.h"
#include "desktop/diagnostics/diagnostics_log.h"

namespace porterly::desktop {

// The advice with the id of its record.
AdvisedError advised_error_reply(const AdvisedError& advice, std::string_view diagnostic_id);
core::Json serialize_advised_error(const AdvisedError& recorded);

// A host operation's failure: its detail (when it has one) is the only cause; source "host".
AdvisedError record_advised_error(Diagnostics& diagnostics, const HostFailure& failure);
// A failure the shell itself met; the cause (an error's display text, or a fixed text) is the
// only cause; source "shell".
AdvisedError record_shell_failure(Diagnostics& diagnostics, std::string_view operation, std::string_view item,
                                  const AdvisedError& advice, std::string_view cause);

}  // namespace porterly::desktop
