/*
 * Checks recovery of interrupted publications. A forked child publishes the fixture payload until
 * a fault plan ends it at a chosen file-system call, and then recover_publication runs on the
 * hidden workspace left in dest. Every crash point must leave the destination empty or holding the
 * whole output, with the sources unchanged. Recovery then removes an abandoned stage, verifies a
 * committed output, or refuses with recovery_required and leaves everything as found. Later tests
 * tamper with the workspace, journal, payload or output, hold the lease from another process, and
 * check the journal and pointer records and the path helpers on their own.
 */
#include "core/publication/publication_recovery.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <cerrno>

#include "core/publication/publication.h"
#include "core/publication/publication_journal.h"
#include "publication_fixtures.h"

namespace porterly::core {
namespace {

namespace fs = std::filesystem;
using platform::FaultAction;
using platform::FaultPlan;
using testing::hidden_workspaces;
using testing::read_file;
using testing::read_tree;
using testing::run_with_fault;
using testing::sample_payload;
using testing::sample_tree;
using testing::TempDir;
using testing::write_file;

// crash runs each publication in a forked child, so the planned exit never ends the test process
// itself.
class Recovery : public testing::PublicationFixture {
protected:
    // Publishes in a child that the plan crashes; answers the workspace left behind (if any).
    std::optional<fs::path> crash(const FaultPlan& plan, bool with_check = false) {
        // The child publishes with or without a review check. If publication fails instead of
        // crashing, the child prints why, since it would then exit with 0 and fail the status
        // check below.
        int status = run_with_fault(plan, [&] {
            auto published = with_check ? publish_conversion(output(), payload, [] { return Status{}; })
                                        : publish_without_check(output(), payload);
            if (!published) std::fprintf(stderr, "publication failed: %s\n", published.error().message.c_str());
        });
        // fault_exit_status shows that the plan, and not some other error, ended the child.
        EXPECT_EQ(status, platform::fault_exit_status) << "the planned crash did not happen";
        auto workspaces = hidden_workspaces(dir / "dest");
        // At most one workspace may remain in dest, and crash returns it or nothing.
        EXPECT_LE(workspaces.size(), 1u);
        if (workspaces.empty()) return std::nullopt;
        return workspaces[0];
    }
    // A workspace holding a complete payload, the commit still to come.
    fs::path complete_workspace() { return crash({"rename_exclusive", "/payload", 1, FaultAction::exit_before}).value(); }
    // The output in place and the workspace not yet removed.
    fs::path committed_workspace() { return crash({"remove_tree", "", 1, FaultAction::exit_before}).value(); }

