/*
 * Tests for write_pro_tools_session, which turns a core::SessionModel of MIDI tracks into a native
 * session image. Written sessions are reopened with the reader functions to check the tempo, the
 * track count and the index, and the refusal messages pin down which inputs cannot be written
 * exactly. Tick conversion, determinism, the per-track selection flag and how the index grows with
 * the track count are checked separately.
 */
#include "pro_tools/writer/session_writer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pro_tools/document/document_fields.h"
#include "pro_tools/document/session_index.h"
#include "pro_tools/writer/native_bytes.h"
#include "pro_tools/writer/section_tree.h"

namespace porterly::pro_tools {
namespace {

// Even-indexed tracks get two notes and odd ones none, so sessions mix empty and filled tracks.
// The pitch 60 + t % 60 stays between 60 and 119.
core::SessionModel notes_session(std::size_t track_count, std::uint32_t grid = 960) {
    core::SessionModel session;
    session.ticks_per_quarter = grid;
    session.tempo = 87.5;
    for (std::size_t t = 0; t < track_count; ++t) {
        core::SessionTrack track;
        track.name = "Track " + std::to_string(t + 1);
        if (t % 2 == 0) {
            track.notes.push_back({grid, grid / 2, 1, static_cast<std::uint8_t>(60 + t % 60), 100});
            track.notes.push_back({0, grid * 4, 1, 36, 127});
        }
        session.tracks.push_back(std::move(track));
    }
    return session;
}

TEST(SessionWriter, WrittenSessionsReopenWithEveryTrack) {
    // 255 is the largest count accepted, since 256 is refused below.
    for (std::size_t count : {1u, 2u, 3u, 255u}) {
        SCOPED_TRACE(count);
        auto written = write_pro_tools_session(notes_session(count));
        ASSERT_TRUE(written) << written.error().item << ": " << written.error().message;
        auto document = open_session_document(*written);
        ASSERT_TRUE(document);
        auto tempo = read_constant_tempo(*document);
        ASSERT_TRUE(tempo);
        EXPECT_EQ(tempo->tempo, 87.5);
        auto tracks = unique_section(document->sections, content::track_list);
        ASSERT_TRUE(tracks);
        // The track count is a u32 nine bytes into the track-list payload.
        EXPECT_EQ(field_at<std::uint32_t>(document->image, tracks->payload_start + 9), count);
        auto parsed = parse_session_index(*document);
        ASSERT_TRUE(parsed) << parsed.error().message;
    }
}

}  // namespace
}  // namespace porterly::pro_tools

