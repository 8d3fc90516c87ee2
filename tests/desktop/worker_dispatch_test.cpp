/*
 * Exercises the desktop worker's two entry points. check_worker_request vets a Request before any
 * work is done. run_worker_request routes a Request, given a workspace folder and a function that
 * builds the adapter registry. The check tests pin which failure is reported first, and the exact
 * operation, item, message, advice and detail texts. The dispatch tests cover refused kinds,
 * recovery of a job or a saved conversion, and Inspect, and show that refused kinds and Inspect
 * write no progress.json into the workspace.
 */
#include <gtest/gtest.h>

#include "desktop/worker/worker_dispatch.h"
#include "support/fake_adapters.h"
#include "support/temp_dir.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;
using desktop::Request;

// Neither a source nor a destination script is given, so the registry this builds offers no
// scripted reader or writer.
core::AdapterRegistry no_formats() { return testing::fake_registry(std::nullopt, std::nullopt); }

// Passes no_formats itself, not a registry built from it, so the check receives a function to
// call.
core::Status check(const Request& request) { return desktop::check_worker_request(request, no_formats); }

// Everything but the two paths and the edition is fixed: a REAPER to REAPER convert with revision
// "r", so each test varies only what it checks.
Request convert_request(const fs::path& source, const fs::path& output, std::optional<std::string> edition) {
    return Request{Request::Convert{.from = "reaper", .to = "reaper", .source = source, .output = output,
                                    .revision = "r", .edition = std::move(edition)}};
}

TEST(WorkerChecks, EditionMustBeListedForTheDestinationExactly) {
    // The edition "unknown" passes for each destination here, the unlisted "nonsense" included, so
    // the check rejects it for none of them.
    for (std::string to : {"logic", "reaper", "live", "pro_tools", "nonsense"}) {
        Request request = convert_request("/a/song.rpp", "/a/copy", "unknown");
        std::get<Request::Convert>(request.value).to = to;
        EXPECT_TRUE(check(request)) << to;
    }
    // A listed edition passes, and so does a request with no edition at all.
    EXPECT_TRUE(check(convert_request("/a/song.rpp", "/a/copy", "evaluation")));
    EXPECT_TRUE(check(convert_request("/a/song.rpp", "/a/copy", std::nullopt)));

    // The source "relative" is not a full path either, yet the reported error is about the
    // edition.
    auto wrong_case = check(convert_request("relative", "/a/copy", "Full"));
    ASSERT_FALSE(wrong_case);  // the edition is checked before the locations
    EXPECT_EQ(wrong_case.error().operation, "check edition");
    EXPECT_EQ(wrong_case.error().item, "program edition");
    EXPECT_EQ(wrong_case.error().message, "Porterly does not know that program edition");
    EXPECT_EQ(wrong_case.error().advice,
              "Choose one of the editions in the list, or choose I'm not sure. Nothing was changed");
    // The detail quotes the edition as sent and names the destination whose list it was checked
    // against.
    EXPECT_EQ(wrong_case.error().detail, "edition \"Full\" is not listed for reaper");

    // The comp destination live_rendered_audio has the edition checked against live's list, as the
    // detail below names live.
    Request comp{Request::ConvertComp{.source = "/a/s.ptx", .output = "/a/out", .revision = "r",
                                      .destination = desktop::CompDestination::live_rendered_audio,
                                      .edition = "lite\n\"x\""}};
    // The detail escapes the edition before quoting it: the newline becomes backslash-n and each
    // quote becomes backslash-quote, so the detail stays one line with balanced quotes.
    EXPECT_EQ(check(comp).error().detail, "edition \"lite\\n\\\"x\\\"\" is not listed for live");
    std::get<Request::ConvertComp>(comp.value).edition = "lite";
    // "lite" is listed for live, so the same request passes once the edition is plain.
    EXPECT_TRUE(check(comp));
    // The Pro Tools handoff names REAPER's editions.
    EXPECT_FALSE(check(Request{Request::ProToolsToReaper{.source = "/a/s.ptx", .output = "/a/o", .edition = "lite"}}));
}

TEST(WorkerChecks, EveryLocationMustBeAFullPathInOrder) {
    struct Case {
        Request request;
        std::string item;
    };
    // Each case expects the item to name the location the check refuses first. The second case
    // reports the empty media folder, not the relative source. ToReaper reports two.wav over its
    // relative source. ToLogic reports "~/e.rpp" over the relative output, because the tilde
    // counts as not full.
    const Case cases[] = {
        {Request{Request::Inspect{.source = "song.rpp"}}, "song.rpp"},
        {Request{Request::Inspect{.source = "song.rpp", .media_folder = fs::path()}}, ""},
        {Request{Request::ToReaper{.source = "rel.logicx",
                                   .output = "/a/o",
                                   .sound_references = {{"t1", "/a/one.wav"}, {"t2", "two.wav"}}}},
         "two.wav"},
        {Request{Request::ToLogic{.handoff = "/h", .edited = "~/e.rpp", .output = "o"}}, "~/e.rpp"},
        {Request{Request::ConvertComp{.source = "/s.ptx", .output = "out", .media_folder = "/m"}}, "out"},
        {Request{Request::Recover{.job = "jobs/1"}}, "jobs/1"},
    };
    // Every request kind shares one operation, message and advice; only the item differs.
    for (const Case& c : cases) {
        auto checked = check(c.request);
        ASSERT_FALSE(checked) << c.item;
        EXPECT_EQ(checked.error().operation, "check selected locations");
        EXPECT_EQ(checked.error().item, c.item);
        EXPECT_EQ(checked.error().message, "This location is not a full path, so Porterly cannot tell where it is");
        EXPECT_EQ(checked.error().advice,
                  "Choose it again from the app so its full location is sent. Nothing was changed");
    }
    // RecoverSaved carries a bare name, not a location, so "1" passes here. The dispatch test
    // below shows it resolved beside the workspace.
    EXPECT_TRUE(check(Request{Request::RecoverSaved{.saved = "1"}}));
}

