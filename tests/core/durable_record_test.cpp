#include <cstdlib>

#include <gtest/gtest.h>

#include "core/cancellation.h"
#include "core/durable_file.h"
#include "support/temp_dir.h"

namespace porterly {
namespace {

core::Problem describe(const core::IoError& error) { return core::refuse("write record", "record", error, "Retry"); }

// The stop flag is never cleared, so each raise happens in a child process of its own.
TEST(DurableRecordDeathTest, ARecordIsWrittenAfterAStopWhileNewFilesAreNot) {
    testing::TempDir dir;
    EXPECT_EXIT(
        {
            core::raise_stop_flag();
            auto record = core::replace_record(dir / "reply.next", dir / "reply.json", "{}", describe);
            auto output = core::write_new_file(dir / "copy.bin", "bytes", describe);
            bool ok = record && testing::read_file(dir / "reply.json") == "{}" &&
                      !std::filesystem::exists(dir / "reply.next") && !output &&
                      output.error().code == core::ProblemCode::cancelled &&
                      !std::filesystem::exists(dir / "copy.bin");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace porterly
