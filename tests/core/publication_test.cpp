/*
 * Tests publication end to end. A payload is written into a hidden workspace under the destination
 * folder and journaled there. It then passes an optional check and is moved into the output, after
 * which the workspace is removed; recover_publication later settles any workspace that is left
 * behind. run_with_fault fails one named platform call inside a child process, so the tests can
 * show which failures leave nothing, which keep the workspace for recovery, and which leave a
 * complete output. The fixture's expect_destination ties each outcome to the exact destination
 * tree and to sources that have not changed.
 */
#include "core/publication/publication.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/errors/cancellation.h"
#include "core/text/json.h"
#include "core/publication/publication_files.h"
#include "core/publication/publication_journal.h"
#include "core/publication/publication_recovery.h"
#include "core/publication/publication_workspace.h"
#include "publication_fixtures.h"
#include "support/in_child.h"

namespace porterly::core {
namespace {

namespace fs = std::filesystem;
using platform::FaultAction;
using platform::FaultPlan;
using testing::hidden_workspaces;
using testing::in_child;
using testing::read_file;
using testing::read_tree;
using testing::run_with_fault;
using testing::sample_payload;
using testing::sample_tree;
using testing::TempDir;
using testing::write_file;

// Builds on the shared publication fixture, which supplies dir, output(), payload, sources_before
// and publish_without_check to every test here.
class Publication : public testing::PublicationFixture {
protected:
    // The destination folder holds exactly what is given, and the sources are as they were.
    void expect_destination(const std::map<std::string, std::string>& expected) {
        EXPECT_EQ(read_tree(dir / "dest"), expected);
        EXPECT_EQ(read_tree(dir / "sources"), sources_before);
    }
    // Builds the tree a successful publication should leave. read_tree lists a folder with a
    // trailing slash mapped to an empty string, so the result starts with "New Session/" and then
    // holds every sample_tree file under that folder.
    static std::map<std::string, std::string> published(const std::string& name = "New Session") {
        std::map<std::string, std::string> tree{{name + "/", ""}};
        for (const auto& [path, bytes] : sample_tree()) tree[name + "/" + path] = bytes;
        return tree;
    }

};

// After a successful publication the destination holds only the published folder, which shows the
// hidden workspace was removed.
TEST_F(Publication, PublishesEveryKindOfEntryAndLeavesNoWorkspace) {
    ASSERT_TRUE(publish_without_check(output(), payload));
    expect_destination(published());
}

// Even with no files, the output folder itself is created and committed.
TEST_F(Publication, EmptyPayloadPublishesAnEmptyFolder) {
    ASSERT_TRUE(publish_without_check(output(), {}));
    expect_destination({{"New Session/", ""}});
}

// Every case must fail at path validation, before any workspace or output exists, and
// expect_destination({}) confirms this after each case. The item names both paths with the
// byte-smaller one first, as each case shows. The last two cases show that a file-versus-folder
// clash is caught even when the two paths differ only by case.
TEST_F(Publication, RefusesCollidingPathsBeforeCreatingAnything) {
    struct Case {
        std::vector<std::string> paths;
        std::string item;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"audio/a.wav", "Audio/A.wav"}, "Audio/A.wav / audio/a.wav",
         "The app assigned two file paths that differ only by letter case; these collide on a case-insensitive drive"},
        {{"Ä.wav", "ä.wav"}, "Ä.wav / ä.wav",
         "The app assigned two file paths that differ only by letter case; these collide on a case-insensitive drive"},
        {{"a", "a/b.wav"}, "a / a/b.wav", "The app assigned the same path to a file and a folder"},
        {{"A", "a/b.wav"}, "A / a/b.wav", "The app assigned the same path to a file and a folder"},
    };
    for (const auto& c : cases) {
        Payload colliding;
        for (const auto& path : c.paths) colliding.emplace(path, PayloadBytes{"x"});
        auto published = publish_without_check(output(), colliding);
        ASSERT_FALSE(published);
        EXPECT_EQ(published.error().operation, "validate output paths");
        EXPECT_EQ(published.error().item, c.item);
        EXPECT_EQ(published.error().message, c.message);
        expect_destination({});
    }

    // A path that climbs out of the output with ".." is refused as well, and it also leaves
    // nothing behind.
    Payload invalid;
    invalid.emplace("../escape.wav", PayloadBytes{"x"});
    EXPECT_FALSE(publish_without_check(output(), invalid));
    expect_destination({});
}

