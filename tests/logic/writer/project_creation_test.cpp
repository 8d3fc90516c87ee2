// New Logic projects from a session: refusals, regions, notes, tempo and the bundle.

#include <gtest/gtest.h>

#include <cmath>

#include "logic/documents/bplist.h"
#include "logic/writer/destination_adapter.h"
#include "logic/writer/native_fields.h"
#include "logic/writer/project_creation.h"
#include "logic/writer/record_lookups.h"
#include "support/temp_dir.h"

namespace porterly::logic {
namespace {

// Defaults are velocity 100 on channel 1; start and length are in the session's ticks.
core::NoteItem note(std::uint64_t start, std::uint64_t length, std::uint8_t key, std::uint8_t velocity = 100,
                    std::uint8_t channel = 1) {
    return {.start = start, .length = length, .channel = channel, .key = key, .velocity = velocity};
}

// The default of 480 ticks per quarter is half the writer's 960, so the writer doubles every tick
// value.
core::SessionModel session_of(std::vector<core::SessionTrack> tracks, double tempo = 120.0,
                              std::uint32_t ticks_per_quarter = 480) {
    core::SessionModel session;
    session.tracks = std::move(tracks);
    session.tempo = tempo;
    session.ticks_per_quarter = ticks_per_quarter;
    return session;
}

NativeDocument written_document(const core::OutputFiles& files) {
    // Only the first alternative's ProjectData is parsed; at() throws if the bundle lacks that
    // path.
    const std::string& bytes = files.at("session.logicx/Alternatives/000/ProjectData");
    return *parse_template_document(as_bytes(bytes));
}

std::uint32_t field(const ByteBuffer& body, std::uint64_t offset, unsigned width) {
    return *read_native_field(body, offset, width);
}

std::vector<const ChunkRecord*> region_sequences(const NativeDocument& document) {
    std::vector<const ChunkRecord*> found;
    for (const ChunkRecord& record : document.records)
        if (record_has_tag(record, "EvSq") && field(ByteBuffer(record.header.begin(), record.header.end()), 6, 2) == 23)
            found.push_back(&record);
    return found;
}

TEST(LogicCreation, RefusesTrackCountsGridsAndTempos) {
    const core::SessionTrack track{.name = "Lead", .notes = {}};
    const std::string inventory_start = "This session has ";
    struct Case {
        core::SessionModel session;
        std::string item;
    };
    // Empty, 256-track and zero-grid sessions fail as track inventory. 120.00005 needs more
    // precision than a × 10,000 word holds, 19.9 and 400.5 lie outside the accepted range, and NaN
    // is refused.
    const std::vector<Case> cases = {
        {session_of({}), "track inventory"},
        {session_of(std::vector<core::SessionTrack>(256, track)), "track inventory"},
        {session_of({track}, 120.0, 0), "track inventory"},
        {session_of({track}, 120.00005), "tempo"},
        {session_of({track}, 19.9), "tempo"},
        {session_of({track}, 400.5), "tempo"},
        {session_of({track}, std::nan("")), "tempo"},
    };
    for (const Case& c : cases) {
        const auto refused = build_logic_project_files(c.session);
        ASSERT_FALSE(refused) << c.item;
        EXPECT_EQ(refused.error().item, c.item);
        EXPECT_EQ(refused.error().operation, "create native Logic project");
    }
    EXPECT_EQ(build_logic_project_files(session_of(std::vector<core::SessionTrack>(256, track))).error().message,
              "This session has 256 MIDI tracks. The current native writer requires 1 to 255 tracks and a declared "
              "musical grid. No tracks were dropped; keep the complete source until a compatible writer profile is "
              "available");
    // 120.25 × 10,000 = 1,202,500, and 400.0 is accepted while 400.5 is refused.
    EXPECT_EQ(*logic_tempo_word(120.25), 1'202'500u);
    EXPECT_EQ(*logic_tempo_word(400.0), 4'000'000u);
    // A decimal tempo with no exact binary form is still written exactly.
    EXPECT_EQ(*logic_tempo_word(120.1), 1'201'000u);
}

TEST(LogicCreation, OneTrackUsesTheTemplateTrackAndItsName) {
    const core::OutputFiles files = *build_logic_project_files(session_of({{.name = "Piano", .notes = {}}}, 97.5));
    ASSERT_EQ(files.size(), 3u);
    const NativeDocument document = written_document(files);
    // A single track reuses the template's environment object 88, whose name is written at byte
    // 160.
    const ChunkRecord& object = document.records[*find_environment_object(document.records, 88)];
    EXPECT_EQ(std::string(object.body.begin() + 160, object.body.begin() + 165), "Piano");
    EXPECT_EQ(object.body[45] & 1, 1);
    // Without notes, no region sequence is written at all.
    EXPECT_TRUE(region_sequences(document).empty());
    const ChunkRecord& song = document.records[*find_record(document.records, 0, "Song")];
    // 97.5 × 10,000 = 975,000, in both song words.
    EXPECT_EQ(field(song.body, 110, 4), 975'000u);
    EXPECT_EQ(field(song.body, 114, 4), 975'000u);
    const auto& metadata = files.at("session.logicx/Alternatives/000/MetaData.plist");
    EXPECT_EQ(*read_metadata_integer(as_bytes(metadata), "NumberOfTracks"), 1u);
    EXPECT_EQ(*read_metadata_integer(as_bytes(metadata), "SampleRate"), 48'000u);
    // New projects declare no project folder, unlike the bundles LogicProjectBuilder writes.
    EXPECT_FALSE(*read_has_project_folder(as_bytes(files.at("session.logicx/Resources/ProjectInformation.plist"))));
}

TEST(LogicCreation, NotesBecomeTwoSortedLinesEachInOneRegionPerTrack) {
    const std::vector<core::NoteItem> notes = {note(480, 240, 64, 90), note(0, 480, 60), note(0, 480, 55, 80, 2)};
    const core::OutputFiles files = *build_logic_project_files(
        session_of({{.name = "Lead", .notes = notes}, {.name = "Empty", .notes = {}}, {.name = "Lead", .notes = notes}}));
    const NativeDocument document = written_document(files);
    const auto regions = region_sequences(document);
    ASSERT_EQ(regions.size(), 2u);
    const ByteBuffer& events = regions[0]->body;
    // Three notes of two 16-byte lines each, plus the 16-byte end line, make 112 bytes.
    ASSERT_EQ(events.size(), 3u * 32 + 16);
    // Sorted by start, then key: (0, 55), (0, 60), (480, 64); ticks doubled from 480 per quarter.
    EXPECT_EQ(events[0], 0x91);
    // Channel 2 becomes status 0x91, and key 55 sorts before 60 at the same start.
    EXPECT_EQ(events[12], 55);
    // Start 0 lands exactly on the narrow origin, 38,400.
    EXPECT_EQ(field(events, 4, 4), 38'400u);
    EXPECT_EQ(events[16 + 7], 0x89);
    // A length of 480 at 480 per quarter doubles to 960.
    EXPECT_EQ(field(events, 16 + 12, 4), 960u);
    EXPECT_EQ(events[32 + 12], 60);
    // The third note's head: start 480 doubles to 960 past the origin.
    EXPECT_EQ(field(events, 64 + 4, 4), 38'400u + 960);
    EXPECT_EQ(events[64 + 11], 90);
    EXPECT_EQ(events[64 + 15], 1);
    EXPECT_EQ(events[events.size() - 16], 0xF1);
    // Identical notes give byte-identical event sequences.
    EXPECT_EQ(regions[0]->body, regions[1]->body);

    // The placements name the tracks by number and position, and the regions by sequence.
    const auto arrange = find_record(document.records, 0, "MSeq",
                                     [](const ChunkRecord& r) { return record_number(r) == 4; });
    const ChunkRecord& placements = document.records[*find_record(document.records, *arrange, "EvSq")];
    ASSERT_EQ(placements.body.size(), 16u + 2 * 80);
    EXPECT_EQ(field(placements.body, 16, 4), 88u);
    // Byte 20 holds the 1-based track, 1 and 3, skipping the empty track.
    EXPECT_EQ(placements.body[20], 1);
    EXPECT_EQ(field(placements.body, 80 + 16, 4), 96u);
    EXPECT_EQ(placements.body[80 + 20], 3);
    // Distinct sequence numbers at byte 32 keep the two regions apart.
    EXPECT_NE(field(placements.body, 32, 4), field(placements.body, 80 + 32, 4));

    // Same name and notes, yet distinct region identities (registered, version-8 layout).
    const ChunkRecord& song = document.records[*find_record(document.records, 0, "Song")];
    std::vector<ByteBuffer> identities;
    // Scans in 4-byte steps for a u32 23 followed by a placement's sequence number, and keeps the
    // 8 bytes after that pair.
    for (std::size_t at = 0; at + 24 <= song.body.size(); at += 4)
        for (std::size_t k = 0; k < 2; ++k)
            if (field(song.body, at, 4) == 23 && field(song.body, at + 4, 4) == field(placements.body, 80 * k + 32, 4))
                identities.emplace_back(song.body.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                        song.body.begin() + static_cast<std::ptrdiff_t>(at + 16));
    ASSERT_EQ(identities.size(), 4u);  // each region in the wide and the narrow table
    EXPECT_NE(identities[0], identities[1]);
    EXPECT_EQ(identities[0][6] & 0xF0, 0x80);
}

TEST(LogicCreation, RefusesNotesItCannotWrite) {
    const std::vector<core::NoteItem> bad = {note(0, 480, 60, 100, 0), note(0, 480, 60, 100, 17),
                                             note(0, 480, 128), note(0, 480, 60, 0), note(0, 480, 60, 128),
                                             note(0, 0, 60)};
    for (const core::NoteItem& item : bad) {
        const auto refused = build_logic_project_files(session_of({{.name = "Bass", .notes = {item}}}));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "A note in this project has a value Porterly cannot use");
        EXPECT_EQ(refused.error().item, "Bass");
    }
    // At 1000 per quarter, tick 1 maps to 0.96 writer ticks, which is not a whole number.
    EXPECT_EQ(build_logic_project_files(session_of({{.name = "Bass", .notes = {note(1, 480, 60)}}}, 120.0, 1000))
                  .error()
                  .message,
              "A note falls between Logic's supported musical ticks; exact timing cannot be preserved");
}

TEST(LogicCreation, SongEndLimitsTheLastNote) {
    // The template's end marker is 1,000 bars of 4/4: 3,840,000 ticks at 960 per quarter.
    const auto at_end = build_logic_project_files(
        session_of({{.name = "Pad", .notes = {note(3'839'040, 960, 60)}}}, 120.0, 960));
    EXPECT_TRUE(at_end);
    const auto beyond = build_logic_project_files(
        session_of({{.name = "Pad", .notes = {note(3'839'040, 961, 60)}}}, 120.0, 960));
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().advice, "Convert it in shorter parts, or choose another program to convert to");
    EXPECT_NE(beyond.error().detail.find("The last note ends at tick 3840001, beyond the new-project end marker at "
                                         "tick 3840000"),
              std::string::npos);
}

TEST(LogicCreation, AdapterWritesTheSameBundleFromEveryWrite) {
    const core::SessionModel session =
        session_of({{.name = "Lead", .notes = {note(0, 480, 60)}}, {.name = "Bass", .notes = {note(960, 480, 36)}}});
    const LogicDestinationAdapter adapter;
    EXPECT_EQ(adapter.format_id(), "logic");
    // The adapter's grid is 960 ticks per quarter, the same grid the writer uses.
    EXPECT_EQ(adapter.ticks_per_quarter(), 960u);
    testing::TempDir dir;
    const auto full = adapter.write_full(session, {}, {}, {}, {}, dir / "full");
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(full->project_path, dir / "full" / "session.logicx");
    ASSERT_TRUE(adapter.write_with_timing(session, {}, {}, dir / "timing"));
    ASSERT_TRUE(adapter.write_with_automation(session, {}, {}, {}, dir / "automation"));
    // All three write entry points must produce byte-identical files.
    for (const char* file : {"Alternatives/000/ProjectData", "Alternatives/000/MetaData.plist",
                             "Resources/ProjectInformation.plist"}) {
        const std::string bytes = testing::read_file(dir / "full" / "session.logicx" / file);
        EXPECT_FALSE(bytes.empty());
        EXPECT_EQ(testing::read_file(dir / "timing" / "session.logicx" / file), bytes) << file;
        EXPECT_EQ(testing::read_file(dir / "automation" / "session.logicx" / file), bytes) << file;
    }
}

TEST(LogicCreation, RefusalLeavesNoOutputFolder) {
    testing::TempDir dir;
    // A zero-length note is refused before any output folder is created.
    const auto refused =
        create_logic_project(session_of({{.name = "Bass", .notes = {note(0, 0, 60)}}}), dir / "out");
    ASSERT_FALSE(refused);
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

}  // namespace
}  // namespace porterly::logic
