/*
 * Connects the diagnostics log to the errors the user sees. Each record function stores one
 * diagnostic and returns a copy of the given advice stamped with the new record's id.
 * serialize_advised_error writes that advice as JSON, using the category's label as "kind".
 */
#include "desktop/diagnostics/advised_recording.h"

#include <string>
#include <vector>

#include "core/text/json.h"

namespace porterly::desktop {

AdvisedError advised_error_reply(const AdvisedError& advice, std::string_view diagnostic_id) {
    // The advice is copied, so the caller's value keeps whatever id it had.
    AdvisedError recorded = advice;
    recorded.diagnostic_id = std::string(diagnostic_id);
    return recorded;
}

core::Json serialize_advised_error(const AdvisedError& recorded) {
    core::Json out = core::Json::object();
    out["kind"] = category_label(recorded.category);
    out["what"] = recorded.what;
    out["safe"] = recorded.safe;
    out["next"] = recorded.next;
    // Advice without an id is written with an empty text, so the "diagnostic_id" key is always
    // present.
    out["diagnostic_id"] = recorded.diagnostic_id.value_or("");
    return out;
}

AdvisedError record_advised_error(Diagnostics& diagnostics, const HostFailure& failure) {
    std::vector<std::string> causes;
    // A failure without detail is recorded with an empty cause chain.
    if (failure.detail) causes.push_back(*failure.detail);
    std::string id = diagnostics.record(failure.operation, failure.item, causes, DiagnosticSource::host);
    return advised_error_reply(failure.advice, id);
}

AdvisedError record_shell_failure(Diagnostics& diagnostics, std::string_view operation, std::string_view item,
                                  const AdvisedError& advice, std::string_view cause) {
    std::vector<std::string> causes{std::string(cause)};
    std::string id = diagnostics.record(operation, item, causes, DiagnosticSource::shell);
    return advised_error_reply(advice, id);
}

}  // namespace porterly::desktop
