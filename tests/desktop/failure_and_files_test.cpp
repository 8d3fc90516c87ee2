/*
 * Checks how a core Problem becomes a Failure and its JSON, and how worker requests and record
 * files are read under limits. failure_from_problem maps the problem code to a status string and
 * carries the texts across. The serialized form, also written by write_issue_field into a job
 * state, omits the cause, so reading it back yields the failure with an empty cause. The reader
 * tests use files exactly at and one byte past their caps, JSON with an unknown key, a missing
 * path, a folder and a FIFO. Each case checks the problem texts or IoErrorKind returned.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "desktop/records/failure.h"
#include "desktop/records/failure_json.h"
#include "desktop/records/record_file.h"
#include "desktop/records/request.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(FailureRecord, MadeFromAProblemAndWrittenWithoutItsCause) {
    core::Problem problem{.operation = "convert",
                          .item = "/p/Song.ptx",
                          .message = "Stopped by you",
                          .advice = "Start again when ready",
                          .detail = "signal 15",
                          .code = core::ProblemCode::cancelled};
    auto failure = failure_from_problem(problem);
    // The problem's message and advice land in the fields serialized as detail and recovery, and
    // its detail becomes the last field, the cause.
    EXPECT_EQ(failure, (Failure{"CANCELLED", "convert", "/p/Song.ptx", "Stopped by you", "Start again when ready",
                                "signal 15"}));
    // A default-constructed problem maps to REFUSED.
    EXPECT_EQ(failure_from_problem(core::Problem{}).status, "REFUSED");
    problem.code = core::ProblemCode::recovery_required;
    EXPECT_EQ(failure_from_problem(problem).status, "RECOVERY_REQUIRED");

    EXPECT_EQ(serialize_failure(failure),
              R"({"status":"CANCELLED","operation":"convert","item":"/p/Song.ptx","detail":"Stopped by you",)"
              R"("recovery":"Start again when ready"})");
    // An empty failure still writes all five keys, as empty strings.
    EXPECT_EQ(serialize_failure(Failure{}), R"({"status":"","operation":"","item":"","detail":"","recovery":""})");

    core::Json state = core::Json::object();
    state["phase"] = "interrupted";
    write_issue_field(state, failure);
    // The issue field equals the parsed serialization, not a string holding it.
    EXPECT_EQ(state["issue"], core::parse_json(serialize_failure(failure)).value());
    auto read = read_failure(state["issue"]).value();
    // The cause is never written, so it is cleared before comparing with what was read back.
    failure.cause.clear();
    EXPECT_EQ(read, failure);
}

// Pads a valid request with trailing spaces to an exact byte size, so only its length differs
// between cases.
std::string padded_request(std::size_t size) {
    std::string text = R"({"kind": "recover_saved", "saved": "1"})";
    text.resize(size, ' ');
    return text;
}

TEST(WorkerRequestRead, AcceptsUpTo65536BytesAndNamesItsRefusals) {
    TempDir dir;
    // A request of exactly 65536 bytes is still read.
    write_file(dir / "request.json", padded_request(65'536));
    auto read = read_worker_request(dir / "request.json");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, (Request{Request::RecoverSaved{.saved = "1"}}));

    // One byte more is refused before parsing, with its own message and advice.
    write_file(dir / "request.json", padded_request(65'537));
    auto too_large = read_worker_request(dir / "request.json");
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().operation, "read job");
    EXPECT_EQ(too_large.error().item, "request");
    EXPECT_EQ(too_large.error().message, "Request exceeds size limit");
    EXPECT_EQ(too_large.error().advice, "Start a new job from the app");

    // The reader's own text never reaches the problem.
    write_file(dir / "request.json", R"({"kind": "recover_saved", "saved": "1", "extra": true})");
    // An unknown key makes the request damaged, and the parser's text naming that key does not
    // leak into the detail.
    auto damaged = read_worker_request(dir / "request.json");
    ASSERT_FALSE(damaged.has_value());
    EXPECT_EQ(damaged.error().operation, "read job");
    EXPECT_EQ(damaged.error().item, "request");
    EXPECT_EQ(damaged.error().message, "The request for this job is damaged or incomplete");
    EXPECT_EQ(damaged.error().advice, "Start the conversion again from the app. Nothing was changed");
    EXPECT_EQ(damaged.error().detail.find("extra"), std::string::npos);

    auto missing = read_worker_request(dir / "absent.json");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().operation, "read job");
    // A missing file reports the same text as the I/O error for ENOENT.
    EXPECT_EQ(missing.error().message, core::io_error_text(core::IoError::from_errno(ENOENT)));
}

TEST(RecordFileRead, CapsSizeAndRefusesWhatIsNotAnOrdinaryFile) {
    TempDir dir;
    write_file(dir / "reply.json", std::string(saved_record_cap, 'x'));
    // Content exactly at the cap is returned whole.
    EXPECT_EQ(read_record_file(dir / "reply.json", saved_record_cap).value().size(), saved_record_cap);
    write_file(dir / "reply.json", std::string(saved_record_cap + 1, 'x'));
    auto large = read_record_file(dir / "reply.json", saved_record_cap);
    ASSERT_FALSE(large.has_value());
    EXPECT_TRUE(large.error().too_large);

    write_file(dir / "empty.json", "");
    EXPECT_EQ(read_record_file(dir / "empty.json", saved_record_cap).value(), "");

    // A folder is refused as is_a_directory and is not flagged as too large.
    auto folder = read_record_file(dir.path(), saved_record_cap);
    ASSERT_FALSE(folder.has_value());
    EXPECT_FALSE(folder.error().too_large);
    EXPECT_EQ(folder.error().io.kind, core::IoErrorKind::is_a_directory);

    // A pipe with no writer would block a plain read for ever.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    // The FIFO is refused as invalid_input, which shows the reader never blocks waiting on it.
    auto pipe = read_record_file(dir / "pipe.json", saved_record_cap);
    ASSERT_FALSE(pipe.has_value());
    EXPECT_EQ(pipe.error().io.kind, core::IoErrorKind::invalid_input);
}

}  // namespace
}  // namespace porterly::desktop
