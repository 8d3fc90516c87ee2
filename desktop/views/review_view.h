#pragma once
// The review view: what the page shows of an inspect job's inventory before the user converts: a
// headline, the project's figures, one row per track, the volume note, the playback choices and the
// plug-in panel. Like the other views it reads the reply's JSON value by member name and never fails.

#include <optional>

#include "core/text/json_fwd.h"
#include "desktop/views/job_views.h"

namespace porterly::desktop {

// The review view of an inventory reply; none for a reply of any other kind.
std::optional<core::Json> build_review_view(const core::Json& reply);

// The same for a saved job: none unless its reply is an inventory.
std::optional<core::Json> build_review_view(const JobSummary& summary);

}  // namespace porterly::desktop
