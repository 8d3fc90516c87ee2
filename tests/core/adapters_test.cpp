/*
 * Tests the default forwarding built into SourceAdapter and DestinationAdapter. Fake readers
 * override only the short read forms, and the first test checks that each long form with options
 * gives what the short form gives, errors included, while automation, left-out lists, sloped
 * segment counts and plugins default to empty. Fake writers each override one step of the write
 * chain and record every call they receive. The next tests show which arguments survive each
 * forwarded write and which are replaced by empty values. A last test covers tempo_change_count
 * and the plugin text names.
 */
#include "core/adapters/adapters.h"

#include <gtest/gtest.h>

namespace porterly::core {
namespace {

namespace fs = std::filesystem;

// One fixed Problem for both reads, so comparing a forwarded error with a fresh call shows that
// the long forms pass the error on unchanged.
Problem unreadable(const fs::path& project) {
    return refuse("read session", project.string(), "The project is damaged", "Save it again");
}

// A reader that implements only the short forms, as the Pro Tools and Live readers do.
class ShortFormReader : public SourceAdapter {
public:
    std::string_view format_id() const override { return "fake"; }
    Result<SessionModel> read_session(const fs::path& project) const override {
        // Only the path "broken" fails. Any other path gives a session whose one track is named
        // after the path, so results from two routes can be compared.
        if (project == "broken") return std::unexpected(unreadable(project));
        SessionModel session;
        session.tracks.push_back({project.string(), {}});
        return session;
    }
    Result<TimingSet> read_timing(const fs::path& project) const override {
        if (project == "broken") return std::unexpected(unreadable(project));
        TimingSet timing;
        timing.markers.push_back({project.string(), 7});
        return timing;
    }
    CarriedFeatures carried_features() const override { return {Element::tracks, Element::midi_notes}; }
};

class ShortAutomationReader : public ShortFormReader {
public:
    Result<std::vector<AutomationLane>> read_automation(const fs::path&) const override {
        // A single lane aimed at PanTarget, so the test can see that an overridden read_automation
        // is what read_automation_with_option returns.
        return std::vector<AutomationLane>{{{{{0, 0}, 0.5, false}}, PanTarget{}, 0}};
    }
};

TEST(SourceAdapter, LongFormsForwardToTheShortOnesAndDefaultToNothing) {
    const ShortFormReader reader;
    const SourceAdapter& source = reader;
    // Both options are switched on, yet the long forms must still return exactly what the
    // option-free short forms return.
    ReadOptions options{.unstretched_flex = true, .leave_out_muted_regions = true};

    EXPECT_EQ(source.read_session_with_option("song", options).value(), source.read_session("song").value());
    EXPECT_EQ(source.read_timing_with_option("song", options).value().markers,
              (std::vector<Marker>{{"song", 7}}));
    EXPECT_EQ(source.read_session_with_option("broken", options).error(), unreadable("broken"));
    EXPECT_EQ(source.read_timing_with_option("broken", options).error(), unreadable("broken"));

    // A reader that overrides none of these gets an empty lane list, no left-out items, zero
    // sloped segments and an empty PluginSet.
    EXPECT_TRUE(source.read_automation_with_option("song", options).value().empty());
    EXPECT_TRUE(source.automation_left_out("song", options).empty());
    EXPECT_EQ(source.sloped_segment_count("song", options), 0u);
    EXPECT_EQ(source.read_plugins("song", options).value(), PluginSet{});

    const ShortAutomationReader with_lanes;
    auto lanes = static_cast<const SourceAdapter&>(with_lanes).read_automation_with_option("song", options).value();
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<PanTarget>(lanes[0].target));
}

// What a fake writer was handed at the point where its real writer sits.
struct WriteCall {
    std::string entry;
    std::size_t tracks = 0;
    std::size_t clips = 0;
    TimingSet timing;
    std::size_t lanes = 0;
    PluginSet plugins;
    fs::path output;
};

class FakeWriter : public DestinationAdapter {
public:
    std::string_view format_id() const override { return "fake"; }
    bool carries_audio() const override { return true; }
    bool carries_split_stereo() const override { return false; }
    bool needs_track_names() const override { return false; }
    bool splits_mixed_tracks() const override { return false; }
    bool needs_distinct_track_names() const override { return false; }
    std::optional<std::uint32_t> ticks_per_quarter() const override { return std::nullopt; }
    bool carries_timing() const override { return true; }
    bool carries_automation() const override { return true; }
    bool accepts_lane_target(const AutomationTarget&) const override { return true; }
    bool carries_plugins() const override { return true; }
    bool accepts_plugin(const PluginEntry&) const override { return false; }
    bool keeps_plugin_settings() const override { return false; }

