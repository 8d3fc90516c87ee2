/*
 * Turns a worker request to and from JSON text and reads a job's request file. parse_request hands
 * the text to the record layer with read_request_value as the reader. write_request_json
 * pretty-prints the value that request_to_json builds. read_worker_request reads the capped file
 * first, then parses it, and turns each failure into a "read job" refusal.
 */
#include "desktop/records/request.h"

#include "desktop/records/record_layer.h"
#include "core/text/json.h"
#include "desktop/records/record_file.h"
#include "desktop/records/request_json.h"

namespace porterly::desktop {

std::string_view comp_destination_text(CompDestination destination) {
    // The enum value is used directly as the index, so comp_destination_names must list the names
    // in enumerator order.
    return comp_destination_names[static_cast<std::size_t>(destination)];
}

std::expected<Request, std::string> parse_request(std::string_view text) {
    return core::parse_record<Request>(text, [](const Json& value) { return read_request_value(value); });
}

std::expected<std::string, std::string> write_request_json(const Request& request) {
    return core::dump_json_pretty(TRY(request_to_json(request)));
}

core::Result<Request> read_worker_request(const std::filesystem::path& request_file) {
    auto bytes = read_record_file(request_file, worker_request_cap);
    if (!bytes) {
        // An oversized file gets its own refusal. Any other read failure keeps its I/O cause.
        if (bytes.error().too_large)
            return std::unexpected(
                core::refuse("read job", "request", "Request exceeds size limit", "Start a new job from the app"));
        return std::unexpected(core::io_problem(
            core::ReadContext{"read job", "request", "Start a new job from the app"}, bytes.error().io));
    }
    auto request = parse_request(*bytes);
    // The reader's own text is dropped: it never becomes the message of what the user sees.
    if (!request)
        return std::unexpected(core::refuse("read job", "request", "The request for this job is damaged or incomplete",
                                            "Start the conversion again from the app. Nothing was changed"));
    // The parsed request is moved out of the expected rather than copied.
    return std::move(*request);
}

}  // namespace porterly::desktop
