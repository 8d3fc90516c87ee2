/*
 * Exercises the diagnostics log. Each record call returns an id, appends one JSON line to the
 * newest log file under the given folder, and keeps the record for the same run's find. Later
 * instances read records back from the rotated files on disk. The tests pin several behaviours:
 * home and item redaction, the sixteen-cause cap and the 4096-character cut, owner-only file and
 * folder modes, and size-based rotation that keeps four files. They also cover reading back with
 * malformed lines skipped. Finally, they check that host and shell failures get a diagnostic id
 * while their advice text stays out of the log.
 */
#include "desktop/diagnostics/diagnostics_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/text/json.h"
#include "desktop/diagnostics/advised_recording.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Builds the expected cause list from string literals so it can be compared with a record's
// cause_chain.
std::vector<std::string> causes(std::initializer_list<const char*> texts) { return {texts.begin(), texts.end()}; }

TEST(DiagnosticsLog, RecordsGetSequentialIdsAndPrivateFiles) {
    TempDir dir;
    // The second argument is the home folder that redaction turns into "~". The log folder,
    // including its missing parents, is made by the log itself.
    Diagnostics log(dir / "logs" / "porterly", std::string("/home/alice"));
    std::string first = log.record("open project", "/home/alice/Music/Song.rpp", causes({"denied at /home/alice/x"}),
                                   DiagnosticSource::host);
    std::string second = log.record("again", "", {}, DiagnosticSource::shell);
    // Ids end in a per-log counter that starts at 0, so the second record ends in "-1".
    EXPECT_TRUE(first.starts_with("d-") && first.ends_with("-0")) << first;
    EXPECT_TRUE(second.ends_with("-1")) << second;

    // Index 0 names the newest log file, the one being appended to.
    fs::path file = diagnostics_log_name(dir / "logs" / "porterly", 0);
    std::string text = testing::read_file(file);
    // The stored item is cut to its last component, and the home prefix inside the cause becomes
    // "~". A missing job id is written as null, and each record ends with the build and a newline.
    EXPECT_NE(text.find("\"operation\":\"open project\",\"item\":\"Song.rpp\",\"job_id\":null,"
                        "\"cause_chain\":[\"denied at ~/x\"],\"source\":\"host\",\"build\":\"1.0.0\"}\n"),
              std::string::npos)
        << text;
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // Only the owner may read or write the log file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "logs" / "porterly").c_str(), &status), 0);
    // The log folder is likewise owner-only (0700).
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // The same run finds the record without reopening any file.
    auto found = log.find(first);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->item, "Song.rpp");
    EXPECT_EQ(found->cause_chain, causes({"denied at ~/x"}));
}

TEST(DiagnosticsLog, KeepsSixteenCausesAndCutsLongOnes) {
    TempDir dir;
    // With no home given, no home prefix is replaced.
    Diagnostics log(dir.path(), std::nullopt);
    // Seventeen causes is one over the cap. The first cause is 5000 characters long, so it must
    // also be cut.
    std::vector<std::string> many(17, "cause");
    many[0] = std::string(5000, 'x');
    auto record = log.find(log.record("op", "item", many, DiagnosticSource::window));
    ASSERT_TRUE(record);
    // Only sixteen causes are kept, and the overlong first one is cut to 4096 characters plus "
    // [cut]".
    ASSERT_EQ(record->cause_chain.size(), 16u);
    EXPECT_EQ(record->cause_chain[0], std::string(4096, 'x') + " [cut]");
    EXPECT_EQ(record->source, "window");
}

TEST(DiagnosticsLog, UnwritableFolderStillAnswersAndFindsInMemory) {
    TempDir dir;
    // A plain file in the way makes creating the log folder fail.
    testing::write_file(dir / "blocker", "a file where the folder should be");
    Diagnostics log(dir / "blocker" / "logs", std::nullopt);
    // Recording still returns an id and keeps the record in memory even though nothing can be
    // written.
    std::string id = log.record("op", "item", {}, DiagnosticSource::shell);
    EXPECT_TRUE(log.find(id));
    EXPECT_FALSE(fs::exists(dir / "blocker" / "logs"));
}

TEST(DiagnosticsLog, OlderRecordsAreFoundInTheFilesUntilRotatedOut) {
    TempDir dir;
    // A tiny rotation size so every record lands in a fresh file.
    Diagnostics log(dir.path(), std::nullopt, 1);
    std::vector<std::string> ids;
    for (int i = 0; i < 70; ++i) ids.push_back(log.record("op", std::to_string(i), {}, DiagnosticSource::host));
    // No fifth file exists, so rotation keeps indices 0 to 3 only.
    EXPECT_FALSE(fs::exists(diagnostics_log_name(dir.path(), 4)));
    // The newest four are in the four files; a later run (a new state) finds them there only.
    Diagnostics later(dir.path(), std::nullopt, 1);
    for (int i = 66; i < 70; ++i) EXPECT_TRUE(later.find(ids[static_cast<std::size_t>(i)])) << i;
    // Record 65 was pushed out of the four files by the last four writes.
    EXPECT_FALSE(later.find(ids[65]));
    // The same run still has its last 64 in memory, not the first six.
    EXPECT_TRUE(log.find(ids[6]));
    EXPECT_FALSE(log.find(ids[5]));
}

