// A worker reviews and converts a Pro Tools session with audio and MIDI into a REAPER project,
// which reads back through our own REAPER reader.

#include <gtest/gtest.h>

#include "core/adapters/adapter_registry.h"
#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "desktop/worker/project_review.h"
#include "formats/registry.h"
#include "pro_tools/midi_session.h"
#include "support/wav_fixture.h"
#include "support/temp_dir.h"
#include "worker_job.h"

namespace porterly {
namespace {

namespace fs = std::filesystem;
using namespace pro_tools::testing;

// A Pro Tools session is built in memory with one audio track and one MIDI track, and written
// beside its WAV. The test converts it to REAPER with a revision computed directly, then reads the
// result back through the registry's REAPER source adapter to check the tracks, tempo, clip and
// note.
TEST(WorkerProToolsSource, ASessionWithAudioAndMidiBecomesAReaperProject) {
    testing::TempDir dir;
    const fs::path job = dir / "jobs" / "1700000000000000003";
    const fs::path source = dir / "Song" / "Song.ptx";

    CompSessionSpec spec;
    spec.tempo = 100.0;
    spec.takes = {{"Vox 1", {{"Vox.1", {SpecClip{"a", 48000, 0, 24000}}}}}};
    spec.tracks = {{"Vox", 1, {0}}, {"Keys", 2, {}, std::nullopt, 0x261e}};
    SessionBuilder session = comp_session(spec);
    MidiSpec midi;
    midi.tables = {{SpecNote{0, 960, 60, 100}}};
    midi.regions = {{"Riff", 960, 0}};
    midi.playlists = {{"Keys", {{0, 0}}}};
    add_midi_blocks(session, midi);
    // The session bytes go to Song/Song.ptx, and its audio goes into an Audio Files folder beside
    // it.
    testing::write_file(source, std::string(pro_tools::char_view(session.stored())));
    testing::write_file(dir / "Song" / "Audio Files" / "Vox.wav", reaper::testing::wav_file(48000, 1, 96000));

    // The revision is computed here rather than by an Inspect job, and it travels in the Convert
    // request.
    const auto revision = desktop::review_revision(source);
    ASSERT_TRUE(revision) << revision.error().message;
    const desktop::Request request{desktop::Request::Convert{
        .from = "pro_tools", .to = "reaper", .source = source, .output = dir / "copy", .revision = *revision}};
    const desktop::Reply reply = testing::run_job(job, request);
    const auto* converted = std::get_if<desktop::Reply::Converted>(&reply.value);
    ASSERT_NE(converted, nullptr) << testing::read_file(job / "reply.json");
    EXPECT_EQ(converted->result.filename(), "session.rpp");

    // Reading through the registered REAPER adapter checks the copy as a later conversion from
    // REAPER would see it.
    const core::AdapterRegistry registry = formats::build_adapter_registry();
    const auto copy = core::find_source_adapter(registry, "reaper")->read_session(converted->result);
    ASSERT_TRUE(copy) << copy.error().message;
    ASSERT_EQ(copy->tracks.size(), 2u);
    EXPECT_EQ(copy->tracks[0].name, "Vox");
    EXPECT_EQ(copy->tracks[1].name, "Keys");
    EXPECT_EQ(copy->tempo, 100.0);
    ASSERT_EQ(copy->audio_clips.size(), 1u);
    // The single audio clip lands on the first track, Vox, and the one MIDI note, key 60, lands on
    // Keys.
    EXPECT_EQ(copy->audio_clips[0].track, 0u);
    ASSERT_EQ(copy->tracks[1].notes.size(), 1u);
    EXPECT_EQ(copy->tracks[1].notes[0].key, 60);
}

}  // namespace
}  // namespace porterly