    // The destination holds nothing or the whole copy, and the sources never change.
    void expect_nothing_or_whole() {
        // Workspaces are filtered out by their name prefix, so only the visible output is judged.
        auto tree = read_tree(output().parent_path());
        std::erase_if(tree, [](const auto& item) { return item.first.starts_with(workspace_name_prefix); });
        if (!tree.empty()) {
            // read_tree lists the output folder as "New Session/", so the whole copy is the sample
            // tree under that prefix.
            std::map<std::string, std::string> whole{{"New Session/", ""}};
            for (const auto& [path, bytes] : sample_tree()) whole["New Session/" + path] = bytes;
            EXPECT_EQ(tree, whole);
        }
        // Publication and recovery may only read the sources.
        EXPECT_EQ(read_tree(dir / "sources"), sources_before);
    }
    // Every refusal from recovery carries recovery_required and the "recover publication"
    // operation, and only part of the message is matched.
    static void expect_refusal(const Result<RecoveryOutcome>& recovered, std::string_view message_part) {
        ASSERT_FALSE(recovered);
        EXPECT_EQ(recovered.error().code, ProblemCode::recovery_required);
        EXPECT_EQ(recovered.error().operation, "recover publication");
        EXPECT_TRUE(recovered.error().message.contains(message_part)) << recovered.error().message;
    }

};

TEST_F(Recovery, EveryCrashLeavesNothingOrTheWholeCopyAndRecoverySettlesIt) {
    struct Case {
        const char* what;
        FaultPlan plan;
        bool with_check;
        std::string_view status;  // empty: recovery keeps the workspace
        bool published;
    };
    // The cases follow a publication in order: workspace and lease, journal writes stopped after
    // create or after rename, payload files, the commit rename, and the parent sync. Each crash
    // before the commit is removed as an abandoned stage, except a reviewed publication with a
    // complete payload, which recovery keeps. After the commit, the output is verified.
    const std::vector<Case> cases = {
        {"workspace made", {"create_new_file", "/lease", 1, FaultAction::exit_before}, false, abandoned_stage_removed, false},
        {"lease taken", {"create_new_file", "journal.next", 1, FaultAction::exit_before}, false, abandoned_stage_removed, false},
        {"first journal cut short", {"create_new_file", "journal.next", 1, FaultAction::exit_after}, false, abandoned_stage_removed, false},
        {"second journal cut short", {"create_new_file", "journal.next", 2, FaultAction::exit_after}, false, abandoned_stage_removed, false},
        {"first journal", {"rename_replacing", "journal.next", 1, FaultAction::exit_after}, false, abandoned_stage_removed, false},
        {"mid-payload", {"create_new_file", "payload/Media/b.bin", 1, FaultAction::exit_before}, false, abandoned_stage_removed, false},
        {"mid-file", {"write_all", "", 3, FaultAction::exit_after}, false, abandoned_stage_removed, false},
        {"second journal", {"rename_replacing", "journal.next", 2, FaultAction::exit_after}, false, abandoned_stage_removed, false},
        {"before the commit", {"rename_exclusive", "/payload", 1, FaultAction::exit_before}, false, abandoned_stage_removed, false},
        {"before the reviewed commit", {"rename_exclusive", "/payload", 1, FaultAction::exit_before}, true, "", false},
        {"after the commit", {"rename_exclusive", "/payload", 1, FaultAction::exit_after}, false, committed_output_verified, true},
        {"after the parent sync", {"sync_folder", "/dest", 1, FaultAction::exit_after}, true, committed_output_verified, true},
    };
    // All cases share one dest, so each ends by removing its workspace and output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto workspace = crash(c.plan, c.with_check);
        // Every case needs a workspace left behind to recover.
        ASSERT_TRUE(workspace);
        EXPECT_EQ(fs::exists(output()), c.published);
        expect_nothing_or_whole();

        // Recovery must not change what is visible: the output's existence and contents are
        // checked again after it.
        auto recovered = recover_publication(*workspace);
        if (c.status.empty()) {
            ASSERT_FALSE(recovered);
            EXPECT_EQ(recovered.error().code, ProblemCode::recovery_required);
            EXPECT_TRUE(fs::exists(*workspace));
        } else {
            ASSERT_TRUE(recovered) << recovered.error().message;
            EXPECT_EQ(recovered->status, c.status);
            // Before the first journal is in place, no record names the output.
            bool journaled = std::string_view(c.what) != "workspace made" && std::string_view(c.what) != "lease taken" &&
                             std::string_view(c.what) != "first journal cut short";
            // With no journal in place, the recovered outcome names an empty output path.
            EXPECT_EQ(recovered->output, journaled ? output() : fs::path());
            EXPECT_FALSE(fs::exists(*workspace));
        }
        EXPECT_EQ(fs::exists(output()), c.published);
        expect_nothing_or_whole();
        // Clears the workspace and output so the next case starts from an empty dest.
        fs::remove_all(*workspace);
        fs::remove_all(output());
    }
}

// The cleanup after a commit takes the lease before the journal; a crash between leaves a journal
// alone, which recovery still settles.
TEST_F(Recovery, AJournalLeftWithoutItsLeaseAfterTheCommitIsSettled) {
    // Both plans stop after the lease is gone but before the whole workspace is removed, so
    // recovery must still verify the output from the journal alone.
    for (FaultPlan plan : {FaultPlan{"remove_tree", "/lease", 1, FaultAction::exit_after},
                           FaultPlan{"remove_tree", "", 2, FaultAction::exit_before}}) {
        auto workspace = crash(plan).value();
        ASSERT_FALSE(fs::exists(workspace / "lease"));
        auto recovered = recover_publication(workspace);
        ASSERT_TRUE(recovered) << recovered.error().message;
        EXPECT_EQ(recovered->status, committed_output_verified);
        EXPECT_FALSE(fs::exists(workspace));
        EXPECT_EQ(read_tree(output()), sample_tree());
        fs::remove_all(output());
    }
}

// A reviewed publication stopped just before its commit is refused, and its complete payload stays
// in the workspace untouched.
TEST_F(Recovery, ReviewedCompletePayloadWaitsForAFreshReview) {
    auto workspace = crash({"rename_exclusive", "/payload", 1, FaultAction::exit_before}, true).value();
    auto recovered = recover_publication(workspace);
    ASSERT_FALSE(recovered);
    EXPECT_EQ(recovered.error().message,
              "This interrupted conversion needs a fresh review because the project, the destination or the chosen "
              "options may have changed");
    // The advice must first say that the project and the finished work are both kept.
    EXPECT_TRUE(recovered.error().advice.starts_with("Your project is not changed, and the finished work is kept."));
    EXPECT_EQ(read_tree(workspace / "payload"), sample_tree());
}

// Recovery removes the workspace after verifying it, so a second call finds no job at that path
// and refuses, naming the path.
TEST_F(Recovery, CommittedOutputIsVerifiedOnceAndTheSecondRecoveryFindsNothing) {
    auto workspace = committed_workspace();
    auto recovered = recover_publication(workspace);
    ASSERT_TRUE(recovered) << recovered.error().message;
    EXPECT_EQ(recovered->status, committed_output_verified);
    EXPECT_EQ(recovered->message, "The finished output was checked and is complete. Do not convert again or replace it");
    EXPECT_EQ(read_tree(output()), sample_tree());

    auto again = recover_publication(workspace);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, ProblemCode::recovery_required);
    EXPECT_EQ(again.error().item, workspace.native());
}

