/*
 * Checks the route catalog. four_format_catalog lists eight hand-written routes followed by routes
 * generated for source and destination pairs. build_route_catalog puts the same eight first, and
 * build_route_catalog_for generates from given program lists. Each route carries its programs,
 * operation, workflow, option flags and user texts. Generated ids are stored once per process by
 * route_id_registry, so every catalog points at the same text, and find_daw_descriptor looks up a
 * program by its exact id.
 */
#include "desktop/catalog/catalog.h"

#include <array>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "formats/registry.h"
#include "four_formats.h"

namespace porterly::desktop {
namespace {

// Copies only the ids, so a whole catalog can be compared with an expected list in a single check.
std::vector<std::string> ids_of(const std::vector<Route>& routes) {
    std::vector<std::string> ids;
    for (const Route& route : routes) ids.emplace_back(route.id);
    return ids;
}

// Searches linearly for the first route with this id. If none matches, it records a failure and
// returns the first route so the test can go on, which needs a non-empty list.
const Route& route_named(const std::vector<Route>& routes, std::string_view id) {
    for (const Route& route : routes) {
        if (route.id == id) return route;
    }
    ADD_FAILURE() << "no route " << id;
    return routes.front();
}

// flags and no_flags each test one extreme of the three editing options, so a route with only some
// of them set fails both checks.
bool flags(const Route& route) { return route.basic_note_edits && route.sound_capture && route.stale_audio_return; }
bool no_flags(const Route& route) {
    return !route.basic_note_edits && !route.sound_capture && !route.stale_audio_return;
}

TEST(RouteCatalog, HandWrittenRoutesComeFirstThenGeneratedOnesInRegistryKeyOrder) {
    // Generated ids are "registry-" followed by source and destination, with "live" before "logic"
    // before "reaper". No route is generated from pro_tools, and none from logic to reaper.
    EXPECT_EQ(ids_of(four_format_catalog()),
              (std::vector<std::string>{
                  "logic-reaper-edit", "reaper-logic-return", "logic-reaper-keep-plugins", "pro-tools-reaper-notes",
                  "reaper-pro-tools-return", "pro-tools-logic-audio", "pro-tools-live-audio",
                  "logic-pro-tools-audio-return", "registry-live-logic", "registry-live-pro_tools",
                  "registry-live-reaper", "registry-logic-live", "registry-logic-pro_tools", "registry-reaper-live",
                  "registry-reaper-logic", "registry-reaper-pro_tools"}));
}

TEST(RouteCatalog, GeneratedRoutesAreThoseTheAdapterRegistryCanRun) {
    auto routes = build_route_catalog();
    // The first eight routes are the hand-written ones, so at least eight must exist.
    ASSERT_GE(routes.size(), 8u);
    auto hand_written = ids_of(four_format_catalog());
    // Cutting the list to eight keeps only the hand-written part, which must match the first eight
    // of the built catalog.
    hand_written.resize(8);
    auto ids = ids_of(routes);
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 8), hand_written);

    core::AdapterRegistry registry = formats::build_adapter_registry();
    // Every route after the first eight must have both a source and a destination adapter in the
    // registry.
    for (std::size_t i = 8; i < routes.size(); ++i) {
        SCOPED_TRACE(routes[i].id);
        EXPECT_NE(core::find_source_adapter(registry, routes[i].source.id), nullptr);
        EXPECT_NE(core::find_destination_adapter(registry, routes[i].destination.id), nullptr);
    }
}