TEST_F(Publication, NeverReplacesWhatIsAtTheOutput) {
    // An existing output is refused rather than merged into. The file already there stays, and the
    // expected tree holds only that folder, so no workspace is left behind either.
    write_file(output() / "mine.txt", "keep me");
    auto published = publish_without_check(output(), payload);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().operation, "publish conversion");
    EXPECT_EQ(published.error().message, "Something is already saved as \"New Session\" in that place");
    expect_destination({{"New Session/", ""}, {"New Session/mine.txt", "keep me"}});

    // For a dangling symbolic link, read_tree reports the link itself as "->", and the expected
    // tree shows the link left exactly as it was.
    fs::remove_all(output());
    fs::create_symlink(dir / "nowhere", output());  // a broken link counts as something
    ASSERT_FALSE(publish_without_check(output(), payload));
    expect_destination({{"New Session", "->"}});
}

// The check callback runs while the workspace exists, so it can read the journal written so far.
// That journal is marked for review, carries an identity, and lists all three payload entries with
// their size and SHA-256. The problem the check returns must come back unchanged, and the
// workspace must be gone afterwards.
TEST_F(Publication, FailedPreCommitCheckRemovesTheWorkspaceAfterAReviewJournal) {
    Problem refused = refuse("review", "session", "Changed", "Review again");
    std::optional<Journal> seen;
    auto published = publish_conversion(output(), payload, [&]() -> Status {
        auto workspaces = hidden_workspaces(dir / "dest");
        // If there is not exactly one workspace, seen stays empty and ASSERT_TRUE(seen) fails. An
        // unparsable journal becomes a default Journal, which then fails the requires_review
        // expectation.
        if (workspaces.size() == 1) seen = parse_journal(read_file(workspaces[0] / "journal.json")).value_or(Journal{});
        return std::unexpected(refused);
    });
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error(), refused);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->requires_review);
    EXPECT_TRUE(seen->identity.has_value());
    EXPECT_EQ(seen->entries.size(), 3u);
    EXPECT_EQ(seen->entries.at("Media/b.bin").sha256, sha256_hex("media bytes"));
    expect_destination({});
}

// Rewriting a source file after the payload was built makes the copy step refuse. sources_before
// is read again so that expect_destination compares against the rewritten sources rather than the
// fixture's.
TEST_F(Publication, ChangedSourceIsRefusedAndNothingIsLeft) {
    write_file(dir / "sources" / "take.wav", "short");
    sources_before = read_tree(dir / "sources");
    auto published = publish_without_check(output(), payload);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().operation, "inspect/copy source audio");
    EXPECT_EQ(published.error().message, "The project changed after it was reviewed. Review it again");
    expect_destination({});
}

// Writing into the output from inside the check makes the final move fail with "File exists". The
// copy is already finished, so the workspace is kept and the problem becomes recovery_required,
// naming the workspace path in both item and advice.
TEST_F(Publication, SomethingSavedAtTheOutputBeforeTheCommitKeepsTheCopySafe) {
    fs::path workspace;
    auto published = publish_conversion(output(), payload, [&]() -> Status {
        workspace = hidden_workspaces(dir / "dest").at(0);
        write_file(output() / "theirs.txt", "saved meanwhile");
        return {};
    });
    ASSERT_FALSE(published);
    const Problem& problem = published.error();
    EXPECT_EQ(problem.code, ProblemCode::recovery_required);
    EXPECT_EQ(problem.operation, "commit conversion");
    // item holds the native workspace path, the same hidden folder the callback saw as the only
    // workspace.
    EXPECT_EQ(problem.item, workspace.native());
    EXPECT_EQ(problem.message, "The new copy could not be moved into " + output().native() +
                                   " (a folder or file with that name is already there). The finished copy is kept safe");
    EXPECT_TRUE(problem.advice.starts_with("Your finished copy is kept in the hidden folder " + workspace.native() + "."));
    EXPECT_TRUE(problem.detail.starts_with("final move failed: File exists"));
    EXPECT_EQ(read_file(output() / "theirs.txt"), "saved meanwhile");
    EXPECT_EQ(read_tree(workspace / "payload"), sample_tree());

    // The copy waited for a review, so recovery keeps it and asks for a fresh one.
    auto recovered = recover_publication(workspace);
    ASSERT_FALSE(recovered);
    EXPECT_TRUE(recovered.error().message.starts_with("This interrupted conversion needs a fresh review"));
    // The refused recovery leaves the payload in place.
    EXPECT_TRUE(fs::exists(workspace / "payload"));
}