// Each case alters a finished payload or a committed output. Recovery must refuse with the
// matching reason and leave dest byte for byte as it was.
TEST_F(Recovery, ChangedOutputsAndPayloadsAreKeptForReview) {
    struct Case {
        const char* what;
        bool committed;
        std::function<void(const fs::path& payload)> change;
        std::string_view message;
    };
    const std::vector<Case> cases = {
        {"output gained a file", true, [](const fs::path& p) { write_file(p / "extra.txt", "x"); },
         "Payload inventory changed"},
        {"file lost", false, [](const fs::path& p) { fs::remove(p / "session.rpp"); }, "Payload inventory changed"},
        {"empty folder", false, [](const fs::path& p) { fs::create_directory(p / "Empty"); },
         "Unknown directory; retained for review"},
        {"symlink", false,
         [](const fs::path& p) {
             fs::remove(p / "session.rpp");
             fs::create_symlink("/etc/hostname", p / "session.rpp");
         },
         "Symlink encountered; content preserved"},
        {"bytes", true, [](const fs::path& p) { write_file(p / "Media/b.bin", "MEDIA BYTES"); }, "Payload bytes changed"},
        {"size", false, [](const fs::path& p) { write_file(p / "Media/b.bin", "more media bytes"); }, "Payload size changed"},
        {"replaced folder", true,
         [](const fs::path& p) {
             // The old folder is moved aside and a new empty folder takes its name, so the files
             // at the output path can no longer be confirmed.
             fs::rename(p, p.native() + ".old");
             fs::create_directory(p);
         },
         "Porterly cannot confirm these files are the ones it made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Committed cases change the published output, while the others change the payload still
        // in the workspace.
        fs::path workspace = c.committed ? committed_workspace() : complete_workspace();
        fs::path payload_path = c.committed ? output() : workspace / "payload";
        c.change(payload_path);
        auto before = read_tree(dir / "dest");

        expect_refusal(recover_publication(workspace), c.message);
        EXPECT_EQ(read_tree(dir / "dest"), before);
        // Each case gets a fresh dest, so the leftovers of a refusal do not reach the next one.
        fs::remove_all(dir / "dest");
        fs::create_directory(dir / "dest");
    }
}

TEST_F(Recovery, WorkspaceItselfIsCheckedBeforeAnythingIsTouched) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& workspace)> change;  // answers the path to recover
        std::string_view message;
    };
    // Rewrites the journal through parse_journal and journal_json, so only the edited field
    // differs from what publication wrote.
    auto set_journal = [](const fs::path& workspace, const std::function<void(Journal&)>& edit) {
        Journal journal = parse_journal(read_file(workspace / "journal.json")).value();
        edit(journal);
        fs::remove(workspace / "journal.json");
        write_file(workspace / "journal.json", journal_json(journal).value());
    };
    const std::vector<Case> cases = {
        {"symlink",
         [&](const fs::path& w) {
             // A link pointing at a valid workspace is still refused as the path to recover.
             fs::create_directory_symlink(w, dir / "dest" / "link");
             return dir / "dest" / "link";
         },
         "Job is a symlink"},
        {"browser file",
         [](const fs::path& w) {
             // Any file the workspace does not expect, even an empty one, makes the job unknown
             // content.
             write_file(w / ".DS_Store", "");
             return w;
         },
         "Unknown job content; retained for review"},
        {"left-over journal.next",
         [](const fs::path& w) {
             // A leftover journal.next next to a complete journal counts as unknown content too.
             write_file(w / "journal.next", "");
             return w;
         },
         "Unknown job content; retained for review"},
        {"lease is a folder",
         [](const fs::path& w) {
             fs::remove(w / "lease");
             fs::create_directory(w / "lease");
             return w;
         },
         "Invalid lease"},
        {"version 2",
         [&](const fs::path& w) {
             // A version other than 1 is refused with the same words as an output stored
             // elsewhere.
             set_journal(w, [](Journal& j) { j.version = 2; });
             return w;
         },
         "This saved conversion record does not match where it is stored, so Porterly will not touch it"},
        {"output elsewhere",
         [&](const fs::path& w) {
             // The output is moved into another folder than the one holding the workspace.
             set_journal(w, [&](Journal& j) { j.output = (dir / "sources" / "New Session").native(); });
             return w;
         },
         "This saved conversion record does not match where it is stored, so Porterly will not touch it"},
        {"output without a name",
         [&](const fs::path& w) {
             // A path ending in ".." has no final name to publish under.
             set_journal(w, [&](Journal& j) { j.output = (dir / "dest" / "..").native(); });
             return w;
         },
         "No file/directory name"},
        {"damaged journal",
         [](const fs::path& w) {
             fs::remove(w / "journal.json");
             // A repeated member is refused outright rather than letting one value win.
             write_file(w / "journal.json", "{\"version\":1,\"version\":1}");
             return w;
         },
         "duplicate member"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path workspace = complete_workspace();
        fs::path target = c.change(workspace);
        auto before = read_tree(dir / "dest");
        // Each case recovers the path returned by change, which is a link in the symlink case.
        expect_refusal(recover_publication(target), c.message);
        EXPECT_EQ(read_tree(dir / "dest"), before);
        fs::remove_all(dir / "dest");
        fs::create_directory(dir / "dest");
    }
}

