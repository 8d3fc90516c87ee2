/*
 * Checks ReaperSourceAdapter through the core::SourceAdapter interface. A small project is written
 * to a temporary directory and read for its session, timing, automation and plug-ins, with and
 * without options. Every sample project is then run through each read, which must give a result
 * or, for the session, a refusal.
 */
#include "reaper/source_adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace porterly::reaper {
namespace {

using core::Element;

// The head sets 3/4 at 120 BPM, and a marker sits at 2 s. The one track has a volume envelope, an
// empty width envelope, a JS effect and a muted MIDI item holding one note.
constexpr std::string_view project_text = R"rpp(<REAPER_PROJECT 0.1 "7.0"
  TEMPO 120 3 4
  MARKER 1 2 "Verse" 0
  <TRACK
    NAME Lead
    VOLPAN 0.5 0 -1 -1 1
    <VOLENV2
      PT 0 1
    >
    <WIDTHENV2
    >
    <FXCHAIN
      <JS utility/volume ""
      >
    >
    <ITEM
      MUTE 1
      <SOURCE MIDI
        HASDATA 1 960 QN
        E 0 90 3c 60
        E 960 80 3c 00
      >
    >
  >
>
)rpp";

TEST(ReaperSourceAdapter, AnswersEveryOperationFromTheProjectFile) {
    porterly::testing::TempDir dir;
    porterly::testing::write_file(dir / "p.rpp", project_text);
    const ReaperSourceAdapter adapter;
    // Calls go through the base-class reference, so the interface's virtual calls are what get
    // tested.
    const core::SourceAdapter& source = adapter;
    EXPECT_EQ(source.format_id(), "reaper");
    EXPECT_EQ(source.carried_features(),
              (core::CarriedFeatures{Element::tracks, Element::midi_notes, Element::audio_regions, Element::tempo_map,
                                     Element::meter_map, Element::markers, Element::volume, Element::pan,
                                     Element::track_states, Element::fades, Element::automation, Element::plugin_state,
                                     Element::stock_plugins}));

    auto session = source.read_session(dir / "p.rpp");
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_EQ(session->tracks.at(0).notes.size(), 1u);
    auto without_muted = source.read_session_with_option(dir / "p.rpp", {.leave_out_muted_regions = true});
    ASSERT_TRUE(without_muted);
    // The only item is muted, so leaving out muted regions leaves the track with no notes.
    EXPECT_TRUE(without_muted->tracks.at(0).notes.empty());

    auto timing = source.read_timing_with_option(dir / "p.rpp", {});
    ASSERT_TRUE(timing) << timing.error().message;
    EXPECT_EQ(timing->time_signatures, (std::vector<core::MeterPoint>{{0, 3, 4}}));
    // At 120 BPM and 960 ticks per quarter, 2 s is 2 × 2 × 960 = 3840 ticks.
    EXPECT_EQ(timing->markers, (std::vector<core::Marker>{{"Verse", 3840}}));
    ASSERT_EQ(timing->mix_states.size(), 1u);
    EXPECT_EQ(timing->mix_states[0].volume, 0.5);

    auto lanes = source.read_automation_with_option(dir / "p.rpp", {});
    ASSERT_TRUE(lanes);
    ASSERT_EQ(lanes->size(), 1u);
    EXPECT_EQ(lanes->front().target, core::AutomationTarget{core::VolumeTarget{}});
    // The width envelope is not read as a lane. It is reported as left out under the name stereo
    // width, with a count of 1.
    EXPECT_EQ(source.automation_left_out(dir / "p.rpp", {}),
              (std::vector<core::AutomationLeftOut>{{"stereo width", 1}}));
    EXPECT_EQ(source.sloped_segment_count(dir / "p.rpp", {}), 0u);

    auto plugins = source.read_plugins(dir / "p.rpp", {});
    ASSERT_TRUE(plugins);
    ASSERT_EQ(plugins->chains.size(), 1u);
    // The identifier is the JS path token, without the empty quoted string after it.
    EXPECT_EQ(plugins->chains[0].entries.at(0).identifier, "utility/volume");
}

TEST(ReaperSourceAdapter, SampleProjectsNeverCrashAnyOperation) {
    const ReaperSourceAdapter adapter;
    for (const auto& entry : std::filesystem::directory_iterator(porterly::testing::samples_dir() / "rpp")) {
        const std::filesystem::path& path = entry.path();
        // Each operation either reads or gives a problem of its own; timing, automation and
        // plug-ins read in all three.
        auto session = adapter.read_session(path);
        // A refused session must use the refused code and give a message. The other three reads
        // must succeed for every sample.
        if (!session) {
            EXPECT_EQ(session.error().code, core::ProblemCode::refused) << path;
            EXPECT_FALSE(session.error().message.empty()) << path;
        }
        EXPECT_TRUE(adapter.read_timing(path)) << path;
        EXPECT_TRUE(adapter.read_automation(path)) << path;
        EXPECT_TRUE(adapter.read_plugins(path, {})) << path;
    }
    // A project that does not exist gives an empty list, not an error.
    EXPECT_TRUE(adapter.automation_left_out("/no/such/project.rpp", {}).empty());
}

}  // namespace
}  // namespace porterly::reaper