    // Mutable because every write method is const. It holds one entry per call, in call order.
    mutable std::vector<WriteCall> calls;

protected:
    Result<WrittenProject> record(std::string entry, const SessionModel& session, std::span<const AudioClip> clips,
                                  const TimingSet& timing, std::span<const AutomationLane> lanes,
                                  const PluginSet& plugins, const fs::path& output) const {
        calls.push_back({std::move(entry), session.tracks.size(), clips.size(), timing, lanes.size(), plugins, output});
        return WrittenProject{output / "project", {}};
    }
};

// Implements write_full, as the REAPER and Live writers do.
class FullWriter : public FakeWriter {
public:
    Result<WrittenProject> write_full(const SessionModel& session, std::span<const AudioClip> clips,
                                      const TimingSet& timing, std::span<const AutomationLane> lanes,
                                      const PluginSet& plugins, const fs::path& output) const override {
        return record("full", session, clips, timing, lanes, plugins, output);
    }
};

// Implements write_without_timing, as the Logic Pro writer does.
class WithoutTimingWriter : public FakeWriter {
public:
    Result<WrittenProject> write_without_timing(const SessionModel& session, std::span<const AudioClip> clips,
                                                const fs::path& output) const override {
        // This step carries no timing, lanes or plugins, so the recorded call stores empty values
        // for them.
        return record("without_timing", session, clips, {}, {}, {}, output);
    }
    Result<WrittenProject> write_full(const SessionModel& session, std::span<const AudioClip> clips,
                                      const TimingSet&, std::span<const AutomationLane>, const PluginSet&,
                                      const fs::path& output) const override {
        // write_full drops timing, lanes and plugins and goes down to write_without_timing, so
        // every write on this writer is recorded as "without_timing".
        return write_without_timing(session, clips, output);
    }
};

// Implements write_with_automation, as the Pro Tools writer does.
class WithAutomationWriter : public FakeWriter {
public:
    Result<WrittenProject> write_with_automation(const SessionModel& session, std::span<const AudioClip> clips,
                                                 const TimingSet& timing, std::span<const AutomationLane> lanes,
                                                 const fs::path& output) const override {
        return record("with_automation", session, clips, timing, lanes, {}, output);
    }
    Result<WrittenProject> write_full(const SessionModel& session, std::span<const AudioClip> clips,
                                      const TimingSet& timing, std::span<const AutomationLane> lanes,
                                      const PluginSet&, const fs::path& output) const override {
        // Keeps timing and lanes but drops the plugins when going down to write_with_automation.
        return write_with_automation(session, clips, timing, lanes, output);
    }
};

struct WriteInputs {
    SessionModel session;
    std::vector<AudioClip> clips;
    TimingSet timing;
    std::vector<AutomationLane> lanes;
    PluginSet plugins;
    fs::path output = "out";