TEST(RouteCatalog, HandWrittenRoutesCarryTheirProgramsOperationsAndWorkflows) {
    struct Row {
        std::string_view id, source, destination;
        RouteOperation operation;
        RouteWorkflow workflow;
    };
    // Short aliases keep each table row on one line.
    constexpr auto copy = RouteWorkflow::reviewed_copy;
    constexpr auto back = RouteWorkflow::return_edits;
    const std::array<Row, 8> rows{{
        {"logic-reaper-edit", "logic", "reaper", RouteOperation::to_reaper, copy},
        {"reaper-logic-return", "reaper", "logic", RouteOperation::to_logic, back},
        {"logic-reaper-keep-plugins", "logic", "reaper", RouteOperation::convert, copy},
        {"pro-tools-reaper-notes", "pro_tools", "reaper", RouteOperation::pro_tools_to_reaper, copy},
        {"reaper-pro-tools-return", "reaper", "pro_tools", RouteOperation::to_pro_tools, back},
        {"pro-tools-logic-audio", "pro_tools", "logic", RouteOperation::convert_comp, copy},
        {"pro-tools-live-audio", "pro_tools", "live", RouteOperation::convert_comp, copy},
        {"logic-pro-tools-audio-return", "logic", "pro_tools", RouteOperation::return_comp, back},
    }};
    auto routes = four_format_catalog();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(routes[i].id, rows[i].id);
        EXPECT_EQ(routes[i].source.id, rows[i].source);
        EXPECT_EQ(routes[i].destination.id, rows[i].destination);
        EXPECT_EQ(routes[i].operation, rows[i].operation);
        EXPECT_EQ(routes[i].workflow, rows[i].workflow);
        // comp_return is set only on the Logic to Pro Tools audio return.
        EXPECT_EQ(routes[i].comp_return, rows[i].id == "logic-pro-tools-audio-return");
        // Only the two Logic Pro and REAPER editing routes offer the note, sound and stale choices.
        EXPECT_EQ(flags(routes[i]), i < 2);
        EXPECT_EQ(no_flags(routes[i]), i >= 2);
    }
    // Only the two audio conversions out of Pro Tools have a comp destination, a different one for
    // each target program.
    EXPECT_EQ(routes[5].comp_destination, CompDestination::logic_rendered_joins);
    EXPECT_EQ(routes[6].comp_destination, CompDestination::live_rendered_audio);
    for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 7u}) EXPECT_FALSE(routes[i].comp_destination) << routes[i].id;
}

TEST(RouteCatalog, ReturnRouteTextsNameTheHomeProgram) {
    auto routes = four_format_catalog();
    // route_named records a failure if the id is absent.
    const Route& route = route_named(routes, "reaper-logic-return");
    EXPECT_EQ(route.source_label, "Edited REAPER project");
    EXPECT_EQ(route.source_placeholder, "Choose a saved REAPER project");
    EXPECT_EQ(route.action_label, "Return edits to Logic Pro");
    // The ready advice asks for the original Porterly folder, which this return route needs.
    EXPECT_EQ(route.ready_advice, "Choose the original Porterly folder to bring your changes back.");
    EXPECT_EQ(route.sound_instruction,
              "To keep the instrument sound, attach a full export of the track from Logic Pro. Use a 48 kHz WAV or a "
              "24-bit AIFF from the start, with effects and the tail, and normalizing off. The MIDI stays editable. "
              "Porterly cannot check that it matches");
    EXPECT_EQ(route.audio_instruction,
              "Use a full-track export from project start: 48 kHz, effects, volume/pan and tail; normalization off. "
              "Source clips stay muted and locked in REAPER and return unchanged to Logic Pro. Disable editable "
              "volume on captured tracks. Source match isn't verified.");
    EXPECT_EQ(route.processing_limits,
              "Mixer, routing, general automation, fades and Flex from Logic Pro aren't recreated in REAPER. Plugins "
              "carry only in some cases, and the report says which. MIDI may be silent without captured audio. "
              "Unsupported edits are refused.");
    EXPECT_EQ(route.intake_limits, "Supported: selected Logic Pro layouts at 48 kHz, fixed integer tempo, 4/4.");
    // Logic Pro, the destination of this route, is the program named in its return and stale
    // texts.
    EXPECT_EQ(route.return_advice, "Return supported edits to a new Logic Pro copy.");
    EXPECT_EQ(route.stale_advice,
              "Keep edited notes when returning to Logic Pro. The earlier recording stays separate and no longer "
              "matches; replace it if you need updated audio. Leave off to block a return with mismatched notes and "
              "audio.");
}

