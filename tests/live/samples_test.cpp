// The public sets saved by Live 9 to 12 (and two broken files) read or are refused in the
// reader's own words.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/audio_fixtures.h"
#include "core/files/bounded_read.h"
#include "live/container/tree_access.h"
#include "live/reading/set_reader.h"
#include "live/timing/timing_reader.h"
#include "support/temp_dir.h"

namespace porterly::live {
namespace {

// Sample sets sit in the als subfolder of the shared samples folder.
std::filesystem::path sample(std::string_view name) { return porterly::testing::samples_dir() / "als" / name; }

// A broken sample paired with the message both readers must give for it.
struct Refused {
    std::string_view file;
    std::string_view message;
};

// Empty and junk files get the same generic message, with nothing about what is wrong inside.
constexpr Refused refused_sets[] = {
    {"dawtool__empty.als", "The file is not a readable Live Set"},
    {"dawtool__junk.als", "The file is not a readable Live Set"},
};

// The timing reader and the full set reader must refuse each broken file with the same error,
// operation and message alike.
TEST(LiveSamples, BrokenFilesAreRefusedInTheReadersWords) {
    for (const Refused& set : refused_sets) {
        auto timing = read_live_timing(sample(set.file));
        auto session = read_live_set(sample(set.file));
        ASSERT_FALSE(timing) << set.file;
        ASSERT_FALSE(session) << set.file;
        EXPECT_EQ(timing.error().operation, "read Live Set");
        EXPECT_EQ(timing.error().message, set.message);
        EXPECT_EQ(session.error(), timing.error());
    }
}

TEST(LiveSamples, RealSetsReadWithTheirMediaMissing) {
    struct Expected {
        std::string_view file;
        std::size_t tracks;
        std::string_view unreadable_note;  // empty when the set names no arrangement audio
    };
    const Expected sets[] = {
        {"dawtool__example-120.als", 1, "4 audio clips were left out because their files could not be found or read."},
        {"dawtool__automation.als", 1, ""},
        {"dawtool__L12-automation.als", 1, ""},
        {"node-als-parser__Bar.als", 4, ""},
        {"node-als-parser__Michelle-12.3.als", 9, ""},
    };
    for (const Expected& set : sets) {
        auto session = read_live_set(sample(set.file));
        // These sets must read even though their media is absent; missing audio becomes a note,
        // not an error.
        ASSERT_TRUE(session) << set.file << ": " << session.error().message;
        EXPECT_EQ(session->tracks.size(), set.tracks) << set.file;
        // An empty expected note passes at once; otherwise some note of the session must match it
        // word for word.
        bool found = set.unreadable_note.empty();
        for (const core::Entry& entry : session->notes) found = found || entry.plain == set.unreadable_note;
        EXPECT_TRUE(found) << set.file;
    }
}

// The Live 9 set names its samples by folder steps and a file name; with WAV files placed where
// it says (at the rate each clip states), every arrangement clip finds its file.
TEST(LiveSamples, Live9SetFindsEveryAudioClipWithItsMediaPresent) {
    porterly::testing::TempDir dir;
    // The set is copied into a temporary Project folder, so its relative sample paths resolve
    // inside that folder.
    const std::filesystem::path set_path = dir / "Project" / "set.als";
    std::filesystem::create_directories(set_path.parent_path());
    std::string bytes = *core::read_bounded_file(sample("dawtool__live9-live9-patch-markers-noauto.als"), "t", "t");
    porterly::testing::write_file(set_path, bytes);

    auto document = unpack_live_set(bytes);
    ASSERT_TRUE(document);
    std::size_t arrangement_clips = 0;
    for (Element clip : collect_live_elements(document->root(), "AudioClip")) {
        Element file_ref = *find_live_element(clip, "SampleRef/FileRef");
        std::filesystem::path file = set_path.parent_path();
        // Each RelativePathElement is one folder step from the set's folder, and an empty Dir
        // attribute is a step up to the parent.
        for (Element step : children_named(*find_live_element(file_ref, "RelativePath"), "RelativePathElement")) {
            std::string dir_name = step.attribute("Dir").value();
            file /= dir_name.empty() ? ".." : dir_name;
        }
        file /= std::string(*live_value_text(file_ref, "Name"));
        // The WAV is written at the clip's own DefaultSampleRate with 64 zero bytes of 16-bit
        // data, so the file's rate agrees with what the clip states.
        auto rate = static_cast<std::uint32_t>(*live_number_at(clip, "SampleRef/DefaultSampleRate"));
        std::filesystem::create_directories(file.parent_path());
        porterly::testing::write_file(file, porterly::testing::audio::wav(1, 1, rate, 16, std::string(64, '\0')));
        // Arrangement clips sit three levels below a Sample element that belongs to MainSequencer;
        // session clips also get files but are not counted.
        std::string_view holder = clip.parent().parent().parent().name();
        if (holder == "Sample" && std::string_view(clip.parent().parent().parent().parent().name()) == "MainSequencer")
            ++arrangement_clips;
    }
    // Over a hundred arrangement clips gives the count check real weight.
    ASSERT_GT(arrangement_clips, 100u);

    auto session = read_live_set(set_path);
    ASSERT_TRUE(session) << session.error().message;
    // Every arrangement clip must be read, and no note may report a problem with audio regions.
    EXPECT_EQ(session->audio_clips.size(), arrangement_clips);
    for (const core::Entry& entry : session->notes) EXPECT_NE(entry.element, core::Element::audio_regions) << entry.plain;
    // Parameter automation is not mistaken for clips without length.
    for (const core::Entry& entry : session->notes) EXPECT_EQ(entry.plain.find("no length"), std::string::npos);
}

TEST(LiveSamples, TimingOfRealSets) {
    auto live9 = read_live_timing(sample("dawtool__live9-live9-patch-markers-noauto.als"));
    ASSERT_TRUE(live9) << live9.error().message;
    // The Live 9 set's markers must be found.
    EXPECT_FALSE(live9->markers.empty());

    // Live 10 and Live 12 sets with the same ramped tempo automation and six locators.
    for (std::string_view name : {"dawtool__automation.als", "dawtool__L12-automation.als"}) {
        auto timing = read_live_timing(sample(name));
        ASSERT_TRUE(timing) << name << ": " << timing.error().message;
        // The three points come back the same from the Live 10 and Live 12 saves, with positions
        // in the reader's fine time unit.
        EXPECT_EQ(timing->tempo_points,
                  (std::vector<core::TempoPoint>{{0, 60}, {7'680'000, 120}, {11'520'000, 200}}));
        // Two of the tempo changes are gradual ramps rather than steps.
        EXPECT_EQ(timing->gradual_tempo_changes, 2u);
        ASSERT_EQ(timing->markers.size(), 6u);
        EXPECT_EQ(timing->markers[3], (core::Marker{"D", 5'760'000}));
    }

    for (std::string_view name : {"dawtool__example-120.als",
                                  "node-als-parser__Bar.als", "node-als-parser__Michelle-12.3.als"}) {
        auto timing = read_live_timing(sample(name));
        ASSERT_TRUE(timing) << name << ": " << timing.error().message;
        // For the other sets, tempo points only need positions in strictly increasing order.
        for (std::size_t i = 1; i < timing->tempo_points.size(); ++i)
            EXPECT_LT(timing->tempo_points[i - 1].position, timing->tempo_points[i].position) << name;
    }
}

}  // namespace
}  // namespace porterly::live
