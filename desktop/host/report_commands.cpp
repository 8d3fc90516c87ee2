// The start-up record, the maker's pages and the problem report.

#include <sys/utsname.h>

#include <ctime>

#include "core/text/small_ops.h"
#include "desktop/catalog/catalog.h"
#include "desktop/catalog/catalog_view.h"
#include "desktop/diagnostics/advised_recording.h"
#include "desktop/host/command_groups.h"
#include "desktop/jobs/recent_jobs.h"
#include "desktop/jobs/saved_records.h"
#include "desktop/opening/results.h"
#include "desktop/opening/web_pages.h"
#include "desktop/records/record_file.h"
#include "desktop/records/request_json.h"
#include "desktop/startup/boot_record.h"
#include "desktop/views/job_views.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

// Appended to the end of every problem report, including the report with no saved jobs.
constexpr std::string_view left_out =
    "Left out on purpose: project, track and folder names, file paths, audio, and the text of the item that stopped "
    "the conversion.\n";

// Scans the text line by line for the first "KEY=value" line. The key must be followed directly by
// '='. For example, with key NAME, the line NAME_X=a is skipped and NAME="Foo OS" gives Foo OS.
// Matching quotes are stripped, mismatched quotes are kept, and no match gives an empty string.
std::string os_release_value(std::string_view text, std::string_view key) {
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string_view value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return {};
}

// This system's name and version, from os-release; the machine from uname.
std::pair<std::string, std::string> system_texts() {
    std::string system = "Linux (version unknown)";
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        auto text = read_record_file(file, 65'536);
        if (!text) continue;
        std::string name = os_release_value(*text, "PRETTY_NAME");
        if (name.empty()) name = os_release_value(*text, "NAME") + " " + os_release_value(*text, "VERSION_ID");
        if (!name.empty() && name != " ") system = name;
        break;
    }
    utsname machine{};
    // A failed uname call gives "unknown" as the machine.
    std::string processor = ::uname(&machine) == 0 ? std::string(machine.machine) : std::string("unknown");
    return {system, processor};
}

// The date is in UTC. A negative time or a failed conversion gives "1970-01-01".
std::string utc_date() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (now < 0 || gmtime_r(&now, &parts) == nullptr) return "1970-01-01";
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// Checks "source" and then "edited". The first string member decides the answer: its part after
// the last '/' must have a dot and a project extension, or the answer is "unknown" without trying
// the next member. An accepted name such as Mix.ABC gives ".abc".
std::string project_type(const core::Json& request) {
    for (const char* member : {"source", "edited"}) {
        auto found = request.find(member);
        if (found == request.end() || !found->is_string()) continue;
        std::string path = found->get<std::string>();
        std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
        std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || !has_project_extension(fs::path(name))) return "unknown";
        return "." + core::lower_ascii(std::string_view(name).substr(dot + 1));
    }
    return "unknown";
}

// Replaces every " → " with " to ". The arrow's length is taken in bytes, and the replacement
// holds no arrow, so the search cannot loop.
std::string replaced_arrows(std::string text) {
    for (std::size_t at = 0; (at = text.find(" → ", at)) != std::string::npos;) text.replace(at, std::string(" → ").size(), " to ");
    return text;
}

}  // namespace

// An unknown stage or a missing data folder replies false rather than an error. Otherwise the
// reply tells whether the "<seconds> <stage>" line was written.
void boot_stage_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto stage = args.text("stage");
    if (!stage) return call.reject(stage.error());
    if (!host.data_folder || !is_boot_stage(*stage)) return call.reply(false);
    call.reply(write_boot_record(*host.data_folder, std::to_string(now_seconds()) + " " + *stage).has_value());
}

void boot_fact_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto name = args.text("name");
    if (!name) return call.reject(name.error());
    auto value = args.text("value");
    if (!value) return call.reject(value.error());
    // Any failed check replies false. Otherwise the reply tells whether the "<seconds> fact
    // name=value" line was written.
    if (!host.data_folder || !is_boot_fact(*name) || !is_boot_fact_value(*value)) return call.reply(false);
    std::string line = std::to_string(now_seconds()) + " fact " + *name + "=" + *value;
    call.reply(write_boot_record(*host.data_folder, line).has_value());
}

