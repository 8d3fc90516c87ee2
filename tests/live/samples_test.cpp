// The public sets saved by Live 9 to 12 (and two broken files) read or are refused in the
// reader's own words.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "live/timing/timing_reader.h"
#include "support/temp_dir.h"

namespace porterly::live {
namespace {

std::filesystem::path sample(std::string_view name) { return porterly::testing::samples_dir() / "als" / name; }

struct Refused {
    std::string_view file;
    std::string_view message;
};

constexpr Refused refused_sets[] = {
    {"dawtool__empty.als", "The file is not a readable Live Set"},
    {"dawtool__junk.als", "The file is not a readable Live Set"},
};

TEST(LiveSamples, BrokenFilesAreRefusedInTheReadersWords) {
    for (const Refused& set : refused_sets) {
        auto timing = read_live_timing(sample(set.file));
        ASSERT_FALSE(timing) << set.file;
        EXPECT_EQ(timing.error().operation, "read Live Set");
        EXPECT_EQ(timing.error().message, set.message);
    }
}

TEST(LiveSamples, TimingOfRealSets) {
    auto live9 = read_live_timing(sample("dawtool__live9-live9-patch-markers-noauto.als"));
    ASSERT_TRUE(live9) << live9.error().message;
    EXPECT_FALSE(live9->markers.empty());

    // Live 10 and Live 12 sets with the same ramped tempo automation and six locators.
    for (std::string_view name : {"dawtool__automation.als", "dawtool__L12-automation.als"}) {
        auto timing = read_live_timing(sample(name));
        ASSERT_TRUE(timing) << name << ": " << timing.error().message;
        EXPECT_EQ(timing->tempo_points,
                  (std::vector<core::TempoPoint>{{0, 60}, {7'680'000, 120}, {11'520'000, 200}}));
        EXPECT_EQ(timing->gradual_tempo_changes, 2u);
        ASSERT_EQ(timing->markers.size(), 6u);
        EXPECT_EQ(timing->markers[3], (core::Marker{"D", 5'760'000}));
    }

    for (std::string_view name : {"dawtool__example-120.als",
                                  "node-als-parser__Bar.als", "node-als-parser__Michelle-12.3.als"}) {
        auto timing = read_live_timing(sample(name));
        ASSERT_TRUE(timing) << name << ": " << timing.error().message;
        for (std::size_t i = 1; i < timing->tempo_points.size(); ++i)
            EXPECT_LT(timing->tempo_points[i - 1].position, timing->tempo_points[i].position) << name;
    }
}

}  // namespace
}  // namespace porterly::live
