// An inspect request for a Pro Tools session with "from" set takes the generic review through
// the registered Pro Tools reader.

#include <gtest/gtest.h>

#include "desktop/worker/project_review.h"
#include "formats/registry.h"
#include "pro_tools/midi_session.h"
#include "support/temp_dir.h"

namespace porterly::desktop {
namespace {

TEST(ProToolsReview, GenericReviewReadsTheSessionThroughTheProToolsReader) {
    using namespace pro_tools::testing;
    testing::TempDir dir;
    MidiSpec midi;
    midi.tempo = 97.0;
    // The session has one MIDI table of three 480-tick notes, one 1920-tick region and one
    // playlist, so the review should count 1 track, 3 notes and 1 region at tempo 97.
    midi.tables = {{SpecNote{0, 480, 60, 100}, SpecNote{480, 480, 62, 100}, SpecNote{960, 480, 64, 100}}};
    midi.regions = {{"Riff", 1920, 0}};
    midi.playlists = {{"Keys", {{0, 0}}}};
    // The stored bytes are both written to disk and kept, so the revision can be compared against
    // the exact same document.
    const std::string stored(pro_tools::char_view(midi_session(midi).stored()));
    testing::write_file(dir / "Song.ptx", stored);

    Request::Inspect request{.source = dir / "Song.ptx", .from = "pro_tools", .to = "reaper"};
    // Setting "from" sends the inspect request down the generic branch instead of a
    // format-specific one.
    EXPECT_EQ(review_branch(request), ReviewBranch::generic);
    const auto review = review_generic_project(formats::build_adapter_registry(), request);
    ASSERT_TRUE(review) << review.error().item << ": " << review.error().message;
    // The revision is derived from the exact bytes on disk.
    EXPECT_EQ(review->revision, revision_of_document(stored));
    EXPECT_EQ(review->tracks, 1u);
    EXPECT_EQ(review->midi_notes, 3u);
    EXPECT_EQ(review->midi_regions, 1u);
    EXPECT_EQ(review->audio_clips, 0u);
    EXPECT_EQ(review->tempo, 97);
    ASSERT_TRUE(review->plugins);
    EXPECT_EQ(review->plugins->source, "Pro Tools");
}

}  // namespace
}  // namespace porterly::desktop
