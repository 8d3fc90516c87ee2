/*
 * Builds the list of conversion routes. hand_written_routes creates eight routes through
 * make_route, which fills every user-facing text from the source and destination names, then
 * overwrites texts and flags per route. build_route_catalog_for appends a generated one-way route
 * for each readable and writable pair of built-in formats that no hand-written forward route
 * already serves. Generated ids are interned through route_id_registry, so the string_view id each
 * Route holds stays valid after the string it was built in is gone. Each call builds a fresh
 * vector, and the interned id set is the only state kept between calls.
 */
#include "desktop/catalog/catalog.h"

#include <array>
#include <mutex>
#include <set>
#include <string>

#include "formats/registry.h"

namespace porterly::desktop {

namespace {

constexpr std::array<std::string_view, 1> logic_extensions{"logicx"};
// Upper- and lower-case spellings are separate entries, so exact-text consumers see both.
constexpr std::array<std::string_view, 2> reaper_extensions{"rpp", "RPP"};
constexpr std::array<std::string_view, 2> pro_tools_extensions{"ptx", "PTX"};
constexpr std::array<std::string_view, 1> live_extensions{"als"};

constexpr Format logic{"logic", "Logic Pro", logic_extensions};
constexpr Format reaper{"reaper", "REAPER", reaper_extensions};
constexpr Format pro_tools{"pro_tools", "Pro Tools", pro_tools_extensions};
constexpr Format live{"live", "Ableton Live", live_extensions};

// Looked up in this order.
constexpr std::array<const Format*, 4> built_in_formats{&logic, &pro_tools, &live, &reaper};

std::string text(std::string_view view) { return std::string(view); }

// Turns off the three capability flags. Every hand-written route except the first two calls it,
// and so does every generated route.
void flags_off(Route& route) {
    route.basic_note_edits = false;
    route.sound_capture = false;
    route.stale_audio_return = false;
}

constexpr std::string_view edit_processing_limits =
    "Mixer, routing, general automation, fades and Flex from Logic Pro aren't recreated in REAPER. Your plugins "
    "stay safe in your original Logic Pro project and are not in the REAPER copy, unless the project has tempo "
    "changes or you choose Convert anyway, which make a one-way copy that keeps plugins. To keep plugins on "
    "purpose, choose the keep plugins conversion. MIDI may be silent without captured audio. Unsupported edits "
    "are refused.";

// Shared by both directions of the notes routes. It replaces the generic texts make_route wrote,
// but leaves return_advice, ready_advice and the labels as make_route set them.
void apply_notes_texts(Route& route) {
    flags_off(route);
    route.intake_limits =
        "Selected native MIDI-only or stereo-audio layouts with constant whole-number tempo. Existing-note pitch "
        "edits or whole stereo-clip moves only.";
    route.processing_limits =
        "Instruments, expression, Elastic Audio, mixer settings and routing stay in your original project and are "
        "not recreated in REAPER. Sessions that mix audio and MIDI are not supported yet.";
    route.sound_instruction = "Choose MIDI only for every track. Instrument sound is not transferred by this profile.";
    route.audio_instruction = "Audio capture is not supported by this Pro Tools profile.";
    route.stale_advice =
        "Captured-audio replacement is unavailable; collected stereo source audio is preserved unchanged.";
}

// Used by the two forward comp routes, which differ only in destination kind and return_advice.
// The sound, audio and stale texts stay as make_route wrote them.
void apply_comp_texts(Route& route, CompDestination destination, std::string_view return_advice) {
    flags_off(route);
    route.comp_destination = destination;
    route.intake_limits =
        "Selected Pro Tools audio performances. Missing audio requires its exact media folder; no silent "
        "resampling.";
    route.processing_limits =
        "Fades and clip levels are rendered into audio. Plugins, mixer processing and non-audio tracks are not "
        "recreated. Review the conversion report before playback.";
    route.return_advice = text(return_advice);
}

std::vector<Route> hand_written_routes() {
    std::vector<Route> routes;
    routes.reserve(8);

    // These first two routes keep make_route's flags and texts. For the return route, make_route
    // treats the destination as home, so its texts speak of the original project.
    routes.push_back(make_route("logic-reaper-edit", logic, reaper, false, RouteOperation::to_reaper));
    routes.push_back(make_route("reaper-logic-return", reaper, logic, true, RouteOperation::to_logic));

    Route keep_plugins = make_route("logic-reaper-keep-plugins", logic, reaper, false, RouteOperation::convert);
    flags_off(keep_plugins);
    keep_plugins.action_label = "Convert to REAPER, keep plugins (one-way)";
    keep_plugins.intake_limits =
        "Supported: selected Logic Pro projects at 48 kHz. What cannot be carried is listed in the report before "
        "anything is written.";
    keep_plugins.processing_limits =
        "Plugins and their settings are written where REAPER takes them, and the review says which. Mixer "
        "settings, routing and processing stay in your original project. This copy is one-way: edits made in "
        "REAPER cannot return into your original Logic Pro project.";
    keep_plugins.return_advice =
        "One-way conversion into a new copy. To return edits into your original, convert for editing instead.";
    routes.push_back(std::move(keep_plugins));

    Route notes = make_route("pro-tools-reaper-notes", pro_tools, reaper, false, RouteOperation::pro_tools_to_reaper);
    apply_notes_texts(notes);
    routes.push_back(std::move(notes));

    Route notes_return = make_route("reaper-pro-tools-return", reaper, pro_tools, true, RouteOperation::to_pro_tools);
    apply_notes_texts(notes_return);
    routes.push_back(std::move(notes_return));

    Route to_logic = make_route("pro-tools-logic-audio", pro_tools, logic, false, RouteOperation::convert_comp);
    apply_comp_texts(to_logic, CompDestination::logic_rendered_joins,
                     "Only whole-performance moves can return. Keep all rendered join pieces together.");
    routes.push_back(std::move(to_logic));

    Route to_live = make_route("pro-tools-live-audio", pro_tools, live, false, RouteOperation::convert_comp);
    apply_comp_texts(to_live, CompDestination::live_rendered_audio,
                     "One-way audio conversion. Live edits cannot return through this route.");
    routes.push_back(std::move(to_live));

    Route comp_return = make_route("logic-pro-tools-audio-return", logic, pro_tools, true, RouteOperation::return_comp);
    flags_off(comp_return);
    comp_return.comp_return = true;
    comp_return.processing_limits =
        "Original Porterly folder required. Whole-performance moves only; trims, splits, take changes and "
        "processing edits are refused. Original automation stays at its original times.";
    comp_return.intake_limits = "Only Logic projects created by the Pro Tools audio conversion can return.";
    routes.push_back(std::move(comp_return));

    // The edit text goes on the first editing route once all eight exist.
    for (Route& route : routes) {
        // Replaces the generic processing text make_route gave the edit route. The search stops at
        // the first route with that id.
        if (route.id == "logic-reaper-edit") {
            route.processing_limits = text(edit_processing_limits);
            break;
        }
    }
    return routes;
}

// Only hand-written routes that are not return-edits count. So the reaper to logic pair, served by
// hand only through reaper-logic-return, still gets a generated one-way route.
bool covered_by_forward_route(std::span<const Route> hand_written, std::string_view source_id,
                              std::string_view destination_id) {
    for (const Route& route : hand_written) {
        if (route.source.id == source_id && route.destination.id == destination_id &&
            route.workflow != RouteWorkflow::return_edits)
            return true;
    }
    return false;
}

Route generated_route(const Format& source, const Format& destination) {
    // For source live and destination reaper the id is "registry-live-reaper". It is interned
    // before make_route stores it, because this local string ends with the function.
    std::string id = "registry-" + text(source.id) + "-" + text(destination.id);
    Route route = make_route(route_id_registry(id), source, destination, false, RouteOperation::convert);
    flags_off(route);
    route.intake_limits = "Supported: selected " + text(source.name) +
                          " projects at 48 kHz. What cannot be carried is listed in the report before anything is "
                          "written.";
    route.processing_limits = "Mixer settings, routing and processing from " + text(source.name) +
                              " stay in your original project. Plugins carry only in some cases, and the report "
                              "says which. The new " +
                              text(destination.name) + " copy holds tracks, notes and audio.";
    route.return_advice = "One-way conversion into a new copy.";
    return route;
}

}  // namespace

// Returns a copy of the built-in Format, whose extensions still refer to the static arrays above.
// Any other id gives none, which makes build_route_catalog_for skip that pair.
std::optional<Format> find_daw_descriptor(std::string_view id) {
    for (const Format* format : built_in_formats) {
        if (format->id == id) return *format;
    }
    // The registry knows names and extensions only for the built-in programs.
    return std::nullopt;
}

Route make_route(std::string_view id, const Format& source, const Format& destination, bool returns,
                 RouteOperation operation) {
    std::string source_name = text(source.name);
    std::string destination_name = text(destination.name);
    // home is the program of the user's original project: the source for a forward route, the
    // destination for a return route. For reaper-logic-return, home is logic's name and other is
    // reaper's, so texts read "Return supported edits to a new" logic copy.
    const std::string& home = returns ? destination_name : source_name;
    const std::string& other = returns ? source_name : destination_name;

    Route route;
    route.id = id;
    route.source = source;
    route.destination = destination;
    // returns alone chooses the workflow; the operation is stored as given.
    route.workflow = returns ? RouteWorkflow::return_edits : RouteWorkflow::reviewed_copy;
    route.operation = operation;
    route.source_label = (returns ? "Edited " : "") + source_name + " project";
    route.source_placeholder = "Choose a saved " + source_name + " project";
    route.action_label = (returns ? "Return edits to " : "Convert to ") + destination_name;
    route.ready_advice = returns ? "Choose the original Porterly folder to bring your changes back."
                                 : "Review the selected saved project before converting.";
    route.sound_instruction = "To keep the instrument sound, attach a full export of the track from " + home +
                              ". Use a 48 kHz WAV or a 24-bit AIFF from the start, with effects and the tail, and "
                              "normalizing off. The MIDI stays editable. Porterly cannot check that it matches";
    route.audio_instruction =
        "Use a full-track export from project start: 48 kHz, effects, volume/pan and tail; normalization off. "
        "Source clips stay muted and locked in " +
        other + " and return unchanged to " + home +
        ". Disable editable volume on captured tracks. Source match isn't verified.";
    route.processing_limits = "Mixer, routing, general automation, fades and Flex from " + home +
                              " aren't recreated in " + other +
                              ". Plugins carry only in some cases, and the report says which. MIDI may be silent "
                              "without captured audio. Unsupported edits are refused.";
    route.intake_limits = "Supported: selected " + home + " layouts at 48 kHz, fixed integer tempo, 4/4.";
    route.return_advice = "Return supported edits to a new " + home + " copy.";
    route.stale_advice = "Keep edited notes when returning to " + home +
                         ". The earlier recording stays separate and no longer matches; replace it if you need "
                         "updated audio. Leave off to block a return with mismatched notes and audio.";
    return route;
}

std::vector<Route> build_route_catalog() {
    // Only programs with a reader and a writer get generated routes; the registry goes with this call.
    core::AdapterRegistry registry = formats::build_adapter_registry();
    return build_route_catalog_for(core::source_format_ids(registry), core::destination_format_ids(registry));
}

std::vector<Route> build_route_catalog_for(std::span<const std::string> source_ids,
                                           std::span<const std::string> destination_ids) {
    // Hand-written routes always come first, so callers searching in order meet them before
    // generated ones.
    std::vector<Route> routes = hand_written_routes();
    const std::size_t hand_written_count = routes.size();
    for (const std::string& source_id : source_ids) {
        for (const std::string& destination_id : destination_ids) {
            auto source = find_daw_descriptor(source_id);
            auto destination = find_daw_descriptor(destination_id);
            // Ids unknown to find_daw_descriptor, and pairs of a program with itself, produce no
            // route.
            if (!source || !destination || source_id == destination_id) continue;
            // Only the hand-written prefix is checked, so generated routes are never compared with
            // one another.
            if (covered_by_forward_route(std::span(routes).first(hand_written_count), source_id, destination_id))
                continue;
            // Generated routes follow source order, then destination order. For example, sources
            // {live, reaper} and destinations {logic, reaper} yield live to logic, live to reaper,
            // and reaper to logic.
            routes.push_back(generated_route(*source, *destination));
        }
    }
    return routes;
}

// std::set nodes never move and nothing is erased, so a returned view stays valid for the rest of
// the process. The mutex serialises concurrent callers, and std::less<> lets find take a
// string_view without building a string.
std::string_view route_id_registry(std::string_view id) {
    static std::mutex lock;
    static std::set<std::string, std::less<>> ids;
    std::lock_guard guard(lock);
    auto found = ids.find(id);
    // A repeated id returns the existing copy, so equal ids share storage.
    if (found == ids.end()) found = ids.emplace(id).first;
    return *found;
}

}  // namespace porterly::desktop