// A journal padded with spaces to exactly 2,097,152 bytes is still read, and the stage is removed.
// One byte more is refused as an invalid journal.
TEST_F(Recovery, JournalIsReadUpToTwoMebibytes) {
    fs::path workspace = complete_workspace();
    std::string journal = read_file(workspace / "journal.json");
    fs::remove(workspace / "journal.json");
    write_file(workspace / "journal.json", journal + std::string(2'097'152 - journal.size(), ' '));
    auto recovered = recover_publication(workspace);
    ASSERT_TRUE(recovered) << recovered.error().message;
    EXPECT_EQ(recovered->status, abandoned_stage_removed);

    workspace = complete_workspace();
    journal = read_file(workspace / "journal.json");
    fs::remove(workspace / "journal.json");
    write_file(workspace / "journal.json", journal + std::string(2'097'153 - journal.size(), ' '));
    expect_refusal(recover_publication(workspace), "Invalid journal");
}

// With no entries, the abandoned stage is still removed, and the committed output is an empty
// folder.
TEST_F(Recovery, EmptyPayloadIsRecoveredLikeAnyOther) {
    payload.clear();
    fs::path workspace = complete_workspace();
    auto recovered = recover_publication(workspace);
    ASSERT_TRUE(recovered) << recovered.error().message;
    EXPECT_EQ(recovered->status, abandoned_stage_removed);

    workspace = committed_workspace();
    recovered = recover_publication(workspace);
    ASSERT_TRUE(recovered) << recovered.error().message;
    EXPECT_EQ(recovered->status, committed_output_verified);
    EXPECT_TRUE(fs::is_empty(output()));
}