TEST(RouteCatalog, EditRouteKeepsItsFlagsAndCarriesTheEditText) {
    auto routes = four_format_catalog();
    const Route& edit = route_named(routes, "logic-reaper-edit");
    EXPECT_EQ(edit.source_label, "Logic Pro project");
    EXPECT_EQ(edit.action_label, "Convert to REAPER");
    EXPECT_EQ(edit.ready_advice, "Review the selected saved project before converting.");
    // The edit route's audio text ends with the same sentence about locked REAPER clips as the
    // return route's text.
    EXPECT_TRUE(edit.audio_instruction.contains("locked in REAPER and return unchanged to Logic Pro."));
    EXPECT_TRUE(edit.processing_limits.starts_with(
        "Mixer, routing, general automation, fades and Flex from Logic Pro aren't recreated in REAPER. Your plugins "
        "stay safe"));
    EXPECT_TRUE(edit.processing_limits.ends_with(
        "To keep plugins on purpose, choose the keep plugins conversion. MIDI may be silent without captured audio. "
        "Unsupported edits are refused."));

    // The keep plugins route has the same programs as the edit route but is one-way, and its
    // return advice points the user back to converting for editing.
    const Route& keep = route_named(routes, "logic-reaper-keep-plugins");
    EXPECT_EQ(keep.action_label, "Convert to REAPER, keep plugins (one-way)");
    EXPECT_EQ(keep.return_advice,
              "One-way conversion into a new copy. To return edits into your original, convert for editing instead.");
}

TEST(RouteCatalog, NotesCompAndCompReturnRoutesCarryTheirOwnTexts) {
    auto routes = four_format_catalog();
    // The Pro Tools to REAPER notes route and its return share these notes-only texts word for
    // word.
    for (std::string_view id : {"pro-tools-reaper-notes", "reaper-pro-tools-return"}) {
        const Route& notes = route_named(routes, id);
        EXPECT_EQ(notes.sound_instruction,
                  "Choose MIDI only for every track. Instrument sound is not transferred by this profile.");
        EXPECT_EQ(notes.audio_instruction, "Audio capture is not supported by this Pro Tools profile.");
        EXPECT_TRUE(notes.intake_limits.starts_with("Selected native MIDI-only or stereo-audio layouts"));
        EXPECT_TRUE(notes.processing_limits.ends_with("Sessions that mix audio and MIDI are not supported yet."));
        EXPECT_EQ(notes.stale_advice,
                  "Captured-audio replacement is unavailable; collected stereo source audio is preserved unchanged.");
    }
    // Both audio conversions out of Pro Tools are checked for their return advice: to Logic Pro
    // some moves can return, to Live none can.
    const Route& to_logic = route_named(routes, "pro-tools-logic-audio");
    EXPECT_EQ(to_logic.return_advice,
              "Only whole-performance moves can return. Keep all rendered join pieces together.");
    EXPECT_TRUE(to_logic.processing_limits.starts_with("Fades and clip levels are rendered into audio."));
    EXPECT_EQ(route_named(routes, "pro-tools-live-audio").return_advice,
              "One-way audio conversion. Live edits cannot return through this route.");
    const Route& comp_return = route_named(routes, "logic-pro-tools-audio-return");
    // The audio return accepts only Logic projects made by the Pro Tools audio conversion.
    EXPECT_EQ(comp_return.intake_limits, "Only Logic projects created by the Pro Tools audio conversion can return.");
    EXPECT_TRUE(comp_return.processing_limits.starts_with("Original Porterly folder required."));
    // The home program of a return route is its destination.
    EXPECT_EQ(comp_return.return_advice, "Return supported edits to a new Pro Tools copy.");
}