TEST_F(Publication, DriveGoneAtTheCommitKeepsTheWorkspace) {
    // The child hits ENOENT on the first exclusive rename whose path ends in "/payload". _exit
    // hands the verdict to the parent, which then inspects the destination itself.
    int status = run_with_fault({"rename_exclusive", "/payload", 1, FaultAction::fail, ENOENT}, [&] {
        auto published = publish_without_check(output(), payload);
        bool expected = !published && published.error().operation == "commit conversion" &&
                        published.error().message.starts_with("The drive or folder the new project was being saved to went away") &&
                        published.error().advice.ends_with("Nothing was lost");
        ::_exit(expected ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    // Exactly one workspace survives, and the output was never created.
    ASSERT_EQ(hidden_workspaces(dir / "dest").size(), 1u);
    EXPECT_FALSE(fs::exists(output()));
}

// The commit succeeds but removing the workspace fails with EBUSY. The output is already complete,
// so the problem is recovery_required rather than refused. recover_publication then reports
// committed_output_verified and removes the workspace, so the destination ends up holding only the
// published folder.
TEST_F(Publication, FailedRemovalAfterTheCommitLeavesACompleteOutput) {
    int status = run_with_fault({"remove_tree", "", 1, FaultAction::fail, EBUSY}, [&] {
        auto published = publish_without_check(output(), payload);
        bool expected = !published && published.error().code == ProblemCode::recovery_required &&
                        published.error().message.starts_with("The output was saved and is complete, but the leftover "
                                                              "working folder could not be removed (") &&
                        published.error().detail.starts_with("job cleanup failed: Device or resource busy");
        ::_exit(expected ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    auto workspaces = hidden_workspaces(dir / "dest");
    ASSERT_EQ(workspaces.size(), 1u);
    EXPECT_EQ(read_tree(output()), sample_tree());

    auto recovered = recover_publication(workspaces[0]);
    ASSERT_TRUE(recovered) << recovered.error().message;
    EXPECT_EQ(recovered->status, committed_output_verified);
    expect_destination(published());
}

// Syncing the destination folder fails with EIO after the output is already in place, so the
// commit is unconfirmed and the message says the output may already be there. A later recovery
// succeeds and clears the workspace.
TEST_F(Publication, UnconfirmedParentSyncAsksToCheckTheOutput) {
    int status = run_with_fault({"sync_folder", "/dest", 1, FaultAction::fail, EIO}, [&] {
        auto published = publish_without_check(output(), payload);
        bool expected = !published && published.error().code == ProblemCode::recovery_required &&
                        published.error().message.starts_with("The finished output may already be in place") &&
                        published.error().detail.starts_with("commit confirmation failed: ");
        ::_exit(expected ? 0 : 1);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_tree(output()), sample_tree());
    auto workspaces = hidden_workspaces(dir / "dest");
    ASSERT_EQ(workspaces.size(), 1u);
    ASSERT_TRUE(recover_publication(workspaces[0]));
    expect_destination(published());
}

// Each plan fails one step taken before the commit: the lease file, its lock, the journal's
// temporary file and its rename, a payload file, a write, a full sync, and a payload folder sync.
// In every case the workspace must be removed, the destination must end empty, and the problem
// must be a plain refusal whose message does not mention anything preserved.
TEST_F(Publication, FailuresBeforeTheCommitRemoveTheWorkspace) {
    const std::vector<FaultPlan> plans = {
        {"create_new_file", "/lease", 1, FaultAction::fail, EIO},
        {"lock_exclusive", "", 1, FaultAction::fail, ENOLCK},
        {"create_new_file", "journal.next", 1, FaultAction::fail, ENOSPC},
        {"rename_replacing", "journal.next", 2, FaultAction::fail, EIO},
        {"create_new_file", "payload/Media/b.bin", 1, FaultAction::fail, ENOSPC},
        {"write_all", "", 2, FaultAction::fail, ENOSPC},
        {"full_sync", "", 3, FaultAction::fail, EIO},
        {"sync_folder", "payload/Audio", 1, FaultAction::fail, EIO},
    };
    for (const auto& plan : plans) {
        // All plans share one loop, so SCOPED_TRACE labels any failure with the plan's call and
        // path ending.
        SCOPED_TRACE(plan.call + " " + plan.path_end);
        int status = run_with_fault(plan, [&] {
            auto published = publish_without_check(output(), payload);
            // Nothing is left to recover, so nothing sends the user to recovery.
            bool expected = !published && published.error().code == ProblemCode::refused &&
                            !published.error().message.contains("preserved");
            ::_exit(expected ? 0 : 1);
        });
        EXPECT_EQ(status, 0);
        expect_destination({});
    }
}

// The observer can be installed only once per process, so the whole sequence runs in a child. A
// publication creates the pointer file as new, which makes a second publication in the same
// process fail, and that failure must still remove its own workspace. Afterwards the pointer holds
// exactly two members: the job path, under dest with the ".porterly-job-" prefix, and the output
// path.
TEST_F(Publication, ObserverPointsToTheWorkspaceAndIsSetOnce) {
    const fs::path pointer = dir / "job" / "publication.json";
    fs::create_directory(dir / "job");
    std::string failure = in_child([&]() -> std::string {
        if (!install_publication_observer(pointer)) return "first install refused";
        auto again = install_publication_observer(dir / "other.json");
        if (again || again.error().code != ProblemCode::recovery_required ||
            again.error().message != "Publication observer already installed")
            return "second install not refused";
        if (!publish_without_check(output(), payload)) return "publication failed";
        // The pointer is created new: a second publication of this process cannot start.
        auto second = publish_without_check(dir / "dest" / "Second", payload);
        if (second) return "second publication passed";
        if (!hidden_workspaces(dir / "dest").empty()) return "workspace left behind";
        return "";
    });
    EXPECT_EQ(failure, "");
    // The pointer is read in the parent after the child has exited, so it shows what the child's
    // publication left on disk.
    auto parsed = parse_json(read_file(pointer));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 2u);
    EXPECT_TRUE((*parsed)["job"].get<std::string>().starts_with((dir / "dest" / ".porterly-job-").native()));
    EXPECT_EQ((*parsed)["output"], output().native());
    expect_destination(published());
}

// remember_copied_file records a size and digest against an open file. hash_payload_file returns
// that record while the file is unchanged, and otherwise reads the bytes and hashes them.
TEST(HashPayloadFile, TakesACopysDigestWhileTheFileIsUnchanged) {
    TempDir dir;
    write_file(dir / "copied.wav", "sound");
    write_file(dir / "written.wav", "sound");
    // A digest the copy says it computed, distinct from the real one, shows where the answer comes from.
    const std::string remembered(64, 'c');
    // Only copied.wav gets a record. written.wav has the same bytes, so it must be hashed from its
    // content, and its digest therefore differs from the remembered one.
    for (const char* name : {"copied.wav", "written.wav"}) {
        int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (std::string(name) == "copied.wav") remember_copied_file(fd, JournalEntry{5, remembered}, false);
        ::close(fd);
    }
    EXPECT_EQ(hash_payload_file(dir / "copied.wav").value(), (JournalEntry{5, remembered}));
    const JournalEntry real = hash_payload_file(dir / "written.wav").value();
    EXPECT_EQ(real.size, 5u);
    EXPECT_NE(real.sha256, remembered);

    // Written after the copy: read and hashed again.
    int fd = ::open((dir / "copied.wav").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    remember_copied_file(fd, JournalEntry{5, remembered}, false);
    ::close(fd);
    // "Sound" keeps the size at 5 bytes, so the size alone cannot reveal the change.
    write_file(dir / "copied.wav", "Sound");
    // The first timespec leaves the access time alone through UTIME_OMIT. The second sets the
    // modification time to 2,000,000,000 seconds after the epoch, so the file's metadata no longer
    // matches the moment the record was taken.
    const timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "copied.wav").c_str(), later, 0), 0);
    const JournalEntry rehashed = hash_payload_file(dir / "copied.wav").value();
    EXPECT_EQ(rehashed.size, 5u);
    EXPECT_NE(rehashed.sha256, remembered);
    // The new digest also differs from the digest of "sound", which shows the new bytes were
    // actually read.
    EXPECT_NE(rehashed.sha256, real.sha256);
}

// write_file_durably creates a file only if it is absent. A second write to the same path fails as
// a local file operation and keeps the first bytes.
TEST(WriteFileDurably, CreatesNewAndStopsWhenAsked) {
    TempDir dir;
    ASSERT_TRUE(write_file_durably(dir / "a", "bytes"));
    EXPECT_EQ(read_file(dir / "a"), "bytes");
    auto again = write_file_durably(dir / "a", "other");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().operation, "local file operation");
    EXPECT_EQ(read_file(dir / "a"), "bytes");

    // The stop flag is raised inside a child so that it stays out of this process. The 3 MiB write
    // (3 << 20 bytes) must then end with ProblemCode::cancelled.
    std::string failure = in_child([&]() -> std::string {
        raise_stop_flag();
        auto stopped = write_file_durably(dir / "big", std::string(3 << 20, 'x'));
        return !stopped && stopped.error().code == ProblemCode::cancelled ? "" : "not stopped";
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace porterly::core
