/*
 * These tests run convert_session end to end on a small session built in a temporary directory,
 * delivering to a fake destination, and check what ends up on disk and in the result. The fixture
 * writes two source audio files and fills the session, timing and extras models. convert() hands
 * the destination to a registry, converts into dest/Converted, then copies what the fake writer
 * recorded before the registry is destroyed. Successful runs check the project, the lineage file
 * and the ledger. Refusals and failures check the problem's code, item, message and advice, and
 * that expect_nothing_published holds. Tests that install progress sinks, fault plans or the stop
 * flag do so inside in_child, which returns an empty string when the body passed.
 */
#include "core/pipeline/route_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors/cancellation.h"
#include "core/report/lineage.h"
#include "core/publication/publication_records.h"
#include "core/bytes/sha256.h"
#include "platform/fault_points.h"
#include "support/fake_adapters.h"
#include "support/in_child.h"

namespace porterly::core {
namespace {

namespace fs = std::filesystem;
using testing::FakeDestination;
using testing::FakeSource;
using testing::in_child;
using testing::read_file;
using testing::registry_with;
using testing::TempDir;
using testing::WriterFault;
using testing::write_file;

// Fixture shared by every pipeline test; each test mutates its models or its destination before
// calling convert().
class Pipeline : public ::testing::Test {
public:
    void SetUp() override {
        fs::create_directory(dir / "dest");
        // The large, recognisable kick file lets later checks compare the copy in Samples and the
        // untouched source byte for byte.
        write_file(dir / "source" / "kick.wav", std::string(100'000, 'k'));
        write_file(dir / "source" / "snare.wav", "snare");
        // Drums holds one note starting at tick 0 and lasting 480 ticks on channel 1; Bass has no
        // notes.
        session.tracks = {{"Drums", {{0, 480, 1, 36, 100}}}, {"Bass", {}}};
        // clip() places each clip at 960 times its track number, so kick starts at 0 on track 0
        // and snare at 960 on track 1.
        session.audio_clips = {clip("kick.wav", 0), clip("snare.wav", 1)};
        // The second point is a real tempo change at tick 3840, which the ledger reports when a
        // destination drops timing.
        timing.tempo_points = {{0, 120.0}, {3840, 90.0}};
        timing.time_signatures = {{0, 3, 4}};
        timing.markers = {{"Verse", 1920}};
        // One mix state per track: the "mix states" refusal case removes one and the conversion is
        // refused because they no longer match the tracks.
        timing.mix_states = {{0.5, -0.25, true, false, false}, {1.0, 0.0, false, false, true}};
        timing.levels_read = true;
        // A single volume lane on track 0 with points at tick 0 and tick 960.
        extras.lanes = {{{{{0, 0}, 0.5, false}, {{960, 0}, 1.0, true}}, VolumeTarget{}, 0}};
        // convert() moves the destination out, so every further conversion in a test must install
        // a new one first.
        destination = std::make_unique<FakeDestination>(testing::picky_destination());
    }
    AudioClip clip(const char* name, std::uint64_t track) const {
        AudioClip made;
        // The hash is computed from the bytes just written, so the reference matches the file on
        // disk.
        made.file = AudioFileRef{dir / "source" / name, sha256_hex(read_file(dir / "source" / name)), 1000, 48'000, 1};
        made.track = track;
        made.position = 960 * track;
        made.length = 960;
        return made;
    }
    fs::path output() const { return dir / "dest" / "Converted"; }
    // Converts the fixture session to the "live" destination at the given edition, writing to
    // output().
    Result<ConvertedSession> convert(std::string_view edition = "full") {
        // The registry takes ownership of the destination; kept is a raw pointer to the same fake
        // writer.
        auto [registry, kept] = registry_with(std::move(destination));
        writer = kept;
        Result<ConvertedSession> converted =
            convert_session(registry, session, timing, extras, start_lineage("logic", std::nullopt), "live", edition, output());
        // The registry owns the destination: keep what the test may still look at.
        written_names.clear();
        // written_session stays empty when the writer was never reached, so the names are gathered
        // only if it was.
        if (writer->written_session)
            for (const auto& track : writer->written_session->tracks) written_names.push_back(track.name);
        written_lanes = writer->written_lanes;
        written_timing = writer->written_timing;
        written_clips = writer->written_clips;
        // The registry is destroyed when convert returns, so the pointer is cleared instead of
        // being left to dangle.
        writer = nullptr;
        return converted;
    }
    // Nothing at the output, no workspace left, the source as it was.
    void expect_nothing_published() {
        EXPECT_FALSE(fs::exists(output()));
        // The workspace is created under dest, so an empty dest also shows that no workspace was
        // left behind.
        EXPECT_TRUE(fs::is_empty(dir / "dest"));
        EXPECT_EQ(read_file(dir / "source" / "kick.wav"), std::string(100'000, 'k'));
    }
    static void expect_unchanged_advice(const Problem& problem) {
        // The advice is printed on failure so a wrong prefix shows its whole text.
        EXPECT_TRUE(problem.advice.starts_with("Your project is not changed.")) << problem.advice;
    }

    TempDir dir;
    SessionModel session;
    TimingSet timing;
    SourceExtras extras;
    std::unique_ptr<FakeDestination> destination;
    FakeDestination* writer = nullptr;
    std::vector<std::string> written_names;
    std::vector<AutomationLane> written_lanes;
    TimingSet written_timing;
    std::vector<AudioClip> written_clips;
};

// Reads the session and timing back through FakeSource so the pipeline is fed what a source
// adapter returns.
TEST_F(Pipeline, ReadsThroughTheSourceAdapterAndPublishesTheWholeProject) {
    FakeSource source;
    source.session = session;
    source.timing = timing;
    session = source.read_session(dir / "source").value();
    timing = source.read_timing(dir / "source").value();

    auto converted = convert();
    ASSERT_TRUE(converted) << converted.error().message;
    EXPECT_EQ(converted->project_path, output() / "Set.als");
    // The fake writer's project file lists track names one per line, so this checks the names and
    // their order.
    EXPECT_EQ(read_file(output() / "Set.als"), "Drums\nBass\n");
    EXPECT_EQ(read_file(output() / "Samples" / "kick.wav"), std::string(100'000, 'k'));
    auto lineage = parse_lineage(read_file(output() / "porterly-lineage.json"));
    ASSERT_TRUE(lineage);
    // The lineage was started with no earlier lineage, so this is the first generation and the
    // chain runs from logic to live.
    EXPECT_EQ(lineage->generation, 1u);
    EXPECT_EQ(lineage->chain, (std::vector<std::string>{"logic", "live"}));
    // The lineage file on disk must equal the lineage returned in the result.
    EXPECT_EQ(*lineage, converted->lineage);
    EXPECT_EQ(converted->lineage_sentence, std::nullopt);
    EXPECT_EQ(converted->clips.size(), 2u);
    ASSERT_FALSE(converted->ledger.empty());
    EXPECT_EQ(converted->ledger[0].plain, "Names and order are kept.");
    // Only the output appeared; the workspace is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "dest"), fs::directory_iterator()), 1);
}

// Stage names must arrive in this order with nothing extra; the two counts passed to the sink are
// ignored.
TEST_F(Pipeline, ReportsItsStagesInOrder) {
    std::string failure = in_child([&]() -> std::string {
        std::vector<std::string> stages;
        install_progress_sink([&](std::string_view stage, std::uint64_t, std::uint64_t) { stages.emplace_back(stage); });
        if (!convert()) return "conversion failed";
        return stages == std::vector<std::string>{"checking", "writing", "finishing", "done"} ? "" : "wrong stages";
    });
    EXPECT_EQ(failure, "");
}

// Each writer fault must be refused with its own message, leave no output and no workspace, and
// tell the user their project is unchanged.
TEST_F(Pipeline, WriterFailuresPublishNothingAndRemoveTheWorkspace) {
    struct Case {
        WriterFault fault;
        ProblemCode code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {WriterFault::fail_mid_write, ProblemCode::refused, "The disk is full"},
        {WriterFault::leave_empty, ProblemCode::refused, "The new project holds no files"},
        {WriterFault::leave_symlink, ProblemCode::refused, "The new project holds a symbolic link, which Porterly does not publish"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A new destination per case, because convert() consumed the previous one.
        destination = std::make_unique<FakeDestination>(testing::picky_destination());
        destination->fault = c.fault;
        auto converted = convert();
        ASSERT_FALSE(converted);
        EXPECT_EQ(converted.error().code, c.code);
        EXPECT_EQ(converted.error().message, c.message);
        // Writer failures must not speak of anything being preserved.
        EXPECT_FALSE(converted.error().message.contains("preserved"));
        expect_unchanged_advice(converted.error());
        expect_nothing_published();
    }
}

TEST_F(Pipeline, EveryWrittenFileIsSynchronisedBeforeTheCommit) {
    // The first flush is the first journal's; the second is the first payload file's.
    std::string failure = in_child([&]() -> std::string {
        // Fails the second full_sync call with EIO.
        platform::install_fault_plan({"full_sync", "", 2, platform::FaultAction::fail, EIO});
        auto converted = convert();
        if (converted) return "published without synchronising the payload";
        // The failure must surface as a local file operation, not as some other problem.
        return converted.error().operation == "local file operation" ? "" : "unexpected problem: " + converted.error().message;
    });
    EXPECT_EQ(failure, "");
    // Checked after in_child returns, on the same directories the child used.
    expect_nothing_published();
}

// A failure to lock or to rename on the first call must be reported plainly, not as
// recovery_required, since nothing was published to recover.
TEST_F(Pipeline, FailuresWhilePreparingThePublicationLeaveNoWorkspace) {
    for (const char* call : {"lock_exclusive", "rename_replacing"}) {
        SCOPED_TRACE(call);
        std::string failure = in_child([&]() -> std::string {
            platform::install_fault_plan({call, "", 1, platform::FaultAction::fail, EIO});
            auto converted = convert();
            if (converted) return "published";
            if (converted.error().code == ProblemCode::recovery_required) return "sent to recovery with nothing to recover";
            return converted.error().advice.starts_with("Your project is not changed.") ? "" : "advice not prefixed";
        });
        EXPECT_EQ(failure, "");
        expect_nothing_published();
    }
}

// A folder already at the output path is refused, and its file survives untouched.
TEST_F(Pipeline, ExistingOutputIsRefusedAndKept) {
    write_file(output() / "mine.txt", "mine");
    auto converted = convert();
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().message, "Something is already saved as \"Converted\" in that place");
    EXPECT_EQ(read_file(output() / "mine.txt"), "mine");
    // Still one entry in dest: the user's folder, with no workspace beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "dest"), fs::directory_iterator()), 1);
}

// Tempos and grids that would break later arithmetic must be refused before any writing, whether
// on the session tempo or on a tempo point.
TEST_F(Pipeline, UnusableTempoOrGridIsRefusedBeforeAnyArithmetic) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double tempo;
        double point_bpm;
        std::uint32_t grid;
        const char* message;
    };
    const char* tempo_message = "A tempo in this session is outside what Porterly can write (20 to 400 beats a minute)";
    const std::vector<Case> cases = {
        {"zero tempo", 0.0, 120.0, 960, tempo_message},
        {"negative tempo", -120.0, 120.0, 960, tempo_message},
        {"NaN tempo", nan, 120.0, 960, tempo_message},
        {"infinite tempo", inf, 120.0, 960, tempo_message},
        {"NaN point", 120.0, nan, 960, tempo_message},
        {"zero point", 120.0, 0.0, 960, tempo_message},
        {"zero grid", 120.0, 120.0, 0, "The note grid of this session has no steps, so its times cannot be converted safely"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        destination = std::make_unique<FakeDestination>(testing::picky_destination());
        // Because "pro_tools" is used here, these cases call convert_session directly instead of
        // convert(), which always targets "live".
        destination->id = "pro_tools";  // the size estimate of this destination divides by tempo and grid
        session.tempo = c.tempo;
        session.ticks_per_quarter = c.grid;
        timing.tempo_points = {{0, c.point_bpm}};
        auto [registry, kept] = registry_with(std::move(destination));
        auto converted = convert_session(registry, session, timing, extras, start_lineage("logic", std::nullopt),
                                         "pro_tools", "full", output());
        ASSERT_FALSE(converted);
        EXPECT_EQ(converted.error().item, "tempo, time signature and mix");
        EXPECT_EQ(converted.error().message, c.message);
        expect_unchanged_advice(converted.error());
        // The writer was never called.
        EXPECT_FALSE(kept->written_session);
        expect_nothing_published();
    }
}

// The source grid is 1000 times finer than the destination's, so nearby changes can collapse onto
// one destination tick.
TEST_F(Pipeline, ChangesThatMeetOnTheDestinationGridAreRefused) {
    session.ticks_per_quarter = 960'000;
    destination->grid = 960;

    // Tick 100 rescales to 100 × 960 / 960000 = 0.1, which rounds to tick 0, the same tick as the
    // first point.
    timing.tempo_points = {{0, 120.0}, {100, 100.0}};  // both fall on tick 0 of the coarser grid
    auto converted = convert();
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().message,
              "Two tempo or time signature changes fall on the same beat of this program's grid, so the session cannot "
              "be converted safely");
    expect_nothing_published();

    timing.tempo_points = {{0, 120.0}};
    // Tick 10 likewise rescales to 0.01, which rounds to 0 and collides with the first signature.
    timing.time_signatures = {{0, 4, 4}, {10, 3, 4}};
    destination = std::make_unique<FakeDestination>(testing::picky_destination());
    destination->grid = 960;
    EXPECT_FALSE(convert());

    timing.time_signatures = {{0, 4, 4}};
    // Both lane points end up on the same place of the destination grid.
    extras.lanes = {{{{{0, 0}, 0.5, false}, {{0, 1}, 1.0, false}}, VolumeTarget{}, 0}};
    destination = std::make_unique<FakeDestination>(testing::picky_destination());
    destination->grid = 960;
    converted = convert();
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().item, "automation");
    EXPECT_EQ(converted.error().message,
              "Two points of a volume lane fall on the same place on this program's grid, so the session cannot be "
              "converted safely");
    expect_nothing_published();
}

// Converting with a coarser grid, track naming and distinct names changes the working copy:
// positions are rescaled, names filled in and made unique.
TEST_F(Pipeline, WorkingCopyIsMovedToTheDestinationGridAndNamed) {
    session.ticks_per_quarter = 960'000;
    // The unnamed track gets a default name and the second "A" is given a suffix.
    session.tracks = {{"", {{1000, 100, 1, 60, 90}}}, {"A", {}}, {"A", {}}};
    session.audio_clips = {clip("kick.wav", 1)};
    // Tick 960000 is one quarter at the source grid and becomes tick 960 at the destination grid.
    timing.tempo_points = {{0, 120.0}, {960'000, 90.0}};
    timing.mix_states = {};
    // The volume lane belongs to track 2; the second lane is a send level lane.
    extras.lanes = {{{{{0, 0}, 0.5, false}, {{480'000, 0}, 1.0, true}}, VolumeTarget{}, 2},
                    {{{{0, 0}, 0.5, false}}, SendLevelTarget{1}, 0}};
    destination->grid = 960;
    destination->track_names = true;
    destination->distinct_names = true;

    auto converted = convert();
    ASSERT_TRUE(converted) << converted.error().message;
    EXPECT_EQ(written_names, (std::vector<std::string>{"Track 1", "A", "A 2"}));
    EXPECT_EQ(converted->ticks_per_quarter, 960u);
    // Start 1000 rescales to exactly 1000 × 960 / 960000 = 1; the note's written length is 1.
    EXPECT_EQ(converted->tracks[0].notes[0].start, 1u);
    EXPECT_EQ(converted->tracks[0].notes[0].length, 1u);
    EXPECT_EQ(written_timing.tempo_points[1].position, 960u);
    ASSERT_EQ(written_lanes.size(), 1u);  // the send level lane is refused by this destination
    // 480000 source ticks become 480 destination ticks.
    EXPECT_EQ(written_lanes[0].points[1].time, (AutomationTime{480, 0}));
    auto midi = std::find_if(converted->ledger.begin(), converted->ledger.end(),
                             [](const Entry& e) { return e.element == Element::midi_notes; });
    EXPECT_EQ(midi->fate, Fate::approximated);
    // The start lands exactly on tick 1; the end does not.
    EXPECT_TRUE(midi->plain.ends_with("1 note position was moved to the nearest 1/960 of a beat, which this program's grid can hold."));
}

// What the destination does not carry never reaches its writer, and the report says so.
TEST_F(Pipeline, WriterGetsOnlyWhatTheDestinationCarries) {
    // With the default picky destination, every clip and both tempo points reach the writer.
    auto converted = convert();
    ASSERT_TRUE(converted) << converted.error().message;
    EXPECT_EQ(written_clips.size(), 2u);
    EXPECT_EQ(written_timing.tempo_points.size(), 2u);
    EXPECT_EQ(converted->clips.size(), 2u);

    destination = std::make_unique<FakeDestination>(testing::picky_destination());
    destination->audio = false;
    destination->timing = false;
    // Without this removal the second run would be refused because its output already exists.
    fs::remove_all(output());
    converted = convert();
    ASSERT_TRUE(converted) << converted.error().message;
    EXPECT_TRUE(written_clips.empty());
    // With timing off, the writer receives an empty TimingSet.
    EXPECT_EQ(written_timing, TimingSet{});
    EXPECT_TRUE(converted->clips.empty());
    auto entry = [&](Element element) {
        return *std::find_if(converted->ledger.begin(), converted->ledger.end(),
                             [&](const Entry& e) { return e.element == element; });
    };
    EXPECT_EQ(entry(Element::audio_regions),
              (Entry{Element::audio_regions, Fate::lost,
                     "2 audio regions are not carried because this format's writer does not carry audio yet."}));
    // Two tempo points make one tempo change, which is reported as lost.
    EXPECT_EQ(entry(Element::tempo_map),
              (Entry{Element::tempo_map, Fate::lost,
                     "1 tempo change is not carried over; the first tempo is used throughout."}));
    EXPECT_EQ(entry(Element::markers).fate, Fate::lost);
}

// Each refusal must happen before writing, leave nothing behind, and carry the expected item and
// message.
TEST_F(Pipeline, RefusalsBeforeWritingTouchNothing) {
    struct Case {
        const char* what;
        std::function<void(Pipeline&)> change;
        std::string_view edition;
        std::string item;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no such destination", [](Pipeline& p) { p.destination->id = "cubase"; }, "full", "live",
         "Porterly cannot write this kind of session yet"},
        {"unknown edition", [](Pipeline&) {}, "enterprise", "live enterprise", "Porterly has no limits on record for this edition"},
        {"too many tracks", [](Pipeline& p) { p.session.tracks.resize(9); p.timing.mix_states.clear(); }, "unknown", "Live Unknown",
         "Live Unknown holds 8 tracks and this session has more. Nothing was written"},
        {"time signature", [](Pipeline& p) { p.timing.time_signatures = {{0, 4, 64}}; }, "full",
         "tempo, time signature and mix", "A time signature in this session is not one Porterly can write"},
        {"mix states", [](Pipeline& p) { p.timing.mix_states.pop_back(); }, "full", "tempo, time signature and mix",
         "The mixer settings do not match the tracks"},
        {"plug-in chain", [](Pipeline& p) { p.extras.plugins.chains = {{std::nullopt, {}, 7}}; }, "full", "plug-ins",
         "A plugin chain names a track the session does not have. Your project is not changed"},
        {"automation", [](Pipeline& p) { p.extras.lanes[0].track = 5; }, "full", "automation",
         "Some automation belongs to a track that is not in the session"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the fixture models and installs a new destination, since the previous case
        // changed them and consumed it.
        SetUp();
        c.change(*this);
        auto [registry, kept] = registry_with(std::move(destination));
        auto converted =
            convert_session(registry, session, timing, extras, start_lineage("logic", std::nullopt), "live", c.edition, output());
        ASSERT_FALSE(converted);
        EXPECT_EQ(converted.error().item, c.item);
        EXPECT_EQ(converted.error().message, c.message);
        expect_unchanged_advice(converted.error());
        expect_nothing_published();
    }
}

TEST_F(Pipeline, StopBeforePublishingLeavesNothing) {
    std::string failure = in_child([&]() -> std::string {
        // The stop flag is raised before conversion starts, so the result must be a cancellation.
        raise_stop_flag();
        auto converted = convert();
        return !converted && converted.error().code == ProblemCode::cancelled ? "" : "not stopped";
    });
    EXPECT_EQ(failure, "");
    expect_nothing_published();
}

}  // namespace
}  // namespace porterly::core