    // Every input is non-empty (2 tracks, 3 clips, 2 tempo points, 1 volume lane, 1 plugin chain,
    // 2 unreadable plugins), so any argument a forwarding step replaces with an empty one shows up
    // as a difference.
    WriteInputs() {
        session.tracks = {{"a", {}}, {"b", {}}};
        clips.resize(3);
        timing.tempo_points = {{0, 100.0}, {960, 90.0}};
        lanes = {{{{{0, 0}, 1.0, false}}, VolumeTarget{}, 0}};
        plugins.chains.push_back({std::nullopt, {PluginEntry{}}, 1});
        plugins.unreadable = 2;
    }
};

TEST(DestinationAdapter, ShorterWritesForwardDownTheChainWithEmptyArguments) {
    const WriteInputs in;
    const FullWriter writer;
    const DestinationAdapter& destination = writer;

    auto written = destination.write_without_timing(in.session, in.clips, in.output).value();
    EXPECT_EQ(written.project_path, fs::path("out/project"));
    destination.write_with_timing(in.session, in.clips, in.timing, in.output).value();
    destination.write_with_automation(in.session, in.clips, in.timing, in.lanes, in.output).value();
    destination.write_full(in.session, in.clips, in.timing, in.lanes, in.plugins, in.output).value();

    // All four writes, whatever their entry point, land in FullWriter's write_full.
    ASSERT_EQ(writer.calls.size(), 4u);
    for (const auto& call : writer.calls) {
        EXPECT_EQ(call.entry, "full");
        EXPECT_EQ(call.tracks, 2u);
        EXPECT_EQ(call.clips, 3u);
        EXPECT_EQ(call.output, in.output);
    }
    // write_without_timing arrives with empty timing, no lanes and no plugins. write_with_timing
    // keeps the timing only. write_with_automation keeps the lanes but not the plugins. Only
    // write_full keeps the plugins.
    EXPECT_EQ(writer.calls[0].timing, TimingSet{});
    EXPECT_EQ(writer.calls[0].lanes, 0u);
    EXPECT_EQ(writer.calls[0].plugins, PluginSet{});
    EXPECT_EQ(writer.calls[1].timing, in.timing);
    EXPECT_EQ(writer.calls[1].lanes, 0u);
    EXPECT_EQ(writer.calls[2].lanes, 1u);
    EXPECT_EQ(writer.calls[2].plugins, PluginSet{});
    EXPECT_EQ(writer.calls[3].plugins, in.plugins);
    // FakeWriter does not override destination_note, so the default gives nullopt.
    EXPECT_EQ(destination.destination_note(3), std::nullopt);
}

TEST(DestinationAdapter, EveryWriteReachesAWriterThatSitsHigherInTheChain) {
    const WriteInputs in;
    const WithoutTimingWriter logic_like;
    const WithAutomationWriter pro_tools_like;
    // The same four writes run against each writer, and each writer records its calls in its own
    // list.
    for (const FakeWriter* writer : {static_cast<const FakeWriter*>(&logic_like),
                                     static_cast<const FakeWriter*>(&pro_tools_like)}) {
        const DestinationAdapter& destination = *writer;
        destination.write_without_timing(in.session, in.clips, in.output).value();
        destination.write_with_timing(in.session, in.clips, in.timing, in.output).value();
        destination.write_with_automation(in.session, in.clips, in.timing, in.lanes, in.output).value();
        destination.write_full(in.session, in.clips, in.timing, in.lanes, in.plugins, in.output).value();
        ASSERT_EQ(writer->calls.size(), 4u);
        for (const auto& call : writer->calls) {
            EXPECT_EQ(call.entry, writer == &logic_like ? "without_timing" : "with_automation");
            EXPECT_EQ(call.clips, 3u);
        }
    }
    // The Pro Tools style writer still gets the timing and lanes it was given.
    EXPECT_EQ(pro_tools_like.calls[0].timing, TimingSet{});
    // The last call, write_full, still reaches write_with_automation with the given timing and one
    // lane, while the first call had only empty timing.
    EXPECT_EQ(pro_tools_like.calls[3].timing, in.timing);
    EXPECT_EQ(pro_tools_like.calls[3].lanes, 1u);
}

TEST(SessionModel, TempoChangesAndPluginTexts) {
    TimingSet timing;
    // The count excludes the first point: no points or one point give 0, three points give 2.
    EXPECT_EQ(tempo_change_count(timing), 0u);
    timing.tempo_points = {{0, 120.0}};
    EXPECT_EQ(tempo_change_count(timing), 0u);
    timing.tempo_points.push_back({960, 90.0});
    timing.tempo_points.push_back({1920, 100.0});
    EXPECT_EQ(tempo_change_count(timing), 2u);

    EXPECT_EQ(plugin_format_text(PluginFormat::audio_unit), "audio_unit");
    EXPECT_EQ(plugin_format_text(PluginFormat::built_in), "built_in");
    EXPECT_EQ(plugin_format_text(PluginFormat::vst3), "vst3");
    EXPECT_EQ(plugin_role_text(PluginRole::instrument), "instrument");
    EXPECT_EQ(plugin_role_text(PluginRole::midi_effect), "midi_effect");
}

}  // namespace
}  // namespace porterly::core
