// Written sessions and the embedded templates read back through our own MIDI reader: the
// tracks, their names, every note on the template grid and the tempo.

#include <gtest/gtest.h>

#include "pro_tools/midi/midi_reader.h"
#include "pro_tools/templates/embedded_templates.h"
#include "pro_tools/writer/session_writer.h"

namespace porterly::pro_tools {
namespace {

constexpr std::uint32_t native_grid = 960'000;

// Both embedded templates must parse with the strict MIDI-only reader. The track template gives
// one empty track. The region template gives one note at position 0 lasting exactly one quarter
// (960,000 ticks), with nothing unplaced.
TEST(WrittenReadBack, TemplatesPassTheStrictMidiReader) {
    auto track = read_pro_tools_midi_only(track_template_file());
    ASSERT_TRUE(track) << track.error().item << ": " << track.error().message;
    ASSERT_EQ(track->tracks.size(), 1u);
    EXPECT_TRUE(track->tracks[0].notes.empty());
    EXPECT_EQ(track->ticks_per_quarter, native_grid);
    // The grid read straight from the template bytes must agree with the reader's
    // ticks_per_quarter, or the two helpers would scale times differently.
    EXPECT_EQ(read_pro_tools_template_grid(track_template_file()), native_grid);

    auto region = read_pro_tools_midi_only(region_template_file());
    ASSERT_TRUE(region) << region.error().item << ": " << region.error().message;
    ASSERT_EQ(region->tracks.size(), 1u);
    ASSERT_EQ(region->tracks[0].notes.size(), 1u);
    EXPECT_EQ(region->tracks[0].notes[0].position, 0u);
    EXPECT_EQ(region->tracks[0].notes[0].duration, native_grid);
    EXPECT_TRUE(region->unplaced.empty());
}

// The tempo is fixed at 133.25 so the tempo check after read-back can compare exactly. The default
// grid of 480 makes every written time come back multiplied by 960,000 / 480 = 2,000. Passing
// native_grid instead keeps times unchanged.
core::SessionModel session_of(std::vector<core::SessionTrack> tracks, std::uint32_t grid = 480) {
    core::SessionModel session;
    session.tracks = std::move(tracks);
    session.ticks_per_quarter = grid;
    session.tempo = 133.25;
    return session;
}

// The notes of a track as the reader gives them back: by position, pitch, duration, velocity.
std::vector<std::tuple<std::uint64_t, std::uint64_t, int, int>> read_notes(const MidiTrack& track) {
    std::vector<std::tuple<std::uint64_t, std::uint64_t, int, int>> notes;
    // The tuple holds position, duration, pitch and velocity in that order, so comparing with a
    // Notes literal compares those fields in that order.
    for (const MidiNote& note : track.notes) notes.emplace_back(note.position, note.duration, note.pitch, note.velocity);
    return notes;
}

TEST(WrittenReadBack, TracksNamesNotesAndTempoComeBack) {
    // A 4,096-character name checks that long names survive the write and the read unshortened.
    const std::string longest(4096, 'n');
    // The Bass notes are given out of order and include same-start notes, the extremes of pitch
    // and velocity (127, and velocity 1), and a later note. The second track has no notes. The
    // third has a one-tick note at tick 1. The fourth has a note 1,000 quarters in, to reach large
    // positions.
    std::vector<core::SessionTrack> tracks = {
        {"Bass", {{960, 240, 1, 40, 90}, {0, 480, 1, 127, 127}, {0, 480, 1, 36, 1}, {0, 480, 1, 36, 64}}},
        {"Pad \xE2\x80\x94 ambient", {}},
        {longest, {{1, 1, 1, 0, 5}}},
        {"x", {{480 * 1000, 3, 1, 60, 100}}},
    };
    auto written = write_pro_tools_session(session_of(tracks));
    ASSERT_TRUE(written) << written.error().item << ": " << written.error().message;
    auto midi = read_pro_tools_midi_only(*written);
    ASSERT_TRUE(midi) << midi.error().item << ": " << midi.error().message;
    EXPECT_EQ(midi->tempo, 133.25);
    EXPECT_EQ(midi->ticks_per_quarter, native_grid);
    EXPECT_TRUE(midi->unplaced.empty());
    // Tracks come back in input order and in full number, the empty one included, so names can be
    // compared index by index.
    ASSERT_EQ(midi->tracks.size(), tracks.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) EXPECT_EQ(midi->tracks[t].name, tracks[t].name);
    // Input grid 480, native 960,000: every time × 2,000; equal starts ordered by pitch, then
    // duration, then velocity.
    using Notes = std::vector<std::tuple<std::uint64_t, std::uint64_t, int, int>>;
    // Bass trace: 960 × 2,000 = 1,920,000 and 240 × 2,000 = 480,000. The three notes at 0 come
    // first, pitch 36 before 127. The two pitch-36 notes are told apart by velocity, 1 before 64.
    EXPECT_EQ(read_notes(midi->tracks[0]), (Notes{{0, 960'000, 36, 1},
                                                  {0, 960'000, 36, 64},
                                                  {0, 960'000, 127, 127},
                                                  {1'920'000, 480'000, 40, 90}}));
    EXPECT_TRUE(midi->tracks[1].notes.empty());
    // The one-tick note at tick 1 scales to 2,000 for both its position and its duration.
    EXPECT_EQ(read_notes(midi->tracks[2]), (Notes{{2'000, 2'000, 0, 5}}));
    // Trace: 480 × 1,000 × 2,000 = 960,000,000, and a duration of 3 becomes 6,000.
    EXPECT_EQ(read_notes(midi->tracks[3]), (Notes{{960'000'000, 6'000, 60, 100}}));
}

// Every third track, those where t % 3 == 0, gets one 10-tick note at tick t. All others are
// empty. This mixes tracks with and without regions across 255 tracks.
TEST(WrittenReadBack, TwoHundredFiftyFiveTracksReadBack) {
    std::vector<core::SessionTrack> tracks;
    for (int t = 0; t < 255; ++t)
        tracks.push_back({"T" + std::to_string(t), t % 3 == 0 ? std::vector<core::NoteItem>{{static_cast<std::uint64_t>(t), 10, 1, 60, 100}}
                                                               : std::vector<core::NoteItem>{}});
    auto written = write_pro_tools_session(session_of(tracks));
    ASSERT_TRUE(written) << written.error().message;
    auto midi = read_pro_tools_midi_only(*written);
    ASSERT_TRUE(midi) << midi.error().item << ": " << midi.error().message;
    ASSERT_EQ(midi->tracks.size(), 255u);
    EXPECT_EQ(midi->tracks[254].name, "T254");
    // Since 252 % 3 == 0, track 252 carries the note at 252 × 2,000. Track 253 has none. Track
    // 254, the last, still has its name.
    ASSERT_EQ(midi->tracks[252].notes.size(), 1u);
    EXPECT_EQ(midi->tracks[252].notes[0].position, 252u * 2000);
    EXPECT_TRUE(midi->tracks[253].notes.empty());
}

TEST(WrittenReadBack, RegionLengthsTakeTheBytesTheyNeed) {
    // At grid 960,000 a note's native times equal its input times.
    for (std::uint64_t end : {1ull, 255ull, 256ull, 65'536ull, (1ull << 40) - 1}) {
        SCOPED_TRACE(end);
        auto written = write_pro_tools_session(session_of({{"Lead", {{0, end, 1, 60, 100}}}}, native_grid));
        ASSERT_TRUE(written) << written.error().message;
        auto midi = read_pro_tools_midi_only(*written);
        ASSERT_TRUE(midi) << midi.error().item << ": " << midi.error().message;
        ASSERT_EQ(midi->tracks[0].notes.size(), 1u);
        EXPECT_EQ(midi->tracks[0].notes[0].duration, end);
    }
    // The same duration starting at tick 1 puts the note's end at exactly 2^40. The writer refuses
    // this session with the general note-validation message.
    auto beyond = write_pro_tools_session(session_of({{"Lead", {{1, (1ull << 40) - 1, 1, 60, 100}}}}, native_grid));
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().message,
              "Notes must have valid pitch, velocity, duration and chronological positions");
}

// Seven named tracks, with notes only on tracks 1, 3 and 5. Each note has its own pitch, so the
// track a region lands under can be identified.
TEST(WrittenReadBack, TracksWithoutNotesCountInPositionsButGetNoRegion) {
    std::vector<core::SessionTrack> tracks(7);
    for (std::size_t t = 0; t < tracks.size(); ++t) tracks[t].name = "Track " + std::to_string(t);
    tracks[1].notes = {{0, 10, 1, 50, 100}};
    tracks[3].notes = {{0, 10, 1, 51, 100}};
    tracks[5].notes = {{0, 10, 1, 52, 100}};
    auto written = write_pro_tools_session(session_of(tracks));
    ASSERT_TRUE(written) << written.error().message;
    auto midi = read_pro_tools_midi_only(*written);
    ASSERT_TRUE(midi) << midi.error().item << ": " << midi.error().message;
    ASSERT_EQ(midi->tracks.size(), 7u);
    for (std::size_t t : {0u, 2u, 4u, 6u}) EXPECT_TRUE(midi->tracks[t].notes.empty()) << t;
    // The third region sits under the sixth playlist.
    ASSERT_EQ(midi->tracks[5].notes.size(), 1u);
    // Pitch 52 belongs only to track 5's input note. This shows the empty tracks before it still
    // count, rather than the region sliding up to the third playlist.
    EXPECT_EQ(midi->tracks[5].notes[0].pitch, 52);

    // With every note cleared, the same named tracks must still write and read back, each with no
    // notes.
    for (auto& track : tracks) track.notes.clear();
    auto empty = write_pro_tools_session(session_of(tracks));
    ASSERT_TRUE(empty);
    auto silent = read_pro_tools_midi_only(*empty);
    ASSERT_TRUE(silent) << silent.error().item << ": " << silent.error().message;
    for (const MidiTrack& track : silent->tracks) EXPECT_TRUE(track.notes.empty());
}

}  // namespace
}  // namespace porterly::pro_tools
