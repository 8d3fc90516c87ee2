/*
 * Tests the readers of a job folder's saved records and the decisions built on them. Each test
 * builds files in a temporary folder and calls the readers directly. The readers cover the
 * request, the reply, the recovery record and the publication pointer. Other tests check what is
 * built on those readers: the job's result, the worker-lease probe, the return route of a request,
 * the job summary and whether a job may be cleared. A failure is checked member by member
 * (operation, status, item, detail, advice and cause), because those members are what the user
 * later sees.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop/jobs/job_failures.h"
#include "desktop/records/record_file.h"
#include "desktop/jobs/saved_records.h"
#include "job_fixtures.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// A missing, damaged or oversized record is refused, and the error names the file that was being
// read.
TEST(SavedRecords, ReadersRefuseMissingOversizedAndDamagedRecordsNamingTheFile) {
    TempDir dir;
    fs::path missing = dir / "request.json";
    // No file is written yet, so the request reader has to fail at open. It must not treat the
    // absence as an empty record.
    auto absent = read_saved_request(missing);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().operation, "check saved conversion");
    EXPECT_EQ(absent.error().status, "REFUSED");
    EXPECT_EQ(absent.error().item, missing.native());
    EXPECT_EQ(absent.error().detail, "A file or folder that Porterly needs could not be found");
    EXPECT_EQ(absent.error().recovery, saved_record_advice);
    // The cause keeps the system's own error text for the missing file, so the log still shows the
    // underlying reason.
    EXPECT_NE(absent.error().cause.find("os error 2"), std::string::npos);

    std::string request = write_request_json(testing::convert_request("/p/a.rpp", "/p/out")).value();
    // A valid request with " x" appended is refused as a whole. Trailing content after the JSON
    // value counts as damage, even though the value before it parses.
    write_file(missing, request + " x");
    auto trailing = read_saved_request(missing);
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().detail, "This saved record is damaged or incomplete");
    EXPECT_TRUE(trailing.error().cause.starts_with("receipt parse: ")) << trailing.error().cause;

    // A reply padded with white space to exactly the cap is read; one byte more is refused unread.
    std::string reply = write_reply_json(testing::converted_reply("/p/out/session.rpp")).value();
    fs::path reply_file = dir / "reply.json";
    // The padding is cap minus the reply's size, so the file is exactly saved_record_cap bytes.
    // Trailing white space after the value is accepted.
    write_file(reply_file, reply + std::string(saved_record_cap - reply.size(), ' '));
    EXPECT_TRUE(read_job_reply(reply_file));
    // Here the padding is one more space, giving cap + 1 bytes. The size check rejects the file
    // with its own detail rather than the damaged-record one.
    write_file(reply_file, reply + std::string(saved_record_cap + 1 - reply.size(), ' '));
    auto large = read_job_reply(reply_file);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().detail, "Saved receipt exceeds the supported size");

    fs::path pointer_file = dir / "publication.json";
    write_file(pointer_file, R"({"job":"/p/.porterly-job-abc123","output":"/p/out"})");
    // A well-formed pointer has exactly the two members "job" and "output", and it reads back as
    // that pair.
    EXPECT_EQ(read_publication_pointer(pointer_file).value(), (PublicationPointer{"/p/.porterly-job-abc123", "/p/out"}));
    // Each case breaks one rule: the output is missing, there is an extra member, "job" is
    // repeated, a second value follows the first, or a path holds an escaped NUL.
    for (std::string_view damaged : {R"({"job":"/p/j"})", R"({"job":"/p/j","output":"/p/o","extra":1})",
                                     R"({"job":"/p/j","job":"/p/k","output":"/p/o"})", R"({"job":"/p/j","output":"/p/o"} {})",
                                     R"({"job":"/p/j\u0000/../k","output":"/p/o"})"}) {
        write_file(pointer_file, damaged);
        auto read = read_publication_pointer(pointer_file);
        ASSERT_FALSE(read) << damaged;
        EXPECT_EQ(read.error().detail, "This saved record is damaged or incomplete") << damaged;
    }
}

// The result is read from reply.json when that file exists, and from recovery.json only when it
// does not.
TEST(SavedRecords, ResultComesFromTheReplyElseFromTheRecovery) {
    TempDir dir;
    Reply recovered{Reply::Recovered{"/p/out", "The finished output was checked and is complete."}};
    testing::write_reply(dir / "recovery.json", recovered);
    // Only recovery.json exists here, so the result is the recovered reply stored there.
    EXPECT_EQ(read_job_result(dir.path()).value(), recovered);

    // A damaged reply is an error, never a reason to read the recovery instead.
    write_file(dir / "reply.json", "{");
    auto damaged = read_job_result(dir.path());
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().operation, "read conversion result");
    // The failure is reported as advice for the user. The "what" text joins the reply path and the
    // damage detail with ": ", and the text ends with a period.
    EXPECT_EQ(damaged.error().advice.category, ErrorCategory::saved_job_unreadable);
    EXPECT_EQ(damaged.error().advice.what, (dir / "reply.json").native() + ": This saved record is damaged or incomplete.");
    EXPECT_EQ(damaged.error().advice.safe, "Your projects are untouched.");
    EXPECT_EQ(damaged.error().advice.next, saved_record_advice);
    // This error carries no separate detail. Everything the user needs is in the advice.
    EXPECT_FALSE(damaged.error().detail);

    fs::remove(dir / "reply.json");
    fs::remove(dir / "recovery.json");
    // With neither file present there is no result, and that is an error rather than an empty
    // success.
    EXPECT_FALSE(read_job_result(dir.path()));
}

// The probe answers false when there is no lease file or the lease is free, and true while another
// holder has it locked.
TEST(SavedRecords, LeaseProbeTellsAHeldLeaseFromAFreeOrMissingOne) {
    TempDir dir;
    EXPECT_EQ(probe_worker_lease(dir.path()).value(), false);
    {
        // The holder keeps the lease only for this block. After the block ends, the probe must see
        // the lease as free again.
        testing::LeaseHolder holder(dir / "worker.lease");
        EXPECT_EQ(probe_worker_lease(dir.path()).value(), true);
    }
    EXPECT_EQ(probe_worker_lease(dir.path()).value(), false);

    // A lease that cannot be opened is a failure, and counts as held where that matters.
    fs::remove(dir / "worker.lease");
    // Putting a folder where the lease file goes makes the lease impossible to open. The probe
    // reports that as an error naming the lease path.
    fs::create_directory(dir / "worker.lease");
    auto unopenable = probe_worker_lease(dir.path());
    ASSERT_FALSE(unopenable);
    EXPECT_EQ(unopenable.error().item, (dir / "worker.lease").native());
    // flag_or_default gives back the caller's default whenever the probe failed. A caller that
    // passes true treats an unreadable lease as held.
    EXPECT_TRUE(flag_or_default(unopenable, true));
    EXPECT_FALSE(flag_or_default(unopenable, false));
}

// Only some requests have a way back into their source. The route lists the handoff folder and the
// files that must be present there to return edits.
TEST(SavedRecords, ReturnRoutesOfSavedRequests) {
    Request to_reaper{Request::ToReaper{.source = "/p/Song.logicx", .output = "/p/Song REAPER"}};
    auto route = find_return_route(to_reaper);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->route.id, "reaper-logic-return");
    EXPECT_EQ(route->handoff, "/p/Song REAPER");
    // The required paths are relative to the handoff folder, which is the request's output.
    EXPECT_EQ(route->required, (std::vector<std::string>{"handoff.json", "source.logicx/Alternatives/000/ProjectData"}));

    Request comp_logic{Request::ConvertComp{.source = "/p/S.ptx", .output = "/p/S Logic",
                                            .destination = CompDestination::logic_rendered_joins}};
    // For ConvertComp, the destination decides the route. The Logic-rendered-joins destination has
    // a route, and the live-rendered-audio destination below has none.
    ASSERT_TRUE(find_return_route(comp_logic));
    EXPECT_EQ(find_return_route(comp_logic)->route.id, "logic-pro-tools-audio-return");
    EXPECT_EQ(find_return_route(comp_logic)->required,
              (std::vector<std::string>{"handoff.json", "source.ptx", "preserved-media.zip"}));

    Request pro_tools{Request::ProToolsToReaper{.source = "/p/S.ptx", .output = "/p/S REAPER"}};
    ASSERT_TRUE(find_return_route(pro_tools));
    EXPECT_EQ(find_return_route(pro_tools)->route.id, "reaper-pro-tools-return");

    Request comp_live{Request::ConvertComp{.source = "/p/S.ptx", .output = "/p/S Live",
                                           .destination = CompDestination::live_rendered_audio}};
    EXPECT_FALSE(find_return_route(comp_live));
    // A plain convert request has no return route at all.
    EXPECT_FALSE(find_return_route(testing::convert_request("/p/a.rpp", "/p/out")));
}

// A job summary takes its name from the folder, then reads the request and the result. It sets
// can_return only when the request has a route and the reply succeeded.
TEST(SavedRecords, SummaryCarriesRequestReplyNameAndReturnability) {
    TempDir dir;
    fs::path job = dir / "1700000000000000001";
    Request to_reaper{Request::ToReaper{.source = "/p/Song.logicx", .output = "/p/Song REAPER"}};
    testing::make_job_folder(job, to_reaper);
    testing::write_reply(job / "reply.json", testing::converted_reply("/p/Song REAPER/session.rpp"));
    // The summary reads the request and reply that make_job_folder and write_reply put in the
    // folder. The folder's last path part becomes its name.
    JobSummary summary = summarize_job_folder(job);
    EXPECT_EQ(summary.name, "1700000000000000001");
    EXPECT_EQ(summary.request, to_reaper);
    EXPECT_TRUE(summary.result);
    EXPECT_TRUE(summary.can_return);

    Failure issue{"REFUSED", "convert", "x", "No", "Retry", ""};
    // A Failed reply still counts as a result. It clears can_return, because there is no converted
    // output to return from.
    testing::write_reply(job / "reply.json", Reply{Reply::Failed{issue}});
    EXPECT_FALSE(summarize_job_folder(job).can_return);

    // Without a readable request there is neither request nor result.
    write_file(job / "request.json", "[]");
    summary = summarize_job_folder(job);
    EXPECT_FALSE(summary.request);
    EXPECT_FALSE(summary.result);
    EXPECT_FALSE(summary.can_return);
}

// A job can be cleared only if the flag passed in is true, no worker holds its lease, and no
// publication pointer leads to output that may still exist.
TEST(SavedRecords, ClearableOnlyWhenFinishedWithoutWorkerAndWithoutAnOutputStillInReach) {
    TempDir dir;
    fs::path job = dir / "jobs" / "1";
    testing::make_job_folder(job, testing::convert_request(dir / "a.rpp", dir / "out"));
    testing::write_reply(job / "reply.json", testing::converted_reply(dir / "out" / "session.rpp"));
    // This folder has a request and a successful reply, but no pointer and no lease. So the flag
    // alone decides the answer.
    EXPECT_TRUE(is_job_clearable(job, true));
    EXPECT_FALSE(is_job_clearable(job, false));

    // A pointer whose output exists (or cannot be told gone) keeps the job.
    fs::create_directory(dir / "out");
    write_file(job / "publication.json",
               R"({"job":")" + (dir / ".porterly-job-x").native() + R"(","output":")" + (dir / "out").native() + "\"}");
    EXPECT_FALSE(is_job_clearable(job, true));
    fs::remove(dir / "out");
    // After the output folder is deleted, the same pointer no longer keeps the job.
    EXPECT_TRUE(is_job_clearable(job, true));
    write_file(job / "publication.json", R"({"job":"/nowhere/.porterly-job-x","output":"/nowhere/out"})");
    EXPECT_FALSE(is_job_clearable(job, true));
    write_file(job / "publication.json", "{");
    // A damaged pointer cannot prove that the output is gone, so the job is kept.
    EXPECT_FALSE(is_job_clearable(job, true));
    fs::remove(job / "publication.json");

    // The pointer has been removed above, so only the held lease stops the clearing here.
    testing::LeaseHolder holder(job / "worker.lease");
    EXPECT_FALSE(is_job_clearable(job, true));
}

}  // namespace
}  // namespace porterly::desktop