TEST(DiagnosticsLog, RotatesOnlyOnceTheNewestFileHasReachedTheSize) {
    TempDir dir;
    Diagnostics probe(dir / "probe", std::nullopt);
    probe.record("op", "item", {}, DiagnosticSource::host);
    // Measures the length of one record's line, so the rotation size below is an exact multiple of
    // it.
    std::uint64_t line = fs::file_size(diagnostics_log_name(dir / "probe", 0));

    // With a size of two lines, the first two records share file 0. The third sees that file at
    // the size and rotates before writing.
    Diagnostics log(dir.path(), std::nullopt, line * 2);
    log.record("op", "item", {}, DiagnosticSource::host);
    log.record("op", "item", {}, DiagnosticSource::host);  // appended: the file was below the size
    EXPECT_FALSE(fs::exists(diagnostics_log_name(dir.path(), 1)));
    log.record("op", "item", {}, DiagnosticSource::host);  // the file reached the size: rotated first
    EXPECT_TRUE(fs::exists(diagnostics_log_name(dir.path(), 1)));
    // After rotation, file 0 holds only the third record's line.
    EXPECT_EQ(fs::file_size(diagnostics_log_name(dir.path(), 0)), line);
}

TEST(DiagnosticsLog, ReadingBackSkipsBadLinesAndAcceptsExtraKeys) {
    TempDir dir;
    // This line has no job_id and carries an unknown key, yet it is still accepted. Its job_id
    // reads back empty.
    std::string good = R"({"id":"d-1-0","time_ms":1,"operation":"o","item":"i","cause_chain":[],"source":"host","build":"1.0.0","extra":3})";
    // A repeated key makes the line unreadable.
    std::string twice = R"({"id":"d-2-0","id":"d-2-0","time_ms":1,"operation":"o","item":"i","job_id":null,"cause_chain":[],"source":"host","build":"1.0.0"})";
    // A time_ms given as a string is refused.
    std::string wrong = R"({"id":"d-3-0","time_ms":"1","operation":"o","item":"i","job_id":null,"cause_chain":[],"source":"host","build":"1.0.0"})";
    // Lines end in either "\n" or "\r\n". The bad lines come before the good one, so they must be
    // skipped rather than stop the search.
    testing::write_file(diagnostics_log_name(dir.path(), 2), "not json\r\n" + twice + "\n" + wrong + "\n" + good + "\r\n");
    // The third argument picks which rotated file to search.
    auto found = read_diagnostic_record(dir.path(), "d-1-0", 2);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->job_id);
    EXPECT_FALSE(read_diagnostic_record(dir.path(), "d-2-0", 2));
    EXPECT_FALSE(read_diagnostic_record(dir.path(), "d-3-0", 2));
    // A single byte that is not UTF-8 makes the whole file yield nothing, even the good line
    // before it.
    testing::write_file(diagnostics_log_name(dir.path(), 3), good + "\n\xff\n");
    EXPECT_FALSE(read_diagnostic_record(dir.path(), "d-1-0", 3));  // not UTF-8: holds nothing
}

TEST(AdvisedRecording, HostAndShellFailuresCarryTheirCausesAndTheId) {
    TempDir dir;
    Diagnostics log(dir.path(), std::nullopt);
    // The failure has no detail yet, so its record carries no causes.
    HostFailure failure{"jobs", advised_error(ErrorCategory::saved_job_unreadable, "W.", "S.", "N."), std::nullopt,
                        "read recent jobs"};
    AdvisedError recorded = record_advised_error(log, failure);
    ASSERT_TRUE(recorded.diagnostic_id);
    auto record = log.find(*recorded.diagnostic_id);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->cause_chain.empty());
    EXPECT_EQ(record->source, "host");

    // Once a detail is set, it becomes the single cause of the next record.
    failure.detail = "disk full";
    record = log.find(*record_advised_error(log, failure).diagnostic_id);
    EXPECT_EQ(record->cause_chain, causes({"disk full"}));

    AdvisedError shell = record_shell_failure(log, "open About", "About window",
                                              advised_error(ErrorCategory::needs_app, "W.", "S.", "N."), "No such file");
    // The error category is serialized as a hyphenated kind, and the diagnostic id travels with
    // the advice to the user.
    core::Json json = serialize_advised_error(shell);
    EXPECT_EQ(json["kind"], "needs-app");
    EXPECT_EQ(json["what"], "W.");
    EXPECT_EQ(json["diagnostic_id"], *shell.diagnostic_id);
    record = log.find(*shell.diagnostic_id);
    EXPECT_EQ(record->source, "shell");
    EXPECT_EQ(record->cause_chain, causes({"No such file"}));
    // The advice texts go to the user, not to the log.
    EXPECT_EQ(testing::read_file(diagnostics_log_name(dir.path(), 0)).find("W."), std::string::npos);
    // The three advice texts are joined with single spaces.
    EXPECT_EQ(advice_one_line(shell), "W. S. N.");
}

}  // namespace
}  // namespace porterly::desktop
