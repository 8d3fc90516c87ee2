/*
 * Checks the worker's project review: the revision string taken from a project file or from a
 * bundle's inner ProjectData document, the rounding of tempo for display, the choice of review
 * branch from a request, the generic review, and the outcome line for each plug-in. Most
 * generic-review tests share the GenericReview fixture and pass a scripted session, plug-in set or
 * timing to testing::fake_registry. Errors from those scripts must come back unchanged, and a
 * cancel must stay apart from an unreadable project. One test reads a real sample set through
 * formats::build_adapter_registry, so its counts come from a real reader.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/errors/cancellation.h"
#include "desktop/worker/plugin_review.h"
#include "desktop/worker/project_review.h"
#include "support/fake_adapters.h"
#include "formats/registry.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;
using desktop::Request;
using desktop::ReviewBranch;

// A revision is the hash text, a hyphen, then the byte count of the document, so "abc" ends in -3
// and the 100-byte string ends in -100.
TEST(ReviewRevision, SipHashOfLengthThenBytes) {
    // Known answers of SipHash-1-3 with zero keys over the 8-byte length and the bytes.
    std::string hundred;
    // Builds the bytes 0, 1, … 99 in order, so the case covers every byte value below 100,
    // including zero.
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>(i);
    EXPECT_EQ(desktop::revision_of_document(""), "bd60acb658c79e45-0");
    EXPECT_EQ(desktop::revision_of_document("abc"), "4aa3e4b34416e6c9-3");
    EXPECT_EQ(desktop::revision_of_document(hundred), "de5159da12a0a774-100");
}

// A plain file is hashed as it stands, while a .logicx folder is hashed through
// Alternatives/000/ProjectData, so both give the same revision for the same three bytes.
TEST(ReviewRevision, ReadsTheFileOrTheBundlesProjectData) {
    testing::TempDir dir;
    testing::write_file(dir / "song.rpp", "abc");
    EXPECT_EQ(desktop::review_revision(dir / "song.rpp").value(), "4aa3e4b34416e6c9-3");

    fs::create_directories(dir / "song.logicx" / "Alternatives" / "000");
    testing::write_file(dir / "song.logicx" / "Alternatives" / "000" / "ProjectData", "abc");
    EXPECT_EQ(desktop::review_revision(dir / "song.logicx").value(), "4aa3e4b34416e6c9-3");

    // A missing file fails with a user-facing problem whose detail still carries the system's
    // error text, errno 2 being "no such file".
    auto missing = desktop::review_revision(dir / "gone.rpp");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().operation, "review session");
    EXPECT_EQ(missing.error().item, (dir / "gone.rpp").native());
    EXPECT_EQ(missing.error().message, "This project could not be read");
    EXPECT_EQ(missing.error().advice,
              "Check that the project is saved and that Porterly may read it, then review it again");
    EXPECT_NE(missing.error().detail.find("(os error 2)"), std::string::npos);

    // A bundle without its project document cannot be reviewed either.
    fs::create_directory(dir / "empty.logicx");
    // An empty bundle gives the same general message as a missing file, since its ProjectData is
    // absent.
    EXPECT_EQ(desktop::review_revision(dir / "empty.logicx").error().message, "This project could not be read");
}

// The size limit and the refusal of a FIFO both show up as a read failure rather than a hang or a
// huge allocation.
TEST(ReviewRevision, ReadsWithinTheCapAndNeverWaitsOnASpecialFile) {
    testing::TempDir dir;
    // One byte past the 64 MiB cap, as a hole in the file.
    testing::write_file(dir / "huge.rpp", "");
    // 64 × 1024 × 1024 is 67,108,864, so 67,108,865 is the smallest length refused, and truncate
    // reaches it without writing any data.
    ASSERT_EQ(::truncate((dir / "huge.rpp").c_str(), 67'108'865), 0);
    auto huge = desktop::review_revision(dir / "huge.rpp");
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().message, "This project could not be read");
    // Over the cap, the message stays the general one while the detail names the cause.
    EXPECT_EQ(huge.error().detail, "This file holds more project information than Porterly can read");

    // Opening a FIFO for reading blocks until a writer appears, so this case would hang unless
    // review_revision keeps from waiting on it.
    ASSERT_EQ(::mkfifo((dir / "pipe.rpp").c_str(), 0600), 0);
    auto pipe = desktop::review_revision(dir / "pipe.rpp");
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().message, "This project could not be read");
}

TEST(ReviewRevision, AStopIsPassedOnAsACancel) {
    testing::TempDir dir;
    testing::write_file(dir / "song.rpp", "abc");
    // The lambda maps success to a fixed text, a cancel to "" and any other error to its message,
    // so only a result passed on as core::cancelled_problem() gives the expected empty string.
    EXPECT_EQ(testing::in_child([&]() -> std::string {
                  core::raise_stop_flag();
                  auto revision = desktop::review_revision(dir / "song.rpp");
                  if (revision) return "read after the stop";
                  return revision.error() == core::cancelled_problem() ? "" : revision.error().message;
              }),
              "");
}

// Traces: 1200 clamps to 999, 0.2 rounds to 0 and is raised to 1, 120.5 goes up to 121, 119.4 goes
// down to 119, -4 becomes 1, 999.5 would round to 1000 and is cut to 999, NaN gives 1 and infinity
// gives 999.
TEST(ReviewTempo, RoundsHalfAwayFromZeroAndHoldsToTheShownRange) {
    const std::pair<double, std::uint16_t> cases[] = {
        {1200, 999}, {0.2, 1}, {120.5, 121}, {119.4, 119}, {-4, 1}, {999.5, 999},
        {std::numeric_limits<double>::quiet_NaN(), 1}, {std::numeric_limits<double>::infinity(), 999},
    };
    // The tempo is streamed on failure so the failing case can be identified.
    for (auto [tempo, shown] : cases) EXPECT_EQ(desktop::review_tempo(tempo), shown) << tempo;
}

// A set `from` chooses the generic branch even when a comp destination is present; clearing it
// makes the comp destination decide.
TEST(ReviewBranch, ChosenByTheRequestFields) {
    Request::Inspect generic{.source = "/a/b.ptx", .comp_destination = desktop::CompDestination::live_rendered_audio,
                             .from = "pro_tools"};
    EXPECT_EQ(desktop::review_branch(generic), ReviewBranch::generic);
    generic.from.reset();
    EXPECT_EQ(desktop::review_branch(generic), ReviewBranch::comp);
    // The .PTX case is uppercase, so the extension test ignores case; "/a/ptx" has no extension at
    // all and falls to the logic branch.
    EXPECT_EQ(desktop::review_branch(Request::Inspect{.source = "/a/Song.PTX"}), ReviewBranch::pro_tools);
    EXPECT_EQ(desktop::review_branch(Request::Inspect{.source = "/a/Song.logicx"}), ReviewBranch::logic);
    EXPECT_EQ(desktop::review_branch(Request::Inspect{.source = "/a/ptx"}), ReviewBranch::logic);
}

// Builds an entry with only name, role and format set; its settings stay at their default, which
// the no_settings case below relies on.
core::PluginEntry plugin(std::string name, core::PluginRole role = core::PluginRole::audio_effect,
                        core::PluginFormat format = core::PluginFormat::vst3) {
    core::PluginEntry entry;
    entry.name = std::move(name);
    entry.role = role;
    entry.format = format;
    return entry;
}

// The tempo 119.6 is chosen so the review must round it to 120.
core::SessionModel three_tracks() {
    core::SessionModel session;
    session.tracks = {{"Bass", {}}, {"Keys", {}}, {"Drums", {}}};
    session.tempo = 119.6;
    return session;
}

// Writes "abc" as the source so the expected revision matches the plain-file case above; the
// request names a `from` but no `to`, which the plug-in test adds itself.
struct GenericReview : ::testing::Test {
    testing::TempDir dir;
    fs::path source = dir / "song.rpp";
    Request::Inspect request{.source = source, .from = "reaper"};
    GenericReview() { testing::write_file(source, "abc"); }
};

// The review has no plugins or volume section here, and with clips that were never given a rate it
// reports 48,000.
TEST_F(GenericReview, CountsTracksClipsAndNotes) {
    core::SessionModel session = three_tracks();
    session.audio_clips.resize(2);
    auto empty = desktop::review_generic_project(testing::fake_registry(testing::FakeSourceScript{.session = session}, {}),
                                                 request);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_EQ(empty->revision, "4aa3e4b34416e6c9-3");
    EXPECT_EQ(empty->tracks, 3u);
    EXPECT_EQ(empty->audio_clips, 2u);
    EXPECT_EQ(empty->midi_notes, 0u);
    EXPECT_EQ(empty->midi_regions, 0u);
    EXPECT_EQ(empty->tempo, 120);
    EXPECT_EQ(empty->sample_rate, 48'000u);
    EXPECT_FALSE(empty->plugins);
    EXPECT_FALSE(empty->volume);

    // Four notes on one track and one on another give 5 notes and 2 regions.
    session.tracks[1].notes.resize(4);
    session.tracks[2].notes.resize(1);
    auto with_notes = desktop::review_generic_project(
        testing::fake_registry(testing::FakeSourceScript{.session = session}, {}), request);
    EXPECT_EQ(with_notes->midi_notes, 5u);
    EXPECT_EQ(with_notes->midi_regions, 2u);  // one region for each track with notes
}

// Two clips at 44,100 report that rate; once one is 48,000 and the destination is "reaper", the
// review fails instead.
TEST_F(GenericReview, TellsTheAudiosRateAndRefusesMixedRatesBeforeAConversionToReaper) {
    core::SessionModel session = three_tracks();
    session.audio_clips.resize(2);
    session.audio_clips[0].file.edit().sample_rate = 44'100;
    session.audio_clips[1].file.edit().sample_rate = 44'100;
    auto review = desktop::review_generic_project(
        testing::fake_registry(testing::FakeSourceScript{.session = session}, {}), request);
    ASSERT_TRUE(review) << review.error().message;
    EXPECT_EQ(review->sample_rate, 44'100u);

    session.audio_clips[1].file.edit().sample_rate = 48'000;
    Request::Inspect to_reaper = request;
    to_reaper.to = "reaper";
    auto mixed = desktop::review_generic_project(
        testing::fake_registry(testing::FakeSourceScript{.session = session}, {}), to_reaper);
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error().message,
              "The audio files use different sample rates, which one REAPER project cannot mix here");
    EXPECT_EQ(mixed.error().advice, "Your project is not changed. Bring the audio files to one sample rate, then "
                                    "convert again");
}

// "Absent." is marked not_in_source and skipped, and of the four lost notes only the first three,
// "One.", "Three." and "Four.", are appended after the fixed advice.
TEST_F(GenericReview, AdvisoryTakesTheFirstThreeNotesThatSaySomething) {
    core::SessionModel session = three_tracks();
    for (std::string text : {"One.", "Absent.", "Three.", "Four.", "Five."})
        session.notes.push_back({core::Element::fades, text == "Absent." ? core::Fate::not_in_source : core::Fate::lost,
                                 text});
    auto review = desktop::review_generic_project(
        testing::fake_registry(testing::FakeSourceScript{.session = session}, {}), request);
    EXPECT_EQ(review->processing_advisory,
              "Instruments, mixer settings, routing and processing stay in your original project. Check the sound of "
              "every track. One. Three. Four.");
}

// The fake registry serves no "logic" reader, so the refusal names the format as its item under
// the "convert session" operation.
TEST_F(GenericReview, RefusesAnUnknownSourceAndPassesReaderProblemsOn) {
    request.from = "logic";
    auto unknown = desktop::review_generic_project(testing::fake_registry(testing::FakeSourceScript{}, {}), request);
    EXPECT_EQ(unknown.error().operation, "convert session");
    EXPECT_EQ(unknown.error().item, "logic");
    EXPECT_EQ(unknown.error().message, "Porterly cannot read this kind of session yet");

    request.from = "reaper";
    core::Problem damaged = core::refuse("read REAPER project", "song.rpp", "The project is damaged", "Save it again");
    auto failed = desktop::review_generic_project(
        testing::fake_registry(testing::FakeSourceScript{.session = std::unexpected(damaged)}, {}), request);
    // A reader's own problem must pass through equal, not be rewritten into a general review
    // error.
    EXPECT_EQ(failed.error(), damaged);
}

// Both chains share key 1, so they yield one line; elsewhere is 2 built-in plus 1 unclassified,
// giving 3.
TEST_F(GenericReview, PluginsAreReviewedForTheDestinationOrExplainedWhenUnreadable) {
    request.to = "reaper";
    core::PluginSet plugins;
    plugins.chains.push_back({.key = 1, .entries = {plugin("Comp")}, .track = 0});
    plugins.chains.push_back({.key = 1, .entries = {plugin("Comp again")}, .track = 0});
    plugins.elsewhere_built_in = 2;
    plugins.elsewhere_unclassified = 1;
    plugins.unreadable = 4;
    auto review = desktop::review_generic_project(
        testing::fake_registry(testing::FakeSourceScript{.session = three_tracks(), .plugins = plugins},
                               testing::FakeDestinationScript{}),
        request);
    ASSERT_TRUE(review) << review.error().message;
    ASSERT_TRUE(review->plugins);
    EXPECT_EQ(review->plugins->source, "REAPER");
    EXPECT_EQ(review->plugins->destination, "REAPER");
    EXPECT_FALSE(review->plugins->editing_alternative);
    ASSERT_EQ(review->plugins->review.lines.size(), 1u);  // the chain listed twice counts once
    EXPECT_EQ(review->plugins->review.lines[0].outcome, desktop::PluginOutcome::kept_with_settings);
    EXPECT_EQ(review->plugins->review.elsewhere, 3u);
    EXPECT_EQ(review->plugins->review.unreadable, 4u);

    core::Problem unreadable = core::refuse("read plugins", "song.rpp", "Damaged", "Save again");
    auto without = desktop::review_generic_project(
        testing::fake_registry(
            testing::FakeSourceScript{.session = three_tracks(), .plugins = std::unexpected(unreadable)},
            testing::FakeDestinationScript{}),
        request);
    // Unreadable plug-ins do not fail the review; plugins is left empty and the advisory explains
    // why and how to recover.
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->plugins);
    EXPECT_TRUE(without->processing_advisory.ends_with(
        " The plugins in this project could not be read, so this review cannot say which would carry. Your project "
        "is not changed. Save it again in REAPER, then review it again. The new copy needs about 11 MB of free "
        "space."));
    // The first review has no reader notes, so the size sentence directly follows the fixed
    // advice.
    EXPECT_TRUE(review->processing_advisory.ends_with("every track. The new copy needs about 11 MB of free space."));

    // Without the timing there is no size to tell, and the review still answers.
    auto no_timing = desktop::review_generic_project(
        testing::fake_registry(testing::FakeSourceScript{.session = three_tracks(), .timing = std::unexpected(unreadable)},
                               testing::FakeDestinationScript{}),
        request);
    // Timing that cannot be read only drops the size sentence; the advice ends at "every track.".
    ASSERT_TRUE(no_timing);
    EXPECT_TRUE(no_timing->processing_advisory.ends_with("every track.")) << no_timing->processing_advisory;

    // A stop during the plug-in read is the user's cancel, not an unreadable project.
    auto stopped = desktop::review_generic_project(
        testing::fake_registry(
            testing::FakeSourceScript{.session = three_tracks(), .plugins = std::unexpected(core::cancelled_problem())},
            testing::FakeDestinationScript{}),
        request);
    // A cancel in the plug-in read fails the whole review, unlike the unreadable case above.
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), core::cancelled_problem());

    // The fake registry provides no "live" writer, so asking for that destination is refused.
    request.to = "live";
    EXPECT_EQ(desktop::review_generic_project(
                  testing::fake_registry(testing::FakeSourceScript{.session = three_tracks()}, testing::FakeDestinationScript{}),
                  request)
                  .error()
                  .message,
              "Porterly cannot write this kind of session yet");
}

// A real Live 9 set reviewed through the registered Live reader, for a REAPER copy.
TEST(LiveSetReview, CountsTheArrangementAndAdvisesWithTheReadersNotes) {
    // Uses a real sample from testing::samples_dir(); the counts below are fixed by that file.
    Request::Inspect request{.source = testing::samples_dir() / "als" / "dawtool__live9-live9-patch-markers-noauto.als",
                             .from = "live",
                             .to = "reaper"};
    // With both `from` and `to` set, the generic branch is expected, which review_project must
    // route to.
    ASSERT_EQ(desktop::review_branch(request), ReviewBranch::generic);
    auto review = desktop::review_project(formats::build_adapter_registry(), request);
    ASSERT_TRUE(review) << review.error().message;
    // The review's revision must equal the one computed straight from the set file.
    EXPECT_EQ(review->revision, desktop::review_revision(request.source).value());
    EXPECT_EQ(review->tracks, 24u);
    EXPECT_EQ(review->midi_notes, 1149u);
    EXPECT_EQ(review->midi_regions, 7u);  // the tracks that hold notes
    EXPECT_EQ(review->tempo, 135);
    ASSERT_TRUE(review->plugins);
    EXPECT_EQ(review->plugins->source, "Live");
    EXPECT_TRUE(review->processing_advisory.starts_with(
        "Instruments, mixer settings, routing and processing stay in your original project. Check the sound of every "
        "track. 6 clips in Session View were not carried."))
        << review->processing_advisory;
}

// Each case pairs a scripted destination and an entry with the expected outcome and reason; a
// reason is only given for not_carried.
TEST(PluginLine, OutcomeAndReasonFollowWhatTheDestinationTakes) {
    using desktop::PluginOutcome;
    using desktop::PluginReason;
    core::PluginEntry effect = plugin("Verb");
    core::PluginEntry instrument = effect;
    instrument.role = core::PluginRole::instrument;
    core::PluginEntry built_in = effect;
    built_in.format = core::PluginFormat::built_in;
    core::PluginEntry bad_name = effect;
    // bad_name's bytes cannot be used as a display name, so the line must fall back to a fixed
    // text.
    bad_name.name = "\xff\xfe";

    auto line = [](const testing::FakeDestinationScript& script, const core::PluginEntry& entry) {
        return desktop::review_plugin_line(testing::FakeDestination(script), entry);
    };
    // Acceptance rules passed as `accepts`: one requires settings, one admits effects only, and
    // one refuses everything.
    auto settings_only = [](const core::PluginEntry& entry) { return entry.settings.has_value(); };
    auto effects_only = [](const core::PluginEntry& entry) { return entry.role == core::PluginRole::audio_effect; };
    auto nothing = [](const core::PluginEntry&) { return false; };

    struct Case {
        testing::FakeDestinationScript writer;
        core::PluginEntry entry;
        PluginOutcome outcome;
        std::optional<PluginReason> why;
    };
    // Order of reasons in the table: a destination without plug-ins gives built_in for built-in
    // entries and otherwise destination; when nothing is accepted, built_in still wins for
    // built-ins and format wins over role for instruments; role only appears when the destination
    // accepts effects.
    const Case cases[] = {
        {{.plugins = false}, effect, PluginOutcome::not_carried, PluginReason::destination},
        {{.plugins = false}, built_in, PluginOutcome::not_carried, PluginReason::built_in},
        {{}, effect, PluginOutcome::kept_with_settings, std::nullopt},
        {{.keeps_settings = false}, effect, PluginOutcome::placed_without_settings, std::nullopt},
        {{.accepts = nothing}, built_in, PluginOutcome::not_carried, PluginReason::built_in},
        {{.accepts = settings_only}, effect, PluginOutcome::not_carried, PluginReason::no_settings},
        {{.accepts = nothing}, effect, PluginOutcome::not_carried, PluginReason::format},
        {{.accepts = effects_only}, instrument, PluginOutcome::not_carried, PluginReason::role},
        {{.accepts = nothing}, instrument, PluginOutcome::not_carried, PluginReason::format},
    };
    for (const Case& c : cases) {
        auto reviewed = line(c.writer, c.entry);
        // The format is streamed as an int so that failures say which enumerator was involved.
        EXPECT_EQ(reviewed.outcome, c.outcome) << c.entry.name << " " << static_cast<int>(c.entry.format);
        EXPECT_EQ(reviewed.why, c.why);
    }
    // Role and format are reported as the lowercase enumerator names.
    EXPECT_EQ(line({}, instrument).role, "instrument");
    EXPECT_EQ(line({}, effect).format, "vst3");
    EXPECT_EQ(line({}, built_in).format, "built_in");
    EXPECT_EQ(line({}, bad_name).name, "Unnamed plugin");
}

}  // namespace
}  // namespace porterly
