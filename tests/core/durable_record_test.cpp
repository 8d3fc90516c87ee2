/*
 * Checks how a raised stop flag affects the two durable writes. replace_record still moves a
 * record from its temporary path into place. write_new_file refuses with a cancelled problem and
 * leaves no file behind.
 */
#include <gtest/gtest.h>

#include "core/errors/cancellation.h"
#include "core/files/durable_file.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace porterly {
namespace {

// Wraps an IoError as a refusal with a fixed operation and item, as both writes require.
core::Problem describe(const core::IoError& error) { return core::refuse("write record", "record", error, "Retry"); }

// The stop flag is never cleared, so each raise happens in a child process of its own.
TEST(DurableRecord, ARecordIsWrittenAfterAStopWhileNewFilesAreNot) {
    testing::TempDir dir;
    // The child returns an empty string on success, or text naming the first check that failed.
    EXPECT_EQ(testing::in_child([&]() -> std::string {
                  core::raise_stop_flag();
                  if (!core::replace_record(dir / "reply.next", dir / "reply.json", "{}", describe))
                      return "the record was held back by the stop";
                  if (testing::read_file(dir / "reply.json") != "{}" || std::filesystem::exists(dir / "reply.next"))
                      return "the record is not in place";
                  auto output = core::write_new_file(dir / "copy.bin", "bytes", describe);
                  if (output || output.error().code != core::ProblemCode::cancelled) return "a new file ignored the stop";
                  if (std::filesystem::exists(dir / "copy.bin")) return "the stopped file was left behind";
                  return {};
              }),
              "");
}

}  // namespace
}  // namespace porterly