TEST(WorkerChecks, OutputMustStayOutOfEveryProject) {
    testing::TempDir dir;
    fs::create_directories(dir / "handoff");
    fs::create_directories(dir / "edited");

    // An output nested under the source location is refused at check time; the copy folder does
    // not exist yet.
    auto inside_source = check(convert_request(dir / "handoff", dir / "handoff" / "copy", std::nullopt));
    ASSERT_FALSE(inside_source);
    EXPECT_EQ(inside_source.error().message, "The new copy would be saved inside the project it is made from");

    // The handoff passes, then the edited project refuses.
    auto inside_edited =
        check(Request{Request::ReturnComp{.handoff = dir / "handoff", .edited = dir / "edited", .output = dir / "edited" / "o"}});
    ASSERT_FALSE(inside_edited);
    // The item is the offending output in the platform's native path form.
    EXPECT_EQ(inside_edited.error().item, (dir / "edited" / "o").native());

    // Only the handoff kinds need a fresh output up front; an existing one refuses them.
    fs::create_directories(dir / "taken");
    testing::write_file(dir / "song.logicx", "x");
    // Only the taken output is wrong in this request, so the refusal must come from it.
    auto taken = check(Request{Request::ToReaper{.source = dir / "song.logicx", .output = dir / "taken"}});
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message, "This destination already exists");
    EXPECT_TRUE(check(convert_request(dir / "song.logicx", dir / "taken", std::nullopt)));
}

TEST(WorkerDispatch, KindsWithoutARouteYetSaySoPlainly) {
    testing::TempDir dir;
    const Request requests[] = {
        Request{Request::ConvertComp{.source = "/s.ptx", .output = dir / "o1"}},
        Request{Request::ReturnComp{.handoff = "/h", .edited = "/e", .output = dir / "o2"}},
        Request{Request::ToLogic{.handoff = "/h", .edited = "/e", .output = dir / "o3"}},
        Request{Request::ToProTools{.handoff = "/h", .edited = "/e", .output = dir / "o4"}},
    };
    // Each kind without a route is refused with code refused and its own kind name as the item, so
    // the reply tells which kind was asked.
    for (const Request& request : requests) {
        auto reply = desktop::run_worker_request(request, dir.path(), no_formats);
        ASSERT_FALSE(reply) << desktop::request_kind_name(request);
        EXPECT_EQ(reply.error().code, core::ProblemCode::refused);
        EXPECT_EQ(reply.error().item, desktop::request_kind_name(request));
        EXPECT_EQ(reply.error().message, "This conversion is not available yet in this version of Porterly");
    }
    // Refusal comes before anything is written into the workspace, so no progress file appears.
    EXPECT_FALSE(fs::exists(dir / "progress.json"));
}

TEST(WorkerDispatch, RecoverHandsTheWorkspaceToPublicationRecovery) {
    testing::TempDir dir;
    // The job folder does not exist, and the reply is still recovery_required under "recover
    // publication".
    auto reply = desktop::run_worker_request(Request{Request::Recover{.job = dir / ".porterly-job-gone"}}, dir.path(),
                                             no_formats);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().code, core::ProblemCode::recovery_required);
    EXPECT_EQ(reply.error().operation, "recover publication");
}

TEST(WorkerDispatch, RecoverSavedChecksTheSavedJobBesideThisOne) {
    testing::TempDir dir;
    fs::create_directory(dir / "2");
    // The workspace is dir/2, so the saved name "1" resolves to its sibling dir/1, which the item
    // reports as a full native path.
    auto reply = desktop::run_worker_request(Request{Request::RecoverSaved{.saved = "1"}}, dir / "2", no_formats);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().code, core::ProblemCode::recovery_required);
    EXPECT_EQ(reply.error().operation, "check saved conversion");
    EXPECT_EQ(reply.error().item, (dir / "1").native());
}

TEST(WorkerDispatch, InspectAnswersAnInventoryAndWritesNoProgress) {
    testing::TempDir dir;
    testing::write_file(dir / "song.rpp", "abc");
    // The factory scripts a source reader whose session has one track, Lead; the count of 1 comes
    // from that session, not from the three bytes in song.rpp.
    auto registry = [] {
        core::SessionModel one;
        one.tracks.push_back({"Lead", {}});
        return testing::fake_registry(testing::FakeSourceScript{.session = one}, {});
    };
    auto reply = desktop::run_worker_request(Request{Request::Inspect{.source = dir / "song.rpp", .from = "reaper"}},
                                             dir.path(), registry);
    ASSERT_TRUE(reply) << reply.error().message;
    auto* inventory = std::get_if<desktop::Reply::Inventory>(&reply->value);
    ASSERT_NE(inventory, nullptr);
    EXPECT_EQ(inventory->tracks, 1u);
    // Inspect only answers an inventory, so no progress file is written.
    EXPECT_FALSE(fs::exists(dir / "progress.json"));

    // The branches whose readers are not in this version refuse plainly.
    auto logic = desktop::run_worker_request(Request{Request::Inspect{.source = dir / "song.logicx"}}, dir.path(), registry);
    EXPECT_EQ(logic.error().message, "This conversion is not available yet in this version of Porterly");
}

}  // namespace
}  // namespace porterly