// Another process holds an exclusive flock on the lease. While it does, recovery refuses and
// touches nothing, and after the holder exits, the same workspace recovers.
TEST_F(Recovery, LeaseHeldByARunningProcessIsNotTouched) {
    fs::path workspace = complete_workspace();
    // ready tells the parent whether the lock was taken, and finish keeps the holder alive until
    // the refusal has been checked.
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        int fd = ::open((workspace / "lease").c_str(), O_RDWR);
        // LOCK_NB makes the child report failure at once instead of waiting for the lock.
        char byte = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(finish[0], &byte, 1);
        ::_exit(0);
    }
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');
    auto before = read_tree(dir / "dest");
    expect_refusal(recover_publication(workspace), "This conversion is still running. Wait for it to finish");
    EXPECT_EQ(read_tree(dir / "dest"), before);

    (void)!::write(finish[1], "x", 1);
    ::waitpid(holder, nullptr, 0);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
    // The lock ends with the holder's exit, so recovery now succeeds.
    EXPECT_TRUE(recover_publication(workspace));
}

// journal_json writes the members in a fixed order, and parse_journal must give back an equal
// Journal.
TEST(JournalRecord, WritesTheDocumentedShapeAndReadsItBack) {
    Journal journal;
    journal.requires_review = true;
    journal.output = "/music/New";
    journal.identity = Identity{0xFFFF'FFFF'0000'0001ULL, 42};  // a device number beyond 32 bits stays whole
    journal.entries["a/b.wav"] = {3, std::string(64, 'a')};
    const std::string text = journal_json(journal).value();
    EXPECT_EQ(text, "{\"requires_review\":true,\"version\":1,\"output\":\"/music/New\",\"folder\":true,"
                    "\"identity\":{\"device\":18446744069414584321,\"inode\":42},\"entries\":{\"a/b.wav\":{\"size\":3,"
                    "\"sha256\":\"" + std::string(64, 'a') + "\"}}}");
    EXPECT_EQ(parse_journal(text).value(), journal);

    // A journal with no identity writes identity as null, and a record without an identity member
    // parses to nullopt.
    Journal building;
    building.building = true;
    building.output = "/music/New";
    EXPECT_EQ(journal_json(building).value(),
              "{\"building\":true,\"version\":1,\"output\":\"/music/New\",\"folder\":true,\"identity\":null,\"entries\":{}}");
    EXPECT_EQ(parse_journal("{\"version\":1,\"output\":\"/x\",\"folder\":true,\"entries\":{}}").value().identity, std::nullopt);

    // Each is refused in turn: an unknown member, text after the object, no version, no entries,
    // an entry without sha256, an identity without inode, and a negative device.
    for (std::string_view bad : {
             "{\"version\":1,\"output\":\"/x\",\"folder\":true,\"entries\":{},\"extra\":1}",
             "{\"version\":1,\"output\":\"/x\",\"folder\":true,\"entries\":{}} x",
             "{\"output\":\"/x\",\"folder\":true,\"entries\":{}}",
             "{\"version\":1,\"output\":\"/x\",\"folder\":true}",
             "{\"version\":1,\"output\":\"/x\",\"folder\":true,\"entries\":{\"a\":{\"size\":1}}}",
             "{\"version\":1,\"output\":\"/x\",\"folder\":true,\"identity\":{\"device\":1},\"entries\":{}}",
             "{\"version\":1,\"output\":\"/x\",\"folder\":true,\"identity\":{\"device\":-1,\"inode\":1},\"entries\":{}}",
         })
        EXPECT_FALSE(parse_journal(bad)) << bad;

    // A path that is not valid UTF-8 cannot be written into the journal.
    journal.output = "/music/\xff";
    EXPECT_FALSE(journal_json(journal));
    EXPECT_EQ(manifest_json_problem("bad").operation, "read/write provenance");
}

TEST(PublicationPointerRecord, WritesPathsAndReadsThemBackRefusingANul) {
    // Non-ASCII UTF-8 in a path is written as-is, not escaped.
    const PublicationPointer pointer{"/music/.porterly-job-a1b2c3", "/music/New \xe2\x82\xac"};
    const std::string text = write_publication_pointer(pointer).value();
    EXPECT_EQ(text, "{\"job\":\"/music/.porterly-job-a1b2c3\",\"output\":\"/music/New \xe2\x82\xac\"}");
    EXPECT_EQ(parse_publication_pointer(text).value(), pointer);

    // The system would end a path at its NUL and so name another file: refused either way.
    auto nul = parse_publication_pointer(R"({"job":"/music/.porterly-job-a1b2c3","output":"/music/New\u0000/../x"})");
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error(), "invalid path for \"output\": it contains a NUL character");
    // The explicit length of 22 keeps the embedded NUL and the byte after it in the string.
    EXPECT_EQ(write_publication_pointer({std::string("/music/.porterly-job\0x", 22), "/music/New"}).error(),
              "path contains a NUL character");
    EXPECT_EQ(write_publication_pointer({"/music/.porterly-job-a1b2c3", "/music/\xff"}).error(),
              "path contains invalid UTF-8 characters");

    // Refused: a missing output, a non-string job, an unknown member, and text after the object.
    for (std::string_view bad : {R"({"job":"/p/j"})", R"({"job":1,"output":"/p/o"})",
                                 R"({"job":"/p/j","output":"/p/o","extra":1})", R"({"job":"/p/j","output":"/p/o"} {})"})
        EXPECT_FALSE(parse_publication_pointer(bad)) << bad;
}

