/*
 * Vets a worker request and sends it on to the code for its kind. check_worker_request runs four
 * checks in a fixed order. First, the edition must be one the registry lists for its program.
 * Second, each location must be a full path. Third, the output must not lie inside any project it
 * is made from. Last, for the two to-reaper kinds, select_fresh_output must pass.
 * run_worker_request runs those checks and then visits the request: inspect and convert build the
 * adapter registry, the recover kinds go to the saved-recovery code, and every other kind is
 * refused as not available.
 */
#include "desktop/worker/worker_dispatch.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/adapters/capabilities.h"
#include "core/files/fresh_output.h"
#include "desktop/records/progress_record.h"
#include "desktop/worker/project_review.h"
#include "desktop/worker/registry_conversion.h"
#include "desktop/jobs/saved_recovery.h"
#include "desktop/worker/worker_problems.h"
#include "formats/registry.h"

namespace porterly::desktop {

namespace {

namespace fs = std::filesystem;

// Builds one visitor for std::visit out of several lambdas. Each lambda's call operator is brought
// into scope, so overload resolution picks the one for the alternative held.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// The edition as a quoted string with its special characters escaped.
std::string quoted_text(std::string_view text) {
    std::string quoted = "\"";
    for (char raw : text) {
        auto c = static_cast<unsigned char>(raw);
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            case '\0': quoted += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
                    quoted += escaped;
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    return quoted + "\"";
}

// The program whose editions an edition answer must name, and that answer; none when the kind
// has no edition or the request left it out.
struct EditionClaim {
    std::string program;
    std::string edition;
};

std::optional<EditionClaim> edition_claim(const Request& request) {
    auto claim = [](std::string_view program, const std::optional<std::string>& edition) -> std::optional<EditionClaim> {
        if (!edition) return std::nullopt;
        return EditionClaim{std::string(program), *edition};
    };
    return std::visit(
        Overloaded{
            [&](const Request::ConvertComp& r) {
                // A ConvertComp claims the program its destination writes to. Kinds not listed
                // here make no claim.
                return claim(r.destination == CompDestination::logic_rendered_joins ? core::logic_format_id
                                                                                    : core::live_format_id,
                             r.edition);
            },
            [&](const Request::ToReaper& r) { return claim(core::reaper_format_id, r.edition); },
            [&](const Request::ProToolsToReaper& r) { return claim(core::reaper_format_id, r.edition); },
            [&](const Request::Convert& r) { return claim(r.to, r.edition); },
            [](const auto&) { return std::optional<EditionClaim>{}; },
        },
        request.value);
}

// The registry is built only when there is an edition to check. The edition must equal one of the
// listed names exactly, case included.
core::Status check_edition(const Request& request, const RegistryBuilder& build_registry) {
    auto claim = edition_claim(request);
    if (!claim) return {};
    core::AdapterRegistry registry = build_registry();
    auto names = core::edition_names(registry.editions, claim->program);
    if (std::ranges::find(names, claim->edition) != names.end()) return {};
    return std::unexpected(core::with_detail(
        core::refuse("check edition", "program edition", "Porterly does not know that program edition",
                     "Choose one of the editions in the list, or choose I'm not sure. Nothing was changed"),
        "edition " + quoted_text(claim->edition) + " is not listed for " + claim->program));
}

// The request's locations in the order they are checked.
std::vector<const fs::path*> request_locations(const Request& request) {
    // Sound references come before the source and output, and a media folder before the source, so
    // the first bad location is found in that order. RecoverSaved adds no locations, so it always
    // passes the path check.
    std::vector<const fs::path*> locations;
    auto add_sounds = [&](const std::vector<SoundChoice>& sounds) {
        for (const SoundChoice& sound : sounds) locations.push_back(&sound.audio);
    };
    std::visit(Overloaded{
                   [&](const Request::Inspect& r) {
                       if (r.media_folder) locations.push_back(&*r.media_folder);
                       locations.push_back(&r.source);
                   },
                   [&](const Request::ConvertComp& r) {
                       if (r.media_folder) locations.push_back(&*r.media_folder);
                       locations.insert(locations.end(), {&r.source, &r.output});
                   },
                   [&](const Request::ReturnComp& r) { locations.insert(locations.end(), {&r.handoff, &r.edited, &r.output}); },
                   [&](const Request::ToLogic& r) { locations.insert(locations.end(), {&r.handoff, &r.edited, &r.output}); },
                   [&](const Request::ToProTools& r) { locations.insert(locations.end(), {&r.handoff, &r.edited, &r.output}); },
                   [&](const Request::ToReaper& r) {
                       add_sounds(r.sound_references);
                       locations.insert(locations.end(), {&r.source, &r.output});
                   },
                   [&](const Request::ProToolsToReaper& r) {
                       add_sounds(r.sound_references);
                       locations.insert(locations.end(), {&r.source, &r.output});
                   },
                   [&](const Request::Convert& r) { locations.insert(locations.end(), {&r.source, &r.output}); },
                   [&](const Request::Recover& r) { locations.push_back(&r.job); },
                   [](const Request::RecoverSaved&) {},
               },
               request.value);
    return locations;
}

core::Status check_full_paths(const Request& request) {
    for (const fs::path* location : request_locations(request)) {
        // Only a path starting with '/' counts as full; an empty path is refused.
        if (!location->native().empty() && location->native().front() == '/') continue;
        return std::unexpected(core::refuse("check selected locations", location->native(),
                                            "This location is not a full path, so Porterly cannot tell where it is",
                                            "Choose it again from the app so its full location is sent. Nothing was "
                                            "changed"));
    }
    return {};
}

// The output and the project locations it must stay out of; none for the kinds without output.
struct OutputAndProjects {
    const fs::path* output = nullptr;
    std::vector<const fs::path*> projects;
};

// The projects are what the output must stay out of: the source for the one-way kinds, and both
// the handoff and the edited project for the return kinds.
OutputAndProjects output_and_projects(const Request& request) {
    return std::visit(Overloaded{
                          [](const Request::ConvertComp& r) { return OutputAndProjects{&r.output, {&r.source}}; },
                          [](const Request::ToReaper& r) { return OutputAndProjects{&r.output, {&r.source}}; },
                          [](const Request::ProToolsToReaper& r) { return OutputAndProjects{&r.output, {&r.source}}; },
                          [](const Request::Convert& r) { return OutputAndProjects{&r.output, {&r.source}}; },
                          [](const Request::ReturnComp& r) { return OutputAndProjects{&r.output, {&r.handoff, &r.edited}}; },
                          [](const Request::ToLogic& r) { return OutputAndProjects{&r.output, {&r.handoff, &r.edited}}; },
                          [](const Request::ToProTools& r) { return OutputAndProjects{&r.output, {&r.handoff, &r.edited}}; },
                          [](const auto&) { return OutputAndProjects{}; },
                      },
                      request.value);
}

core::Status check_output_outside_projects(const Request& request) {
    OutputAndProjects found = output_and_projects(request);
    if (!found.output) return {};
    // The projects are checked in turn, and the first refusal is returned.
    for (const fs::path* project : found.projects) TRY(core::refuse_output_inside_source(*project, *found.output));
    return {};
}

// Only the two to-reaper kinds need a fresh output; every other kind passes.
core::Status check_fresh_output(const Request& request) {
    if (const auto* r = std::get_if<Request::ToReaper>(&request.value)) return core::select_fresh_output(r->source, r->output);
    if (const auto* r = std::get_if<Request::ProToolsToReaper>(&request.value))
        return core::select_fresh_output(r->source, r->output);
    return {};
}

core::Result<Reply> run_convert(const Request::Convert& request, const fs::path& job_folder,
                                const RegistryBuilder& build_registry) {
    // The revision is taken again from the saved project and must equal the one sent with the
    // request, so a project saved again after review is refused before any output is made.
    std::string revision = TRY(review_revision(request.source));
    if (revision != request.revision)
        return std::unexpected(core::refuse("convert reviewed session", request.source.native(),
                                            "Saved project changed after review",
                                            "Review the saved project again before converting"));
    // The progress scope is created only after the revision matches and lives until run_convert
    // returns.
    ProgressRecordScope progress(job_folder);
    core::AdapterRegistry registry = build_registry();
    return run_registry_conversion(registry, request.from, request.to, request.source, request.output, request.edition,
                                   core::ReadOptions{.unstretched_flex = request.unstretched_flex,
                                                     .leave_out_muted_regions = request.leave_out_muted_regions});
}

core::Result<Reply> run_inspect(const Request::Inspect& request, const RegistryBuilder& build_registry) {
    core::AdapterRegistry registry = build_registry();
    return Reply{TRY(review_project(registry, request))};
}

}  // namespace

core::Status check_worker_request(const Request& request, const RegistryBuilder& build_registry) {
    TRY(check_edition(request, build_registry));
    TRY(check_full_paths(request));
    TRY(check_output_outside_projects(request));
    return check_fresh_output(request);
}

core::Result<Reply> run_worker_request(Request request, const fs::path& job_folder,
                                       const RegistryBuilder& build_registry) {
    // The checks run before the request is visited, so a refused request reaches none of the
    // routes.
    TRY(check_worker_request(request, build_registry));
    return std::visit(Overloaded{
                          [&](const Request::Inspect& r) { return run_inspect(r, build_registry); },
                          [&](const Request::Convert& r) { return run_convert(r, job_folder, build_registry); },
                          [&](const Request::Recover&) { return run_recovery_request(request, job_folder); },
                          [&](const Request::RecoverSaved&) { return run_recovery_request(request, job_folder); },
                          // Routes this version does not carry yet say so, rather than pretend.
                          [&](const auto&) -> core::Result<Reply> {
                              return std::unexpected(route_not_available(request_kind_name(request)));
                          },
                      },
                      request.value);
}

core::Result<Reply> run_worker_request(Request request, const fs::path& job_folder) {
    // The usual entry point: the registry comes from the formats' builder.
    return run_worker_request(std::move(request), job_folder, formats::build_adapter_registry);
}

}  // namespace porterly::desktop
