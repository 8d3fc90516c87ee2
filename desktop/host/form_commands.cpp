// The conversion form: the destinations for a chosen project, which project a choice stands for,
// and where the new copy goes by default.

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "core/adapters/capabilities.h"
#include "desktop/catalog/catalog.h"
#include "desktop/catalog/catalog_view.h"
#include "desktop/host/command_groups.h"
#include "desktop/jobs/job_start.h"
#include "desktop/jobs/output_checks.h"
#include "formats/registry.h"

namespace porterly::desktop {

namespace fs = std::filesystem;

namespace {

// Named in resolve_project's refusals for an unsupported file and for a folder that holds no
// project.
constexpr std::string_view convertible_kinds =
    "Logic Pro (.logicx), Pro Tools (.ptx), Ableton Live (.als) and REAPER (.rpp)";

// Cuts ASCII whitespace from both ends; blank or empty text gives "". Example: "  a.als\n" gives
// "a.als".
std::string trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    return std::string(text.substr(start, text.find_last_not_of(blanks) - start + 1));
}

// Takes the text after the last dot of the last path part, with either slash kind as a separator.
// Example: "dir.d/Song" gives none, because the only dot comes before the slash; "Song." gives "",
// not none.
std::optional<std::string> extension_of_name(std::string_view source) {
    std::size_t slash = source.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? source : source.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return std::string(name.substr(dot + 1));
}

// Gives the plain program name unless another match has the same source and destination programs;
// in that case the wording tells the routes apart.
std::string destination_name(const Route& route, const std::vector<const Route*>& matches) {
    bool sibling = std::ranges::any_of(matches, [&](const Route* other) {
        return other->id != route.id && other->source.id == route.source.id && other->destination.id == route.destination.id;
    });
    std::string program(route.destination.name);
    // These two route ids get fixed wording, and the keep-plugins one is labelled even when it has
    // no sibling.
    if (route.id == "logic-reaper-edit") return sibling ? program + ", for editing (edits can return)" : program;
    if (route.id == "logic-reaper-keep-plugins") return program + ", keep plugins (one-way)";
    return sibling && route.workflow == RouteWorkflow::return_edits ? program + " (return edits)" : program;
}

// Returns null when every edition name for the destination is "unknown", and also when there are
// none, so the form shows no question.
core::Json edition_question(const Route& route) {
    core::AdapterRegistry registry = formats::build_adapter_registry();
    std::vector<std::string> names = core::edition_names(registry.editions, route.destination.id);
    if (std::ranges::all_of(names, [](const std::string& name) { return name == "unknown"; })) return nullptr;
    core::Json choices = core::Json::array();
    for (const std::string& name : names) {
        std::string label = name == "unknown" ? "I'm not sure" : name;
        // Only a leading ASCII lowercase letter is capitalised, so "standard" becomes "Standard".
        if (name != "unknown" && !label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
        choices.push_back({{"value", name}, {"label", label}});
    }
    core::Json question = core::Json::object();
    question["question"] = "Which program edition will you open this in?";
    question["choices"] = std::move(choices);
    question["note"] = route.operation == RouteOperation::convert
                           ? core::Json(nullptr)
                           : core::Json("This only matters if your edition limits tracks. Porterly does not use your "
                                        "answer for this conversion yet, so check the result in the program.");
    return question;
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

// Replies with the form view for a source path: the routes whose extension matches, the chosen id,
// a placeholder, guidance, and an edition question when a route is chosen.
void form_view_command(HostContext&, const CommandCall& call) {
    CommandArgs args(call);
    auto source_arg = args.text("source");
    if (!source_arg) return call.reject(source_arg.error());
    auto preferred = args.optional_text("preferred");
    if (!preferred) return call.reject(preferred.error());

    std::vector<Route> routes = build_route_catalog();
    std::string source = trimmed(*source_arg);
    std::vector<const Route*> matches;
    if (auto extension = extension_of_name(source)) {
        std::size_t position = 0;
        while (const Route* route = find_route_for_extension(routes, position, *extension)) matches.push_back(route);
    }
    bool has_preferred = *preferred && !(*preferred)->empty();
    // When there is no source, a known preferred id becomes the only destination; an unknown id
    // adds nothing.
    if (has_preferred && source.empty()) {
        auto found = std::ranges::find(routes, **preferred, &Route::id);
        if (found != routes.end()) matches.push_back(&*found);
    }
    std::string chosen;
    // The preferred id wins only if it is among the matches. Otherwise a lone match is chosen, and
    // two or more matches without a preference leave chosen empty.
    if (has_preferred && std::ranges::any_of(matches, [&](const Route* r) { return r->id == **preferred; })) {
        chosen = **preferred;
    } else if (matches.size() == 1) {
        chosen = std::string(matches[0]->id);
    }

    core::Json view = core::Json::object();
    view["kind"] = "form";
    core::Json destinations = core::Json::array();
    for (const Route* route : matches) {
        destinations.push_back({{"id", route->id}, {"name", destination_name(*route, matches)}, {"program", route->destination.name}});
    }
    view["destinations"] = std::move(destinations);
    view["chosen"] = chosen;
    // A chosen route gives null; matches without a choice ask for one; no source asks for a
    // project; a source with no match says none is available.
    view["placeholder"] = !chosen.empty()   ? core::Json(nullptr)
                          : !matches.empty() ? core::Json("Choose a destination")
                          : source.empty()   ? core::Json("Choose a project first")
                                             : core::Json("No available destination");
    view["guidance"] = source.empty()    ? "Choose a saved project to see available destinations."
                       : matches.empty() ? "This project format has no available route. Choose a supported saved project."
                                         : "Choose a destination for this project.";
    auto chosen_route = std::ranges::find(routes, chosen, &Route::id);
    if (!chosen.empty() && chosen_route != routes.end()) {
        core::Json question = edition_question(*chosen_route);
        if (!question.is_null()) view["edition"] = std::move(question);
    }
    call.reply(std::move(view));
}

// Turns the choice into one project path. It replies with the path itself when it has a project
// extension, or with the only project in a chosen folder. Otherwise it rejects with a reason.
void resolve_project_command(HostContext&, const CommandCall& call) {
    CommandArgs args(call);
    auto chosen_arg = args.text("chosen");
    if (!chosen_arg) return call.reject(chosen_arg.error());
    auto output = args.optional_text("output");
    if (!output) return call.reject(output.error());
    fs::path chosen(*chosen_arg);
    std::error_code error;
    // It counts as existing if either the link itself or its target exists.
    if (!fs::exists(fs::symlink_status(chosen, error)) && !fs::exists(chosen, error)) {
        return call.reject("Porterly could not find that item. Nothing was changed. Choose the project again.");
    }
    // A choice that path_within places within the output path is refused before any project check.
    if (*output && !(*output)->empty() && path_within(chosen, fs::path(**output))) {
        return call.reject("That is where the new copy will be saved, not a project to convert. Nothing was changed. "
                           "Choose the project you want to convert.");
    }
    if (has_project_extension(chosen)) return call.reply(*chosen_arg);
    // Walks up through the parents so that an item inside a project is refused with that project's
    // name.
    for (fs::path above = chosen.parent_path(); !above.empty(); above = above.parent_path()) {
        if (has_project_extension(above)) {
            return call.reject("That item is inside the project " + above.filename().string() +
                               ". Nothing was changed. Choose the project itself, not something inside it.");
        }
        // The walk stops at the root, or where parent_path no longer shortens the path, so it
        // cannot loop.
        if (above == above.root_path() || above == above.parent_path()) break;
    }
    if (!is_folder(chosen)) {
        return call.reject("Porterly cannot convert that kind of file. Nothing was changed. It converts " +
                           std::string(convertible_kinds) + ".");
    }
    fs::directory_iterator listing(chosen, error);
    if (error) {
        return call.reject("Porterly could not look inside that folder. Nothing was changed. Check that you may "
                           "read it (its permissions), or choose the project itself.");
    }
    std::vector<fs::path> projects;
    while (auto project = find_project_in_folder(listing)) projects.push_back(*project);
    std::ranges::sort(projects);
    if (projects.empty()) {
        return call.reject("No project Porterly can convert is in that folder. Nothing was changed. Porterly converts " +
                           std::string(convertible_kinds) + ". Choose the project or the folder it is saved in.");
    }
    if (projects.size() == 1) return call.reply(projects[0].string());
    std::string names;
    // At most the first three sorted names are listed, while the count covers all of them.
    // Example: five projects give "holds 5 projects: A, B, C".
    for (std::size_t i = 0; i < projects.size() && i < 3; ++i) names += (i ? ", " : "") + projects[i].filename().string();
    call.reject("That folder holds " + std::to_string(projects.size()) + " projects: " + names +
                ". Nothing was changed. Choose the one you want.");
}

// Suggests where the converted copy goes: a folder named after the project and the program. It
// tries the source's own folder first, then Documents under HOME, or a relative Documents when
// HOME is unset.
void default_output_command(HostContext&, const CommandCall& call) {
    CommandArgs args(call);
    auto source_arg = args.text("source");
    if (!source_arg) return call.reject(source_arg.error());
    auto destination = args.text("destination");
    if (!destination) return call.reject(destination.error());

    const char* home = std::getenv("HOME");
    fs::path documents = home != nullptr ? fs::path(home) / "Documents" : fs::path("Documents");
    fs::path source(*source_arg);
    std::string name = source.filename().string();
    std::string project = name.empty() ? "Project" : name;
    // Drops only the last extension, and none when the dot leads the name. Example: "Song.v2.als"
    // gives "Song.v2"; ".hidden" stays; an empty name gives "Project".
    if (std::size_t dot = project.rfind('.'); !name.empty() && dot != std::string::npos && dot != 0) project.resize(dot);
    // Keeps the destination text up to the first comma or bracket. Example: "Studio (return
    // edits)" gives "Studio"; with neither, the whole trimmed text is kept.
    std::string program = trimmed(std::string_view(*destination).substr(0, destination->find_first_of(",(")));
    std::string folder_name = project + " - " + program;

    // Returns true once it has answered the call, and false to let the next folder be tried; the
    // note goes into the reply unchanged.
    auto answer = [&](const fs::path& folder, core::Json note) -> bool {
        if (!is_folder(folder) || !can_write_in_folder(folder)) return false;
        fs::path path = unique_output_name(folder, folder_name);
        std::error_code error;
        if (fs::exists(fs::symlink_status(path, error))) {
            // Every numbered name is taken: the conversion could only collide with one of them.
            call.reject("Your project is not changed. Porterly found no free name for the new copy in " +
                        folder.string() + ". Choose a place to save the new copy.");
            // Returning true after the rejection means Documents is not tried as well.
            return true;
        }
        call.reply({{"path", path.string()}, {"note", std::move(note)}});
        return true;
    };
    // A bare file name has no parent, so Documents is tried first; only that fallback carries a
    // note.
    if (source.has_parent_path() && answer(source.parent_path(), nullptr)) return;
    if (answer(documents, "Porterly cannot save next to your project, so the new copy goes in " + documents.string() +
                              " instead. Choose another place if you prefer.")) {
        return;
    }
    call.reject("Your project is not changed. Porterly cannot save next to your project or in Documents. Choose a "
                "place to save the new copy. If asked, check that you may write in that folder.");
}

}  // namespace porterly::desktop