TEST(RouteCatalog, GeneratedRoutesAreOneWayConversionsBesideReturnRoutesOnly) {
    auto routes = four_format_catalog();
    for (const Route& route : routes) {
        // Hand-written routes are skipped, and only ids starting with "registry-" are checked.
        if (!route.id.starts_with("registry-")) continue;
        SCOPED_TRACE(route.id);
        // No generated route reads Pro Tools, and the Logic to REAPER pair exists only as
        // hand-written routes.
        EXPECT_NE(route.source.id, "pro_tools");
        EXPECT_FALSE(route.source.id == "logic" && route.destination.id == "reaper");
        EXPECT_EQ(route.operation, RouteOperation::convert);
        EXPECT_EQ(route.workflow, RouteWorkflow::reviewed_copy);
        EXPECT_TRUE(no_flags(route));
        EXPECT_EQ(route.return_advice, "One-way conversion into a new copy.");
    }
    const Route& reaper_logic = route_named(routes, "registry-reaper-logic");
    // Generated routes still have texts written for their own pair, here REAPER to Logic Pro.
    EXPECT_EQ(reaper_logic.intake_limits,
              "Supported: selected REAPER projects at 48 kHz. What cannot be carried is listed in the report before "
              "anything is written.");
    EXPECT_EQ(reaper_logic.processing_limits,
              "Mixer settings, routing and processing from REAPER stay in your original project. Plugins carry only "
              "in some cases, and the report says which. The new Logic Pro copy holds tracks, notes and audio.");
    // The action label names the destination program by its display name.
    EXPECT_EQ(reaper_logic.action_label, "Convert to Logic Pro");
}

TEST(RouteCatalog, GeneratedPartSkipsUnknownProgramsAndSamePairs) {
    // "midi" is not a known program, and reaper to reaper and live to live are same-program pairs.
    // So only two of the six combinations become routes, in the order of the given sources rather
    // than sorted.
    const std::array<std::string, 3> sources{"midi", "reaper", "live"};
    const std::array<std::string, 2> destinations{"reaper", "live"};
    auto routes = build_route_catalog_for(sources, destinations);
    std::vector<std::string> ids = ids_of(routes);
    // The eight hand-written routes still come first when custom lists are passed.
    ids.erase(ids.begin(), ids.begin() + 8);
    EXPECT_EQ(ids, (std::vector<std::string>{"registry-reaper-live", "registry-live-reaper"}));
}

TEST(RouteCatalog, GeneratedIdsAreAllocatedOncePerProcess) {
    auto first = four_format_catalog();
    auto second = four_format_catalog();
    ASSERT_EQ(first.size(), second.size());
    // Equal data pointers, not merely equal texts, show that both catalogs point into one stored
    // id.
    for (std::size_t i = 8; i < first.size(); ++i) EXPECT_EQ(first[i].id.data(), second[i].id.data());

    // Built from several threads at once, every catalog still shares the one stored copy.
    std::vector<const char*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] { seen[t] = route_id_registry("registry-live-logic").data(); });
    for (auto& thread : threads) thread.join();
    // Every thread got the pointer already held by the catalog's generated live to logic route, so
    // calls from several threads share that one stored copy.
    for (const char* data : seen) EXPECT_EQ(data, first[8].id.data());
}

TEST(RouteCatalog, ProgramDescriptorsAreFoundByIdOnly) {
    // Descriptors give a display name and the list of extensions for a program id.
    auto reaper = find_daw_descriptor("reaper");
    ASSERT_TRUE(reaper);
    EXPECT_EQ(reaper->name, "REAPER");
    // REAPER lists its extension in lowercase, then uppercase.
    ASSERT_EQ(reaper->extensions.size(), 2u);
    EXPECT_EQ(reaper->extensions[0], "rpp");
    EXPECT_EQ(reaper->extensions[1], "RPP");
    EXPECT_EQ(find_daw_descriptor("live")->name, "Ableton Live");
    EXPECT_EQ(find_daw_descriptor("pro_tools")->extensions[1], "PTX");
    EXPECT_EQ(find_daw_descriptor("logic")->extensions[0], "logicx");
    // Lookup matches the exact id with case, so extensions, display names, other casings and the
    // empty text all find nothing.
    for (std::string_view other : {"rpp", "Logic", "Logic Pro", "", "LIVE"}) EXPECT_FALSE(find_daw_descriptor(other)) << other;
}

}  // namespace
}  // namespace porterly::desktop
