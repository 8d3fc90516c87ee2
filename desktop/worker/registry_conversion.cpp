/*
 * Runs a generic conversion from one adapter to another and writes its report.
 * run_registry_conversion first checks that the output name is free and that its folder can take a
 * new entry. It then reads the session, timing, automation and plug-ins through the source
 * adapter, reads the lineage and hands everything to convert_session. A failed automation or
 * plug-in read becomes a lost entry in the session's ledger rather than an error, while a cancel
 * anywhere is passed on as it is.
 */
#include "desktop/worker/registry_conversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "core/errors/cancellation.h"
#include "core/files/bounded_read.h"
#include "core/text/json.h"
#include "core/report/ledger_json.h"
#include "core/report/lineage.h"
#include "core/pipeline/route_pipeline.h"
#include "core/pipeline/route_pipeline_checks.h"
#include "desktop/catalog/catalog.h"
#include "desktop/worker/worker_problems.h"
#include "platform/files.h"

namespace porterly::desktop {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view unchanged_place_advice = "Your project is not changed. Choose another place for the copy";

// ".porterly-check-<process id>" beside the output: the output path with its last name replaced.
fs::path probe_path(const fs::path& output) {
    // Trailing separators are stripped first, so "out/" names the same place as "out". Its parent
    // is then the folder the copy goes into, and the probe sits there beside it.
    fs::path trimmed = output;
    while (!trimmed.has_filename() && trimmed.has_relative_path()) trimmed = trimmed.parent_path();
    // The process id keeps probes of two workers in the same folder apart.
    return trimmed.parent_path() / (".porterly-check-" + std::to_string(::getpid()));
}

// Any successful stat refuses, whatever the entry is. Any stat failure, not only a missing name,
// lets the name count as free.
core::Status output_is_free(const fs::path& output) {
    struct stat status {};
    // A link counts by what it leads to, so one that leads nowhere does not count.
    if (::stat(output.c_str(), &status) == 0)
        return std::unexpected(core::refuse("convert session", output.native(),
                                            "A folder or file with that name is already there",
                                            "Your project is not changed. Choose a new name for the copy"));
    return {};
}

// Shows that a new entry can be made in the output's folder by making an empty folder there and
// removing it. The errno of whichever step fails becomes the refusal's text and its cause.
core::Status probe_output_place(const fs::path& output) {
    fs::path probe = probe_path(output);
    auto refused = [&](int error) {
        auto io = core::IoError::from_errno(error);
        return std::unexpected(core::with_io_cause(
            core::refuse("convert session", output.native(), core::io_error_text(io), unchanged_place_advice), io));
    };
    if (auto made = platform::make_folder(probe, 0777); !made) return refused(made.error());
    if (::rmdir(probe.c_str()) != 0) return refused(errno);
    return {};
}

// A source read that failed; a stop stays the user's cancel.
core::Problem source_read_problem(core::Problem problem) {
    if (is_cancelled(problem)) return problem;
    return core::prefix_unchanged_advice(std::move(problem));
}

// Strips every final full stop, so "Bad file..." becomes "Bad file" before it is set into a
// sentence that adds its own.
std::string without_trailing_stops(std::string text) {
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// The same value with every object's members in ascending order of their names.
core::Json sorted_members(const core::Json& value) {
    if (value.is_object()) {
        std::map<std::string, const core::Json*> members;
        for (const auto& [name, member] : value.items()) members.emplace(name, &member);
        core::Json sorted = core::Json::object();
        for (const auto& [name, member] : members) sorted[name] = sorted_members(*member);
        return sorted;
    }
    if (value.is_array()) {
        core::Json sorted = core::Json::array();
        for (const auto& element : value) sorted.push_back(sorted_members(element));
        return sorted;
    }
    return value;
}

std::string program_name(std::string_view id) {
    auto format = find_daw_descriptor(id);
    // Falls back to the raw id when the catalog has no descriptor for it.
    return format ? std::string(format->name) : std::string(id);
}

}  // namespace

std::string_view how_to_open_text(std::string_view to) {
    if (to == "logic") return "To open it, choose File, then Open in Logic Pro, and pick the new project.";
    if (to == "reaper") return "To open it, choose File, then Open project in REAPER, and pick the new project file.";
    if (to == "live") return "To open it, choose File, then Open Live Set in Ableton Live, and pick the new Live Set.";
    if (to == "pro_tools")
        return "To open it, open the new session in Pro Tools. Its audio is in the folder named Audio to import "
               "beside it: choose File, then Import, then Audio, and pick that folder.";
    return {};
}

std::string registry_report_text(std::string_view from, std::string_view to, std::span<const core::Entry> ledger,
                                 const std::optional<std::string>& notice) {
    core::Json report = core::Json::object();
    // how_to_open is left out, not null, for an unknown destination; notice, by contrast, is
    // always present and null when there is none.
    if (auto hint = how_to_open_text(to); !hint.empty()) report["how_to_open"] = hint;
    report["loss_summary"] = core::summary_json(core::summarize_fidelity(ledger));
    report["notice"] = notice ? core::Json(*notice) : core::Json(nullptr);
    if (from == "logic" && to == "reaper")
        report["one_way"] = "This copy is one-way. Edits you make in " + program_name(to) +
                            " cannot return into your original " + program_name(from) +
                            " project. To return edits, convert for editing from your original instead.";
    return core::dump_json(sorted_members(report));
}

core::Result<Reply> run_registry_conversion(const core::AdapterRegistry& registry, std::string_view from,
                                            std::string_view to, const fs::path& source, const fs::path& output,
                                            const std::optional<std::string>& edition,
                                            const core::ReadOptions& options) {
    // The output checks come first, so a taken name or an unusable folder is refused before any
    // source is read.
    TRY(output_is_free(output));
    TRY(probe_output_place(output));
    core::report_progress("reading", 0, 0);
    // Checked twice: here with no clips, and again after the read with the session's audio clips.
    TRY(core::check_source_is_local(source, {}));
    const core::SourceAdapter* reader = core::find_source_adapter(registry, from);
    if (!reader) return std::unexpected(unreadable_source_kind(from));

    // A read failure other than a cancel gets the unchanged-project advice put in front.
    auto session = TRY_MAP(reader->read_session_with_option(source, options), source_read_problem);
    auto timing = TRY_MAP(reader->read_timing_with_option(source, options), source_read_problem);
    TRY(core::check_source_is_local(source, session.audio_clips));

    core::SourceExtras extras;
    extras.automation_left_out = reader->automation_left_out(source, options);
    // Automation and plug-ins are optional: a failure other than a cancel is recorded as lost in
    // the ledger, and the conversion goes on without them.
    if (auto lanes = reader->read_automation_with_option(source, options)) {
        extras.lanes = std::move(*lanes);
        // Sloped segments are counted only when the lanes were read.
        extras.sloped_segments = reader->sloped_segment_count(source, options);
    } else if (is_cancelled(lanes.error())) {
        return std::unexpected(std::move(lanes).error());
    } else {
        core::push_ledger_entry(session.notes, core::Element::automation, core::Fate::lost,
                                "Automation is not carried over: " + without_trailing_stops(lanes.error().message) + ".");
    }
    if (auto plugins = reader->read_plugins(source, options)) {
        extras.plugins = std::move(*plugins);
    } else if (is_cancelled(plugins.error())) {
        return std::unexpected(std::move(plugins).error());
    } else {
        core::push_ledger_entry(session.notes, core::Element::plugin_state, core::Fate::lost,
                                "Plugins are not carried over: " + without_trailing_stops(plugins.error().message) +
                                    ". Your project is not changed. Save it again in the program it came from, then "
                                    "convert again to keep them.");
    }

    std::error_code folder_error;
    // The same bundle rule as the review: a folder's main document is its ProjectData.
    fs::path main_file =
        fs::is_directory(source, folder_error) ? source / "Alternatives" / "000" / "ProjectData" : source;
    core::Lineage lineage = TRY(core::read_source_lineage(source, from, main_file));
    core::forget_last_read();

    core::ConvertedSession converted =
        TRY(core::convert_session(registry, std::move(session), std::move(timing), std::move(extras),
                                  std::move(lineage), to, edition ? std::string_view(*edition) : "unknown", output));
    return Reply{Reply::Converted{
        .result = converted.project_path,
        .report = registry_report_text(from, to, converted.ledger, converted.lineage_sentence),
    }};
}

}  // namespace porterly::desktop
