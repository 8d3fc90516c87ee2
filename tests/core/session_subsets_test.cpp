/*
 * These tests cover tick rescaling with its count of inexact results, and the walkers that pull
 * the next matching item from a span, shrinking it as they go. They also cover the lists of clip
 * audio files, the counting of plugin chain entries and the phrases built from them, the edition
 * rows and program descriptor read from the embedded editions document, and the sort orders of
 * notes and note events.
 */
#include "core/model/session_subsets.h"

#include <gtest/gtest.h>

#include "core/adapters/programs.h"
#include "core/model/sort_orders.h"

namespace porterly::core {
namespace {

// rescale_ticks returns value × second ÷ third, rounded half up; the member pointer picks which
// counter of the tally records an inexact result.
TEST(RescaleTicks, RoundsHalfUpAndCountsInexactResults) {
    RescaleTally tally;
    // 480 × 480 / 960 = 240 exactly, so nothing is counted.
    EXPECT_EQ(rescale_ticks(480, 480, 960, tally, &RescaleTally::notes), 240u);
    EXPECT_EQ(tally, RescaleTally{});
    // 1 × 480 / 960 = 0.5 rounds up to 1 and counts one inexact note.
    EXPECT_EQ(rescale_ticks(1, 480, 960, tally, &RescaleTally::notes), 1u);
    // 1 × 240 / 960 = 0.25 rounds down to 0 and counts one inexact clip edge.
    EXPECT_EQ(rescale_ticks(1, 240, 960, tally, &RescaleTally::clip_edges), 0u);
    EXPECT_EQ(tally.notes, 1u);
    EXPECT_EQ(tally.clip_edges, 1u);
    EXPECT_EQ(rescale_ticks(UINT64_MAX, 960000, 1, tally, &RescaleTally::markers), UINT64_MAX);
    EXPECT_EQ(tally.markers, 0u);  // exact, only saturated
}

AudioClip clip_on(std::uint64_t track) {
    AudioClip clip;
    clip.track = track;
    clip.file.edit().path = "t" + std::to_string(track) + ".wav";
    return clip;
}

// The clip on track 3 is skipped; kept clips take their position in the kept list as their new
// track number, so track 5 becomes 0 and track 2 becomes 1.
TEST(TrackSubsets, KeptRecordsAreRenumberedInListOrder) {
    const AudioClip clips[] = {clip_on(5), clip_on(3), clip_on(2)};
    const std::uint64_t kept[] = {5, 2};
    std::span<const AudioClip> remaining(clips);
    std::vector<std::uint64_t> tracks;
    while (auto clip = next_kept_clip(remaining, kept)) tracks.push_back(clip->track);
    EXPECT_EQ(tracks, (std::vector<std::uint64_t>{0, 1}));

    const PluginChain chains[] = {{7, {}, 0}, {std::nullopt, {}, 1}, {8, {}, 2}};
    std::span<const PluginChain> chain_span(chains);
    const std::uint64_t excluded_tracks[] = {1};
    std::vector<std::uint64_t> kept_chains;
    while (auto chain = next_chain_not_excluded(chain_span, excluded_tracks, {8})) kept_chains.push_back(chain->track);
    EXPECT_EQ(kept_chains, std::vector<std::uint64_t>{0});

    const std::optional<std::uint64_t> keys[] = {std::nullopt, 4, 5};
    EXPECT_EQ(first_present_key(keys), 4u);
}

// Track 0 has only a clip and is skipped; track 1 has notes and track 2 has neither, and both are
// returned.
TEST(TrackSubsets, MidiPartSkipsAudioOnlyTracks) {
    std::vector<SessionTrack> tracks(3);
    tracks[1].notes.push_back({});
    const AudioClip clips[] = {clip_on(0), clip_on(1)};
    std::span<const SessionTrack> remaining(tracks);
    std::uint64_t number = 0;
    std::vector<std::uint64_t> numbers;
    while (auto track = next_midi_part_track(remaining, number, clips)) numbers.push_back(track->number);
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2}));
}

TEST(Walks, AudioFilesChainEntriesAndPhrases) {
    AudioClip stereo = clip_on(0);
    stereo.right_file = AudioFileRef{"right.wav", "", 0, 0, 0};
    const AudioClip clips[] = {stereo, clip_on(1)};
    // The stereo clip contributes its right file as well, unless false is passed.
    EXPECT_EQ(clip_audio_files(clips).size(), 3u);
    EXPECT_EQ(clip_audio_files(clips, false).size(), 2u);
    // Each file once, in the order clips first play it, however many clips share it.
    const AudioClip shared[] = {stereo, clip_on(1), stereo, clip_on(2), clip_on(1)};
    std::vector<std::filesystem::path> distinct;
    for (const AudioFileRef& file : distinct_clip_audio_files(shared)) distinct.push_back(file.path);
    EXPECT_EQ(distinct, (std::vector<std::filesystem::path>{"t0.wav", "right.wav", "t1.wav", "t2.wav"}));
    // Without right files, t0, t1 and t2 remain.
    EXPECT_EQ(distinct_clip_audio_files(shared, false).size(), 3u);

    PluginEntry vst3;
    vst3.format = PluginFormat::vst3;
    const PluginChain chains[] = {{1, {vst3, vst3}, 0}, {1, {vst3}, 1}, {std::nullopt, {vst3}, 2}};
    std::set<std::uint64_t> counted;
    auto entries = counted_chain_entries(chains, counted);
    // The chains list four entries in all, of which three are counted.
    EXPECT_EQ(entries.size(), 3u);

    const PluginKindLabel labels[] = {{PluginFormat::audio_unit, "Audio Unit", "Audio Units"},
                                      {PluginFormat::vst3, "VST3 plugin", "VST3 plugins"}};
    std::span<const PluginKindLabel> kinds(labels);
    // Kinds with no entries produce no phrase; the count picks the plural label.
    EXPECT_EQ(next_count_phrase(kinds, entries), "3 VST3 plugins");
    EXPECT_FALSE(next_count_phrase(kinds, entries).has_value());
}

TEST(Walks, EditionRowsAndProgramDescriptor) {
    auto editions = parse_edition_file(embedded_editions_document()).value().editions;
    auto rows = format_edition_rows(editions, "live");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].edition, "lite");
    auto reaper = describe_program(editions, "reaper");
    EXPECT_EQ(reaper.editions, (std::vector<std::string>{"full", "evaluation", "unknown"}));
    EXPECT_EQ(reaper.name, "REAPER");
    EXPECT_EQ(reaper.extensions, std::vector<std::string>{"rpp"});
}

// Sorting puts the earlier start first and, at equal starts, the lower channel first.
TEST(SortOrders, NotesAndNoteEvents) {
    std::vector<NoteItem> notes = {{10, 5, 1, 64, 100}, {0, 10, 2, 60, 90}, {0, 10, 1, 60, 80}};
    std::stable_sort(notes.begin(), notes.end(), note_order);
    EXPECT_EQ(notes[0].channel, 1);
    EXPECT_EQ(notes[2].start, 10u);

    // The first note ends where the second starts: its note-off comes first.
    auto events = note_events({{0, 10, 1, 60, 90}, {10, 5, 1, 60, 90}});
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1], (NoteEvent{10, 0, 60, 90, 1}));
    EXPECT_EQ(events[2], (NoteEvent{10, 1, 60, 90, 1}));
}

}  // namespace
}  // namespace porterly::core
