/*
 * Tests the form commands through HostFixture::call. form_view lists destinations for a source
 * path and an optional preferred destination. resolve_project turns a chosen file or folder into
 * one project path or a refusal text. default_output proposes a save folder beside the project, or
 * in the home Documents folder. Each test builds real files under the fixture's temporary folder,
 * and the default_output test points HOME there for its calls.
 */
#include <gtest/gtest.h>

#include "desktop/host/host_fixture.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::HostFixture;

TEST(FormCommands, DestinationsForAChosenProject) {
    HostFixture fixture;
    // The source has spaces around it and an upper-case extension and still gets destinations, so
    // form_view trims the path and matches the extension without regard to case; no destination is
    // offered in the source's own program.
    auto pro_tools = fixture.call("form_view", {{"source", "  /x/Session.PTX  "}}).value;
    ASSERT_FALSE(pro_tools["destinations"].empty()) << pro_tools.dump();
    for (const auto& destination : pro_tools["destinations"]) EXPECT_NE(destination["program"], "Pro Tools");
    EXPECT_EQ(pro_tools["guidance"], "Choose a destination for this project.");

    auto logic = fixture.call("form_view", {{"source", "/x/Song.logicx"}}).value;
    std::vector<std::string> names;
    // Only the destinations of one program are kept, in the order form_view lists them, so the
    // expected vector also checks their order.
    for (const auto& destination : logic["destinations"]) {
        if (destination["program"] == "REAPER") names.push_back(destination["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"REAPER, for editing (edits can return)", "REAPER, keep plugins (one-way)"}));
    // With no preferred destination nothing is chosen, a placeholder asks for a choice, and no
    // edition block is sent.
    EXPECT_EQ(logic["chosen"], "");
    EXPECT_EQ(logic["placeholder"], "Choose a destination");
    EXPECT_FALSE(logic.contains("edition"));

    // An empty source with a preferred id narrows the list to that one destination and marks it
    // chosen, so the placeholder becomes null and the guidance asks for a saved project instead.
    auto preferred = fixture.call("form_view", {{"source", ""}, {"preferred", "logic-reaper-edit"}}).value;
    ASSERT_EQ(preferred["destinations"].size(), 1u);
    EXPECT_EQ(preferred["chosen"], "logic-reaper-edit");
    EXPECT_EQ(preferred["placeholder"], nullptr);
    EXPECT_EQ(preferred["guidance"], "Choose a saved project to see available destinations.");
    // The edition block appears only once a destination is chosen, and its last choice is always
    // the "unknown" one.
    ASSERT_TRUE(preferred.contains("edition")) << preferred.dump();
    const auto& choices = preferred["edition"]["choices"];
    EXPECT_EQ(choices.back()["value"], "unknown");
    EXPECT_EQ(choices.back()["label"], "I'm not sure");
    std::string first_value = choices[0]["value"];
    std::string first_label = choices[0]["label"];
    // The first label is its value with a capital first letter: a value "abc" would show as "Abc".
    EXPECT_EQ(first_label.substr(1), first_value.substr(1));
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(first_label[0])));

    // A file type with no destination gives an empty list and its own placeholder, not the prompt.
    auto unknown = fixture.call("form_view", {{"source", "/x/notes.txt"}}).value;
    EXPECT_TRUE(unknown["destinations"].empty());
    EXPECT_EQ(unknown["chosen"], "");
    EXPECT_EQ(unknown["placeholder"], "No available destination");
    // Without the required source key, the answer's value is the missing-key text; call still
    // checks that exactly one answer came.
    EXPECT_EQ(fixture.call("form_view").value, "command form_view missing required key source");
}

TEST(FormCommands, ResolveProjectByItsRules) {
    HostFixture fixture;
    // The tree holds a bundle with a folder inside it, a folder with one visible project and one
    // dot-file, a folder with five projects, a non-project file and an empty folder.
    fs::path bundle = fixture.dir / "Song.logicx";
    fs::create_directories(bundle / "Alternatives" / "000");
    testing::write_file(fixture.dir / "many" / "b.rpp", "x");
    testing::write_file(fixture.dir / "one" / "only.ptx", "x");
    testing::write_file(fixture.dir / "one" / ".hidden.rpp", "x");
    for (const char* name : {"e.ptx", "a.rpp", "d.ptx", "c.rpp"}) testing::write_file(fixture.dir / "many" / name, "x");
    testing::write_file(fixture.dir / "notes.txt", "x");
    fs::create_directories(fixture.dir / "empty");

    struct Case {
        fs::path chosen;
        std::optional<std::string> output;
        bool accepted;
        std::string answer;
    };
    // The five-project folder's text names only three, a, b and c, although the files were written
    // out of order, so the names are sorted and the list is shortened. The "one" folder resolves
    // to its only project because the dot-file is not counted.
    const Case cases[] = {
        {fixture.dir / "missing.rpp", std::nullopt, false,
         "Porterly could not find that item. Nothing was changed. Choose the project again."},
        {fixture.dir / "many" / "a.rpp", (fixture.dir / "many").string(), false,
         "That is where the new copy will be saved, not a project to convert. Nothing was changed. Choose the "
         "project you want to convert."},
        {bundle, std::nullopt, true, bundle.string()},
        {bundle / "Alternatives" / "000", std::nullopt, false,
         "That item is inside the project Song.logicx. Nothing was changed. Choose the project itself, not "
         "something inside it."},
        {fixture.dir / "notes.txt", std::nullopt, false,
         "Porterly cannot convert that kind of file. Nothing was changed. It converts Logic Pro (.logicx), Pro Tools "
         "(.ptx), Ableton Live (.als) and REAPER (.rpp)."},
        {fixture.dir / "one", std::nullopt, true, (fixture.dir / "one" / "only.ptx").string()},
        {fixture.dir / "many", std::nullopt, false,
         "That folder holds 5 projects: a.rpp, b.rpp, c.rpp. Nothing was changed. Choose the one you want."},
        {fixture.dir / "empty", std::nullopt, false,
         "No project Porterly can convert is in that folder. Nothing was changed. Porterly converts Logic Pro "
         "(.logicx), Pro Tools (.ptx), Ableton Live (.als) and REAPER (.rpp). Choose the project or the folder it "
         "is saved in."},
    };
    for (const Case& c : cases) {
        core::Json args{{"chosen", c.chosen.string()}};
        // Only the case that picks a file inside its own output folder sends output; all other
        // cases call without it.
        if (c.output) args["output"] = *c.output;
        auto answer = fixture.call("resolve_project", args);
        // The chosen path is streamed so a failure names its case.
        EXPECT_EQ(answer.accepted, c.accepted) << c.chosen;
        EXPECT_EQ(answer.value, c.answer) << c.chosen;
    }
}

TEST(FormCommands, DefaultOutputNextToTheProjectOrInDocuments) {
    HostFixture fixture;
    fs::path home = fixture.dir / "home";
    fs::create_directories(home / "Documents");
    // HOME is kept and redirected so the Documents fallback lands in the temporary folder; the
    // last line of the test puts it back.
    const char* saved_home = std::getenv("HOME");
    std::string kept = saved_home != nullptr ? saved_home : "";
    setenv("HOME", home.c_str(), 1);

    fs::path project = fixture.dir / "songs" / "Song.final.rpp";
    testing::write_file(project, "x");
    // The folder name is the source stem plus the destination's first words: "Song.final.rpp"
    // loses only its last extension, and the destination text loses its bracketed part, giving
    // "Song.final - " plus the program.
    auto beside = fixture.call("default_output", {{"source", project.string()}, {"destination", "Logic Pro (return edits)"}});
    EXPECT_EQ(beside.value.dump(), core::Json({{"path", (fixture.dir / "songs" / "Song.final - Logic Pro").string()},
                                              {"note", nullptr}})
                                       .dump());
    // With the plain name and " 2" taken, the next free suffix is " 3".
    fs::create_directories(fixture.dir / "songs" / "Song.final - Logic Pro");
    fs::create_directories(fixture.dir / "songs" / "Song.final - Logic Pro 2");
    auto third = fixture.call("default_output", {{"source", project.string()}, {"destination", "Logic Pro"}});
    EXPECT_EQ(third.value["path"], (fixture.dir / "songs" / "Song.final - Logic Pro 3").string());
    // Once every suffix from 3 to 99 is also taken, default_output refuses, and the folder the
    // project is in is left in place.
    for (int n = 3; n <= 99; ++n) fs::create_directories(fixture.dir / "songs" / ("Song.final - Logic Pro " + std::to_string(n)));
    auto taken = fixture.call("default_output", {{"source", project.string()}, {"destination", "Logic Pro"}});
    EXPECT_FALSE(taken.accepted);
    EXPECT_TRUE(fs::is_directory(fixture.dir / "songs"));

    // Next to a project in a folder that is not there: Documents, with the note.
    auto documents = fixture.call("default_output", {{"source", (fixture.dir / "gone" / ".rpp").string()},
                                                     {"destination", "REAPER, for editing"}});
    // The stem of ".rpp" is ".rpp" itself, since std::filesystem gives a leading-dot name no
    // extension; the destination loses everything from its comma.
    EXPECT_EQ(documents.value["path"], (home / "Documents" / ".rpp - REAPER").string());
    EXPECT_EQ(documents.value["note"], "Porterly cannot save next to your project, so the new copy goes in " +
                                           (home / "Documents").string() + " instead. Choose another place if you prefer.");
    EXPECT_TRUE(fs::is_empty(home / "Documents"));  // the write probe leaves nothing behind

    // With Documents removed as well, there is no place left and the call is refused.
    fs::remove(home / "Documents");
    auto nowhere = fixture.call("default_output", {{"source", (fixture.dir / "gone" / "a.rpp").string()}, {"destination", "REAPER"}});
    EXPECT_FALSE(nowhere.accepted);
    setenv("HOME", kept.c_str(), 1);
}

}  // namespace
}  // namespace porterly::desktop
