/*
 * Turns a core Problem into a Failure, and moves Failure records to and from JSON using the member
 * list in failure_json.h, which reads a cause but never writes one. read_failure puts the name of
 * the member being read in front of any error.
 */
#include "desktop/records/failure.h"

#include "desktop/records/failure_json.h"
#include "desktop/records/record_layer.h"

namespace porterly::desktop {

// The problem's message becomes detail, its advice becomes recovery and its detail becomes cause,
// so cause holds the technical text that serialization drops.
Failure failure_from_problem(const core::Problem& problem) {
    return Failure{
        .status = std::string(core::code_text(problem.code)),
        .operation = problem.operation,
        .item = problem.item,
        .detail = problem.message,
        .recovery = problem.advice,
        .cause = problem.detail,
    };
}

core::Json failure_to_json(const Failure& failure) {
    core::Json object = core::Json::object();
    // Every member is text, so writing cannot fail.
    (void)write_record(object, failure);
    return object;
}

void write_issue_field(core::Json& object, const Failure& failure) { object["issue"] = failure_to_json(failure); }

std::string serialize_failure(const Failure& failure) { return core::dump_json(failure_to_json(failure)); }

core::JsonResult<Failure> read_failure(const core::Json& value, std::string_view what) {
    Failure failure;
    auto read = read_record(value, "Failure", failure);
    if (!read) return std::unexpected(nested_error(what, read.error()));
    return failure;
}

}  // namespace porterly::desktop
