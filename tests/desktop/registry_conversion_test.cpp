/*
 * Tests the desktop conversion that finds a reader and a writer in a registry, converts a session
 * from a temporary project folder into a new output folder, and returns either a Converted reply
 * with a JSON report or a Problem. The RegistryRun fixture sets up a one-track fake reader, a fake
 * writer with the same id and a source file on disk. Each test changes the fakes' results or the
 * filesystem, then calls run or refusal. The tests check the published copy, the progress stages,
 * the lineage file and the report text. They also check how unknown formats, damaged or cancelled
 * reads, occupied outputs and foreign lineage records become refusals, and the member order of
 * registry_report_text.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/errors/cancellation.h"
#include "core/text/json.h"
#include "desktop/worker/registry_conversion.h"
#include "support/fake_adapters.h"
#include "support/temp_dir.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;

// The fake reader returns this session, so the conversion always has one track named "Lead" to
// carry.
core::SessionModel one_track() {
    core::SessionModel session;
    session.tracks.push_back({"Lead", {{0, 960, 1, 60, 100}}});
    return session;
}

// Each test gets a fresh temp dir. The source sits in a "project" subfolder so a lineage file can
// be placed beside it. The output "copy" is not created, so it starts free.
struct RegistryRun : ::testing::Test {
    testing::TempDir dir;
    fs::path source = dir / "project" / "song.rpp";
    fs::path output = dir / "copy";
    // Reader and writer share the id "reaper", so run() with the default source id finds both. A
    // different id such as "logic" is not known to the fake registry.
    testing::FakeSourceScript reader{.id = "reaper", .session = one_track()};
    testing::FakeDestinationScript writer{.id = "reaper", .project_file = "session.fake", .project_text = "fake project"};

    RegistryRun() {
        fs::create_directories(source.parent_path());
        testing::write_file(source, "project text");
    }
    // The registry is built from the current reader and writer on every call, so a test that
    // changes a fake before calling sees that change take effect. There is no format override
    // (std::nullopt), and read options are default.
    core::Result<desktop::Reply> run(std::string_view from = "reaper") {
        return desktop::run_registry_conversion(testing::fake_registry(reader, writer), from, writer.id, source,
                                                output, std::nullopt, core::ReadOptions{});
    }
    // Expects a failure. On unexpected success it records a test failure and returns an empty
    // Problem, so the caller's field checks still run and fail visibly.
    core::Problem refusal(std::string_view from = "reaper") {
        auto reply = run(from);
        EXPECT_FALSE(reply);
        return reply ? core::Problem{} : reply.error();
    }
};

TEST_F(RegistryRun, PublishesTheCopyAndReportsWhatWasKept) {
    std::vector<std::string> stages;
    // The progress sink is process-wide and its lambda captures the local stages vector. It is
    // cleared before the ASSERT below, so an early return cannot leave it installed.
    core::install_progress_sink([&](std::string_view stage, std::uint64_t, std::uint64_t) { stages.emplace_back(stage); });
    auto reply = run();
    core::install_progress_sink({});
    ASSERT_TRUE(reply) << reply.error().message << " / " << reply.error().advice;
    auto* converted = std::get_if<desktop::Reply::Converted>(&reply->value);
    ASSERT_NE(converted, nullptr);
    // The path is compared under the canonical temp dir: the reply holds a resolved path to the
    // writer's project_file inside the output folder.
    EXPECT_EQ(converted->result, fs::canonical(dir.path()) / "copy" / "session.fake");
    EXPECT_EQ(testing::read_file(converted->result), "fake project");
    // A lineage record is written into the output folder next to the copy.
    EXPECT_TRUE(fs::exists(output / "porterly-lineage.json"));
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front(), "reading");
    EXPECT_EQ(stages.back(), "done");

    // The report must parse as JSON, start with how_to_open and then loss_summary, and contain no
    // newline. For this run notice is null and one_way is absent.
    auto report = core::parse_json(converted->report);
    ASSERT_TRUE(report) << converted->report;
    EXPECT_TRUE(converted->report.starts_with("{\"how_to_open\":\"To open it, choose File, then Open project in "
                                              "REAPER, and pick the new project file.\",\"loss_summary\":{"))
        << converted->report;
    EXPECT_EQ(converted->report.find('\n'), std::string::npos);
    EXPECT_TRUE((*report)["notice"].is_null());
    EXPECT_FALSE(report->contains("one_way"));
    EXPECT_EQ((*report)["loss_summary"]["safe"], "Your original is unchanged.");
    // Nothing is left beside the output: no probe folder, no hidden workspace.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "project" || entry.path().filename() == "copy") << entry.path();
}

// Failed automation and plugin reads do not fail the conversion. Each becomes a note in the report
// that carries the refusal message, followed by fixed wording about the unchanged project and
// saving it again.
TEST_F(RegistryRun, UnreadableAutomationAndPluginsBecomeNotesNotFailures) {
    reader.automation = std::unexpected(core::refuse("read envelopes", "song.rpp", "An envelope is damaged...", "Save"));
    reader.plugins = std::unexpected(core::refuse("read effects", "song.rpp", "An effect chain is damaged.", "Save"));
    auto reply = run();
    ASSERT_TRUE(reply) << reply.error().message;
    std::string report = std::get<desktop::Reply::Converted>(reply->value).report;
    EXPECT_NE(report.find("Automation is not carried over: An envelope is damaged."), std::string::npos) << report;
    EXPECT_NE(report.find("Plugins are not carried over: An effect chain is damaged. Your project is not changed. Save "
                          "it again in the program it came from, then convert again to keep them."),
              std::string::npos)
        << report;
}

// Three refusal cases run in sequence, and each one undoes what the previous case left on disk.
TEST_F(RegistryRun, TheOutputMustBeFreeAndItsPlaceWritable) {
    fs::create_directory(output);
    // An existing folder at the output path is refused under operation "convert session", with the
    // output path as the item.
    core::Problem taken = refusal();
    EXPECT_EQ(taken.operation, "convert session");
    EXPECT_EQ(taken.item, output.native());
    EXPECT_EQ(taken.message, "A folder or file with that name is already there");
    EXPECT_EQ(taken.advice, "Your project is not changed. Choose a new name for the copy");
    fs::remove(output);

    // A missing parent folder gives a not-found refusal whose detail keeps the operating system's
    // error text.
    output = dir / "missing" / "copy";
    core::Problem no_parent = refusal();
    EXPECT_EQ(no_parent.message, "A file or folder that Porterly needs could not be found");
    EXPECT_EQ(no_parent.advice, "Your project is not changed. Choose another place for the copy");
    EXPECT_NE(no_parent.detail.find("(os error 2)"), std::string::npos);

    // A probe left behind by this very process is in the way.
    output = dir / "copy";
    // The writability check makes a probe folder beside the output, named with this process id. If
    // one is already there, the run is refused as if the output were taken.
    fs::path probe = dir / (".porterly-check-" + std::to_string(::getpid()));
    fs::create_directory(probe);
    EXPECT_EQ(refusal().message, "A folder or file with that name is already there");
    fs::remove(probe);

    // A link that leads nowhere is no output yet.
    fs::create_symlink(dir / "nowhere", output);
    EXPECT_NE(refusal().message, "A folder or file with that name is already there");
}

// An unknown source id is refused before any read. A reader refusal keeps its operation, and its
// advice gets "Your project is not changed." in front. A cancellation from timing or plugins comes
// back unchanged rather than as a report note, and no output is left.
TEST_F(RegistryRun, ReadFailuresKeepTheProjectSafeAndACancelStaysACancel) {
    EXPECT_EQ(refusal("logic").message, "Porterly cannot read this kind of session yet");

    reader.session = std::unexpected(core::refuse("read REAPER project", "song.rpp", "Damaged", "Save it again"));
    core::Problem damaged = refusal();
    EXPECT_EQ(damaged.operation, "read REAPER project");
    EXPECT_EQ(damaged.advice, "Your project is not changed. Save it again");

    reader.session = one_track();
    reader.timing = std::unexpected(core::cancelled_problem());
    EXPECT_EQ(refusal(), core::cancelled_problem());
    reader.timing = core::TimingSet{};
    reader.plugins = std::unexpected(core::cancelled_problem());
    EXPECT_EQ(refusal(), core::cancelled_problem());
    EXPECT_FALSE(fs::exists(output));
}

// A folder at the lineage path cannot be read as a record, so the run is refused with the source
// path as the item. A record whose schema is not accepted is refused as coming from another
// version. Neither case creates the output.
TEST_F(RegistryRun, AnUnreadableOrForeignLineageRefuses) {
    fs::create_directory(source.parent_path() / "porterly-lineage.json");
    core::Problem unreadable = refusal();
    EXPECT_EQ(unreadable.item, source.native());
    EXPECT_EQ(unreadable.message, "The record of earlier conversions could not be read");
    EXPECT_EQ(unreadable.advice, "Convert again from your original session");
    fs::remove(source.parent_path() / "porterly-lineage.json");

    testing::write_file(source.parent_path() / "porterly-lineage.json",
                        R"({"schema":2,"origin_format":"reaper","porterly_version":"9","generation":1,)"
                        R"("chain":["reaper"],"losses":[]})");
    EXPECT_EQ(refusal().message, "The record of earlier conversions was made by another version of Porterly");
    EXPECT_FALSE(fs::exists(output));
}

// Calls registry_report_text directly. Keys come out in name order at both levels, and
// kept_exactly holds a details array. one_way appears for "logic" to "reaper" but not the reverse.
// A std::nullopt notice becomes null. An unknown destination gets no how_to_open.
TEST(RegistryReport, MembersInNameOrderWithTheHintsOfTheDestination) {
    std::vector<core::Entry> ledger{{core::Element::tracks, core::Fate::transferred, "All tracks."}};
    std::string logic_to_reaper = desktop::registry_report_text("logic", "reaper", ledger, "Converted 2 times.");
    auto report = core::parse_json(logic_to_reaper).value();
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"how_to_open", "loss_summary", "notice", "one_way"}));
    EXPECT_EQ(report["how_to_open"], "To open it, choose File, then Open project in REAPER, and pick the new project file.");
    EXPECT_EQ(report["notice"], "Converted 2 times.");
    EXPECT_EQ(report["one_way"],
              "This copy is one-way. Edits you make in REAPER cannot return into your original Logic Pro project. To "
              "return edits, convert for editing from your original instead.");
    std::vector<std::string> summary_keys;
    for (const auto& [key, value] : report["loss_summary"].items()) summary_keys.push_back(key);
    EXPECT_EQ(summary_keys, (std::vector<std::string>{"kept_approximately", "kept_exactly", "not_carried_over",
                                                      "not_carried_over_count", "safe"}));
    EXPECT_TRUE(logic_to_reaper.find("\"kept_exactly\":{\"details\":[") != std::string::npos) << logic_to_reaper;

    auto reaper_to_logic = core::parse_json(desktop::registry_report_text("reaper", "logic", ledger, std::nullopt)).value();
    EXPECT_FALSE(reaper_to_logic.contains("one_way"));
    EXPECT_TRUE(reaper_to_logic["notice"].is_null());
    EXPECT_FALSE(core::parse_json(desktop::registry_report_text("reaper", "fake", ledger, std::nullopt))
                     .value()
                     .contains("how_to_open"));
}

}  // namespace
}  // namespace porterly