void open_external_command(HostContext& host, const CommandCall& call) {
    CommandArgs args(call);
    auto destination = args.text("destination");
    if (!destination) return call.reject(destination.error());
    // Maps help, support and website to 0, 1 and 2 for open_external_page. Any other word is
    // rejected with the list of accepted words.
    int index = *destination == "help" ? 0 : *destination == "support" ? 1 : *destination == "website" ? 2 : -1;
    if (index < 0) {
        return call.reject(args.invalid("destination", "unknown variant `" + *destination +
                                                           "`, expected one of `help`, `support`, `website`"));
    }
    if (auto failure = open_external_page(host.run_program, index)) {
        return call.reject(serialize_advised_error(record_advised_error(host.diagnostics, *failure)));
    }
    call.reply(nullptr);
}

// Only the first job that list_recent_jobs returns is described. A folder resolution failure is
// serialized without recording a new diagnostic, while a listing failure is recorded first. Free
// text passes through report_safe_text, and the whole report passes through cut_report_text.
void problem_report_command(HostContext& host, const CommandCall& call) {
    auto jobs = resolve_jobs_folder(host, "build a problem report");
    if (!jobs) return call.reject(serialize_advised_error(jobs.error()));
    auto [system, processor] = system_texts();
    std::string header = "Porterly problem report\nApp: Porterly " + report_safe_text(application_version) +
                         "\nSystem: " + report_safe_text(system) + ", " + report_safe_text(processor) + "\n";
    std::string date = report_safe_text(utc_date());
    auto listed = list_recent_jobs(*jobs);
    if (!listed) return call.reject(serialize_advised_error(record_advised_error(host.diagnostics, listed.error())));
    if (listed->empty()) {
        return call.reply(cut_report_text(header + "Route: none\nProject type: none\nResult: no saved jobs yet\nDate: " +
                                          date + "\n" + std::string(left_out)));
    }
    const fs::path& newest = listed->front().path;
    JobSummary summary = summarize_job_folder(newest);
    // A lease that cannot be probed counts as not running, so such a job is reported as having no
    // result recorded.
    bool running = flag_or_default(probe_worker_lease(newest), false);
    std::string route = "unknown";
    std::string type = "unknown";
    std::string result;
    std::string counts;
    // A job without a readable request gets a placeholder error. Route and type then stay
    // "unknown".
    core::JsonResult<core::Json> request_json =
        summary.request ? request_to_json(*summary.request) : core::JsonResult<core::Json>(std::unexpected(""));
    if (request_json) {
        route = replaced_arrows(job_title(*request_json, build_route_catalog()));
        type = project_type(*request_json);
    }
    // The result is classified in this order: unreadable request, no result (running or not), then
    // the kind of reply. Only a review reply adds a counts line.
    if (!summary.request) {
        result = "unreadable";
    } else if (!summary.result) {
        result = running ? "still running" : "no result recorded (the job did not finish)";
    } else if (const auto* inventory = std::get_if<Reply::Inventory>(&summary.result->value)) {
        result = "reviewed";
        counts = "Counts: " + std::to_string(inventory->tracks) + " tracks, " + std::to_string(inventory->audio_clips) +
                 " audio clips, " + std::to_string(inventory->midi_regions) + " MIDI regions, " +
                 std::to_string(inventory->midi_notes) + " notes\n";
    } else if (std::holds_alternative<Reply::Converted>(summary.result->value)) {
        result = "converted";
    } else if (std::holds_alternative<Reply::Recovered>(summary.result->value)) {
        result = "recovered";
    } else {
        const Failure& issue = std::get<Reply::Failed>(summary.result->value).issue;
        result = "stopped during " + report_safe_text(issue.operation) + " (" + report_safe_text(issue.status) + ")";
    }
    call.reply(cut_report_text(header + "Route: " + report_safe_text(route) + "\nProject type: " + type +
                               "\nResult: " + result + "\n" + counts + "Date: " + date + "\n" + std::string(left_out)));
}

}  // namespace porterly::desktop