namespace porterly::pro_tools {
namespace {

std::string refusal(const core::SessionModel& session) {
    auto written = write_pro_tools_session(session);
    if (written) return "written";
    // Refusals are rendered as "item: message" so each test can compare one string.
    return written.error().item + ": " + written.error().message;
}

TEST(SessionWriter, RefusesInputItCannotWriteExactly) {
    auto with = [](auto change) {
        core::SessionModel session = notes_session(2);
        change(session);
        return refusal(session);
    };
    EXPECT_EQ(refusal(core::SessionModel{}),
              "musical content: Choose a session with MIDI tracks and a declared musical grid");
    EXPECT_EQ(refusal(notes_session(256)),
              "track inventory: This session has 256 MIDI tracks; the current native writer can represent at most "
              "255. No tracks were dropped. Keep the complete source; this conversion needs a larger-session writer "
              "profile");
    // Names that match exactly are refused.
    EXPECT_EQ(with([](auto& s) { s.tracks[1].name = "Track 1"; }),
              "Track 1: Multiple tracks have this name, and Pro Tools would rename them on opening. Give these tracks "
              "distinct names in a saved copy, then review and retry");
    // Names differing only in case are written, so the duplicate check is case-sensitive.
    EXPECT_EQ(with([](auto& s) { s.tracks[1].name = "track 1"; }), "written");
    EXPECT_EQ(with([](auto& s) { s.tracks[0].notes[1].channel = 2; }),
              "Track 1: MIDI channel 2 has no qualified native encoding in this profile");
    // The template grid is 960,000: a grid of 7 cannot place tick 1 exactly.
    EXPECT_EQ(with([](auto& s) {
                  // Tick 1 at a grid of 7 becomes 960000 / 7 ≈ 137142.86 native ticks, which is
                  // not a whole number.
                  s.ticks_per_quarter = 7;
                  s.tracks[0].notes = {{1, 7, 1, 60, 100}};
              }),
              "Track 1: A note falls between ticks on Pro Tools' native grid; this conversion would move it");
    EXPECT_EQ(with([](auto& s) { s.tracks[1].name = ""; }), "new MIDI track: A track needs a name");
    // A name with an embedded NUL is refused with the same message as an empty name.
    EXPECT_EQ(with([](auto& s) { s.tracks[1].name = std::string("a\0b", 3); }), "new MIDI track: A track needs a name");
    // Our own reader refuses such names, so the writer never writes one.
    EXPECT_EQ(with([](auto& s) { s.tracks[1].name = "Lead\tVox"; }),
              "Lead\tVox: Track names in a Pro Tools session cannot hold control characters");
    // NaN is refused along with zero and negative tempos.
    for (double tempo : {0.0, -120.0, std::nan("")})
        EXPECT_EQ(with([tempo](auto& s) { s.tempo = tempo; }),
                  "new MIDI track: The source tempo must be a positive finite number");
    // A velocity of 0 is refused, as is a zero length below.
    EXPECT_EQ(with([](auto& s) { s.tracks[0].notes[0].velocity = 0; }),
              "new MIDI content: Notes must have valid pitch, velocity, duration and chronological positions");
    EXPECT_EQ(with([](auto& s) { s.tracks[0].notes[0].length = 0; }),
              "new MIDI content: Notes must have valid pitch, velocity, duration and chronological positions");
}

TEST(SessionWriter, NativeTicksAreExactOrRefused) {
    // The value scales by the second argument over the third: 3 × 960 / 480 = 6.
    EXPECT_EQ(*to_native_ticks(3, 960, 480, "x"), 6u);
    // 3 × 480 / 960 = 1.5, which is not a whole tick.
    EXPECT_EQ(to_native_ticks(3, 480, 960, "x").error().message,
              "A note falls between ticks on Pro Tools' native grid; this conversion would move it");
    // (2^64 − 1) / 2 = 2^63 − 1, and doubling gives 2^64 − 2, the largest result that still fits.
    EXPECT_EQ(*to_native_ticks(UINT64_MAX / 2, 2, 1, "x"), UINT64_MAX - 1);
    // Doubling UINT64_MAX exceeds 64 bits.
    EXPECT_EQ(to_native_ticks(UINT64_MAX, 2, 1, "x").error().message, "A note time exceeds the native range");
}

TEST(SessionWriter, SameInputGivesTheSameFileAndPositionChangesIdentities) {
    core::SessionModel session = notes_session(3);
    auto first = write_pro_tools_session(session);
    auto second = write_pro_tools_session(session);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    // Rotating the three tracks keeps the same contents but changes each track's position.
    std::swap(session.tracks[0], session.tracks[1]);
    std::swap(session.tracks[1], session.tracks[2]);
    auto moved = write_pro_tools_session(session);
    ASSERT_TRUE(moved);
    // Different output shows that a track's position, not only its content, shapes the file.
    EXPECT_NE(*moved, *first);
}

// The selection flag of each track configuration, in track order.
std::vector<int> selection_flags(const Bytes& stored) {
    auto document = open_session_document(stored);
    auto session = parse_session_index(*document);
    std::vector<int> flags;
    SectionNode* root = *find_root_section(session->nodes, content::binding_catalog);
    // Raw runs between configurations are skipped. Each section is descended through 0x2010,
    // 0x200a and 0x2015 to reach the flag.
    for (SectionNode& configuration : root->children) {
        if (!configuration.is_section) continue;
        SectionNode* fields = *find_child_section(
            **find_child_section(**find_child_section(configuration, 0x2010), 0x200a), 0x2015);
        // The flag is the first byte of the second child of the 0x2015 section.
        flags.push_back(fields->children[1].bytes[0]);
    }
    return flags;
}

TEST(SessionWriter, OnlyTheNewestTrackIsSelected) {
    auto one = write_pro_tools_session(notes_session(1));
    auto three = write_pro_tools_session(notes_session(3));
    ASSERT_TRUE(one && three);
    EXPECT_EQ(selection_flags(*one), (std::vector<int>{1}));
    // Of three tracks only the last has the flag set.
    EXPECT_EQ(selection_flags(*three), (std::vector<int>{0, 0, 1}));
}

TEST(SessionWriter, EveryAddedTrackExtendsTheIndex) {
    auto one = write_pro_tools_session(notes_session(1));
    auto three = write_pro_tools_session(notes_session(3));
    ASSERT_TRUE(one && three);
    auto index_of = [](const Bytes& stored) { return *read_session_index(*open_session_document(stored)); };
    const auto single = index_of(*one);
    const auto triple = index_of(*three);
    // Two mirrored display entries join; the playlist entry gains one group per added track.
    EXPECT_EQ(triple.size(), single.size() + 2);
    // An entry counts only when it has a single record of the given type, and a missing entry
    // gives 0.
    auto groups_of = [](const std::vector<IndexEntry>& index, std::uint16_t type) {
        for (const IndexEntry& entry : index)
            if (entry.records.size() == 1 && entry.records[0].content_type == type) return entry.groups.size();
        return std::size_t{0};
    };
    // Two added tracks add two groups to both the playlist entry and the binding catalog entry.
    EXPECT_EQ(groups_of(triple, content::midi_playlist_list), groups_of(single, content::midi_playlist_list) + 2);
    EXPECT_EQ(groups_of(triple, content::binding_catalog), groups_of(single, content::binding_catalog) + 2);
}

}  // namespace
}  // namespace porterly::pro_tools
