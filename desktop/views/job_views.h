#pragma once
// The ready-to-show views of saved jobs: the job title, the Recent jobs row and the result view
// of a finished job. They read the JSON values of a job's request and reply by member name and
// never fail: whatever cannot be read becomes text.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/json_fwd.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "desktop/catalog/route.h"

namespace porterly::desktop {

// "Review", "Recovery", "Logic Pro → REAPER" when exactly one route runs the request, else "Conversion".
std::string job_title(const core::Json& request, std::span<const Route> routes);

// The project a request names: the last piece of its source, edited or output path, the first
// two without a short extension ("Song.logicx" gives "Song"). Empty when none names one.
std::string job_name(const core::Json& request);

// The result view of a converted, failed or recovered reply, and the review view of an inventory
// (any other kind shows as recovered).
core::Json build_result_view(const core::Json& reply);

// One Recent jobs row: `request` is none when "request.json" could not be read, `reply` none when
// the job has no readable reply. None for a finished review, which is not listed.
std::optional<core::Json> build_history_row(const std::optional<core::Json>& request,
                                            const std::optional<core::Json>& reply, std::string_view id,
                                            bool can_return, std::span<const Route> routes);

// One saved job as the job lists see it; the saved-job readers fill it from the job folder.
struct JobSummary {
    std::optional<Reply> result;      // none without a readable request and reply
    std::optional<std::string> name;  // the folder's name, which is the job id
    std::optional<Request> request;   // none when "request.json" could not be read
    bool can_return = false;          // a converted job whose kind has a return route
};

// The row of one summary, or none for a finished review.
std::optional<core::Json> build_history_entry(const JobSummary& summary, std::span<const Route> routes);
// The rows of the listed jobs, in the list's order.
std::vector<core::Json> build_history_entries(std::span<const JobSummary> summaries, std::span<const Route> routes);

}  // namespace porterly::desktop
