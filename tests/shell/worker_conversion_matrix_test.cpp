// Every source format to every destination through the worker process, as the window runs it:
// the reply names the published copy, which opens again with our own reader of its format and
// holds every note of the source.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "core/adapters/adapter_registry.h"
#include "desktop/worker/project_review.h"
#include "formats/conversion_projects.h"
#include "formats/registry.h"
#include "support/temp_dir.h"
#include "worker_job.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;

// Each source project is paired with each of these four destination names, so the suite holds four
// cases for every source project.
const std::string_view destinations[] = {"logic", "pro_tools", "live", "reaper"};

// Key and velocity of every note, in one order: the grids of the two formats may differ.
std::vector<std::pair<int, int>> every_note(const core::SessionModel& session) {
    std::vector<std::pair<int, int>> notes;
    for (const core::SessionTrack& track : session.tracks)
        for (const core::NoteItem& note : track.notes) notes.emplace_back(note.key, note.velocity);
    // Sorting makes the comparison ignore track order and note order, so (64, 90) then (60, 100)
    // becomes (60, 100), (64, 90).
    std::ranges::sort(notes);
    return notes;
}

// The parameter is an index into source_projects() and a destination name, so the name generator
// below can look the format up again from the index.
class WorkerConversionMatrix : public ::testing::TestWithParam<std::tuple<std::size_t, std::string_view>> {};

TEST_P(WorkerConversionMatrix, TheCopyOpensAgainWithEveryNote) {
    const auto& [source_index, destination] = GetParam();
    const formats::testing::SourceProject& from = formats::testing::source_projects()[source_index];
    testing::TempDir dir;
    // Each case has its own TempDir, so the fixed job folder name cannot collide between cases.
    const fs::path job = dir / "jobs" / "1700000000000000009";
    const fs::path source = from.write(dir / "project");

    const auto revision = desktop::review_revision(source);
    ASSERT_TRUE(revision) << revision.error().message;
    const desktop::Request request{desktop::Request::Convert{.from = std::string(from.format),
                                                             .to = std::string(destination),
                                                             .source = source,
                                                             .output = dir / "copy",
                                                             .revision = *revision}};
    const desktop::Reply reply = testing::run_job(job, request);
    const auto* converted = std::get_if<desktop::Reply::Converted>(&reply.value);
    ASSERT_NE(converted, nullptr) << testing::read_file(job / "reply.json");
    // The published result must lie under the requested output folder. Comparing native strings
    // checks a text prefix, not path components.
    EXPECT_TRUE(converted->result.native().starts_with((dir / "copy").native())) << converted->result;

    const core::AdapterRegistry registry = formats::build_adapter_registry();
    // Both sides are read with the built adapters: the original through its own format and the
    // copy through the destination's. A destination that writes but cannot read back fails here.
    const auto original = core::find_source_adapter(registry, from.format)->read_session(source);
    ASSERT_TRUE(original) << original.error().message;
    const auto copy = core::find_source_adapter(registry, destination)->read_session(converted->result);
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_EQ(every_note(*copy), every_note(*original));
    // Every source project is expected to hold exactly three notes, so an empty source cannot pass
    // by matching an empty copy.
    EXPECT_EQ(every_note(*copy).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(EverySourceToEveryDestination, WorkerConversionMatrix,
                         ::testing::Combine(::testing::Range<std::size_t>(0, formats::testing::source_projects().size()),
                                            ::testing::ValuesIn(destinations)),
                         [](const auto& pair) {
                             // Case names read like reaper_to_logic, built from the source's
                             // format and the destination.
                             return std::string(formats::testing::source_projects()[std::get<0>(pair.param)].format) +
                                    "_to_" + std::string(std::get<1>(pair.param));
                         });

}  // namespace
}  // namespace porterly