TEST(PathComparison, IgnoresRepeatedAndTrailingSlashesAndDots) {
    // Empty and "." components and trailing slashes are ignored, but the leading slash and ".."
    // are kept as written.
    EXPECT_TRUE(same_path("/a//b/./c/", "/a/b/c"));
    EXPECT_FALSE(same_path("/a/b", "a/b"));
    EXPECT_FALSE(same_path("/a/b/..", "/a"));
    EXPECT_EQ(parent_folder_of("/a/b/"), fs::path("/a"));
    EXPECT_EQ(parent_folder_of("/a"), fs::path("/"));
    // A relative path made of one part has no parent folder.
    EXPECT_EQ(parent_folder_of("a"), std::nullopt);
    // Two missing parents count as the same, while one missing parent does not.
    EXPECT_TRUE(same_parent(std::nullopt, std::nullopt));
    EXPECT_FALSE(same_parent(fs::path("/"), std::nullopt));
}

}  // namespace
}  // namespace porterly::core

#include "core/publication/publication_files.h"
#include "platform/fault_points.h"

namespace porterly::core {
namespace {

// A removal cut short keeps the journal, so the leftover can still be judged by recovery.
TEST(RemoveWorkspaceTree, RemovesTheJournalLast) {
    porterly::testing::TempDir dir;
    const std::filesystem::path workspace = dir / ".porterly-job-abc123";
    porterly::testing::write_file(workspace / "lease", "");
    porterly::testing::write_file(workspace / "journal.json", "{}");
    porterly::testing::write_file(workspace / "payload" / "a.txt", "a");

    // The plan fails the first matching removal with EIO. The checks below show that the lease and
    // payload were already gone at that point and the journal was not.
    platform::install_fault_plan({"remove_tree", ".porterly-job-abc123", 1, platform::FaultAction::fail, EIO});
    EXPECT_FALSE(remove_workspace_tree(workspace).has_value());
    // Cleared so the second removal below runs without faults.
    platform::clear_fault_plan();
    EXPECT_TRUE(std::filesystem::exists(workspace / "journal.json"));
    EXPECT_FALSE(std::filesystem::exists(workspace / "lease"));
    EXPECT_FALSE(std::filesystem::exists(workspace / "payload"));

    // A second call finishes the leftover, journal included.
    EXPECT_TRUE(remove_workspace_tree(workspace).has_value());
    EXPECT_FALSE(std::filesystem::exists(workspace));
}

}  // namespace
}  // namespace porterly::core
