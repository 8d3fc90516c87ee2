/*
 * Tests MIDI reading from sessions built by midi_session. keys_and_bass is the shared spec: two
 * note tables, three regions with one never placed, and two playlists. Each test or table case
 * changes one part of that spec and expects either notes placed relative to the origin or a
 * specific refusal. Other cases cover the revision hash and patchable pitch offsets, marker bytes
 * inside records, strict and lenient track inventories, and the template grid.
 */
#include "pro_tools/midi/midi_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/bytes/sha256.h"
#include "core/files/bounded_read.h"
#include "core/errors/cancellation.h"
#include "pro_tools/midi_session.h"

namespace porterly::pro_tools {
namespace {

using namespace testing;

// Two tables, three regions (one unplaced), two playlists; the origin is at tick 1,000.
MidiSpec keys_and_bass() {
    MidiSpec spec;
    spec.origin = 1000;
    // SpecNote fields are position, duration, pitch and velocity. The two notes at position 0 in
    // table 0 test ordering by pitch.
    spec.tables = {{SpecNote{480, 480, 64, 90}, SpecNote{0, 1920, 60, 127}, SpecNote{0, 960, 55, 1}},
                   {SpecNote{0, 240, 40, 100}}};
    // Each region has a name, a length and a table index. Chords' 1920 ticks end exactly where its
    // longest note ends, and Spare shares table 1 with Bass.
    spec.regions = {{"Chords", 1920, 0}, {"Bass", 960, 1}, {"Spare", 960, 1}};
    // Keys places region 0 at the origin and region 1 at 3840 ticks after it; Bass places region 1
    // at tick 2000. Reported positions subtract the origin, so Bass's note reads 2000 - 1000 =
    // 1000.
    spec.playlists = {{"Keys", {{0, 1000}, {1, 1000 + 3840}}}, {"Bass", {{1, 2000}}}};
    return spec;
}

std::string refusal(const MidiSpec& spec, bool lenient = false) {
    const auto midi = read_pro_tools_midi(midi_session(spec).stored(), lenient);
    EXPECT_FALSE(midi);
    return midi ? "" : midi.error().item + ": " + midi.error().message;
}

TEST(MidiReader, PlacesNotesFromTheOriginAndListsUnplacedRegions) {
    const SessionBuilder session = midi_session(keys_and_bass());
    const Bytes stored = session.stored();
    const auto midi = read_pro_tools_midi_only(stored);
    ASSERT_TRUE(midi) << midi.error().item << ": " << midi.error().message;
    // The revision is the SHA-256 hex digest of the stored bytes, not of the plain ones.
    EXPECT_EQ(midi->revision, core::sha256_hex(char_view(stored)));
    EXPECT_EQ(midi->tempo, 120.0);
    EXPECT_EQ(midi->sample_rate, 48000u);
    EXPECT_EQ(midi->ticks_per_quarter, 960u);
    EXPECT_EQ(midi->empty_tracks, 0u);
    ASSERT_EQ(midi->tracks.size(), 2u);
    const MidiTrack& keys = midi->tracks[0];
    // A track's identity is "playlist:" followed by the offset of its named playlist block.
    EXPECT_EQ(keys.identity, "playlist:" + std::to_string(session.offset("playlist 0")));
    EXPECT_EQ(keys.name, "Keys");
    // A placement at the origin puts each note at its own position; two notes at 0 sort by pitch.
    std::vector<std::tuple<std::uint64_t, std::uint64_t, int, int>> notes;
    for (const MidiNote& note : keys.notes) notes.emplace_back(note.position, note.duration, note.pitch, note.velocity);
    EXPECT_EQ(notes, (std::vector<std::tuple<std::uint64_t, std::uint64_t, int, int>>{
                         {0, 960, 55, 1}, {0, 1920, 60, 127}, {480, 480, 64, 90}, {3840, 240, 40, 100}}));
    EXPECT_EQ(midi->tracks[1].notes.front().position, 1000u);
    // The pitch byte can be patched in place.
    const Bytes plain = session.plain();
    // pitch_offset indexes the plain bytes, and the byte found there must equal the note's pitch.
    for (const MidiNote& note : keys.notes) EXPECT_EQ(plain.at(note.pitch_offset), note.pitch);
    // Spare is the only region no playlist places, so it alone is listed, identified by its region
    // block's offset.
    EXPECT_EQ(midi->unplaced,
              (std::vector<UnplacedRegion>{{"region:" + std::to_string(session.offset("region 2")), "Spare", 1}}));
}

TEST(MidiReader, NotesMayEndExactlyAtTheRegionEnd) {
    MidiSpec spec = keys_and_bass();
    // 1921 runs one tick past Chords' 1920 length; the unchanged spec shows that ending exactly at
    // 1920 is accepted.
    spec.tables[0][1].duration = 1921;
    EXPECT_EQ(refusal(spec), "Keys: A note crosses its clip boundary or has no duration; keep the source and use a "
                             "conversion that supports this trim");
}

TEST(MidiReader, RefusesMidiItCannotPlace) {
    struct Case {
        std::function<void(MidiSpec&)> change;
        std::string expected;
    };
    // Declaring three tables or one table against the two actually written both produce this
    // refusal.
    const std::string table_count =
        "MIDI: Some MIDI in this project cannot be converted yet. Your project is not changed. Remove it in a copy, "
        "or wait for an update";
    const std::string trimming =
        "MIDI clip: This clip has source trimming or sync geometry that cannot yet be transferred precisely";
    // Refusals include velocity 0, pitch 128, region widths 0 and 9, a table index of 2 when only
    // tables 0 and 1 exist, and table 1 left with no region.
    const Case cases[] = {
        {[](MidiSpec& s) { s.declared_tables = 3; }, table_count},
        {[](MidiSpec& s) { s.declared_tables = 1; }, table_count},
        {[](MidiSpec& s) { s.tables[0][0].velocity = 0; }, "MIDI note: A note has a pitch, length or volume Porterly cannot use"},
        {[](MidiSpec& s) { s.tables[0][0].pitch = 128; }, "MIDI note: A note has a pitch, length or volume Porterly cannot use"},
        {[](MidiSpec& s) { s.tables[1].clear(); }, "MIDI: Note table is empty or truncated"},
        {[](MidiSpec& s) { s.regions[0].width = 0; }, trimming},
        {[](MidiSpec& s) { s.regions[0].width = 9; }, trimming},
        {[](MidiSpec& s) { s.regions[0].table = 2; },
         "Chords: This MIDI clip references missing notes. Restore a complete saved session or backup before retrying"},
        {[](MidiSpec& s) { s.regions[1].table = 0, s.regions[2].table = 0; },
         "MIDI clip list: Some saved MIDI notes have no clip reference, so their role cannot be determined. Restore a "
         "complete session or backup before retrying"},
        {[](MidiSpec& s) { s.playlists[1].placements[0].ticks = 999; },
         "Bass: This MIDI clip starts before the supported session origin"},
        {[](MidiSpec& s) { s.playlists[1].placements[0] = {1, 2000, true}; },
         "Bass: This MIDI clip uses an unsupported timeline timebase"},
        {[](MidiSpec& s) { s.playlists[1].placements[0].region = 3; }, "Bass: Placement references a missing region"},
        {[](MidiSpec& s) { s.sample_rate = 0; }, "sample rate: The sample rate of this session is not one Porterly can use"},
    };
    // Each case starts from a fresh spec, so changes never accumulate.
    for (const Case& c : cases) {
        MidiSpec spec = keys_and_bass();
        c.change(spec);
        EXPECT_EQ(refusal(spec), c.expected);
    }
}

TEST(MidiReader, MarkerBytesInsideRecordsAreNotTables) {
    MidiSpec spec = keys_and_bass();
    // "MdNLB" spelled by a record's position, pitch and duration bytes.
    spec.tables[0][0] = SpecNote{0x424c4e644d, 1, 60, 1};
    // The region length is raised to the note's end, position + 1, which keeps the note inside its
    // clip.
    spec.regions[0].length = 0x424c4e644d + 1;
    const Bytes plain = midi_session(spec).plain();
    // Checks that the marker text really occurs at least twice in the plain bytes, so the false
    // marker is present.
    ASSERT_NE(char_view(plain).find("MdNLB", char_view(plain).find("MdNLB") + 1), std::string_view::npos);
    const auto midi = read_pro_tools_midi_only(midi_session(spec).stored());
    ASSERT_TRUE(midi) << midi.error().message;
    // The record is read as a note, with its full position kept, rather than as the start of
    // another table.
    EXPECT_EQ(midi->tracks[0].notes.back().position, 0x424c4e644du);
}

TEST(MidiReader, StrictAndLenientTrackInventories) {
    MidiSpec spec = keys_and_bass();
    // Five tracks against two playlists: the lenient read accepts this and the strict read
    // refuses.
    spec.track_count = 5;
    EXPECT_TRUE(read_pro_tools_midi(midi_session(spec).stored(), true));
    EXPECT_EQ(refusal(spec),
              "track inventory: Additional source tracks cannot be omitted from this MIDI-only profile");

    // Three tracks and an audio channel with no events: the strict read accepts and counts one
    // empty track.
    spec.track_count = 3;
    spec.audio_channels = {{"Audio 1", {}}};
    const auto with_empty = read_pro_tools_midi_only(midi_session(spec).stored());
    ASSERT_TRUE(with_empty) << with_empty.error().message;
    EXPECT_EQ(with_empty->empty_tracks, 1u);

    // Once the channel holds an event, the strict read refuses mixed audio and MIDI, while the
    // lenient read still accepts.
    spec.audio_channels = {{"Audio 1", {SpecClip{"x"}}}};
    EXPECT_EQ(refusal(spec), "audio: Sessions with both audio and MIDI cannot be reviewed this way yet. Your session "
                             "is not changed");
    EXPECT_TRUE(read_pro_tools_midi(midi_session(spec).stored(), true));
}

TEST(MidiReader, TemplateGridIsTheTicksPerQuarterOfANotesOnlySession) {
    MidiSpec spec = keys_and_bass();
    spec.ticks_per_quarter = 480;
    EXPECT_EQ(read_pro_tools_template_grid(midi_session(spec).stored()), 480u);
    // Tracks beyond the MIDI playlists make the session no longer notes-only, so no grid is
    // returned.
    spec.track_count = 4;
    EXPECT_EQ(read_pro_tools_template_grid(midi_session(spec).stored()), std::nullopt);
}

}  // namespace
}  // namespace porterly::pro_tools

namespace porterly::pro_tools {
namespace {

TEST(MidiReader, PublicSessionsAreRefusedInTheirOwnWords) {
    const std::pair<const char*, std::string> samples[] = {
        {"zamaudio-ptformat__RegionTest.ptx",
         "audio: Sessions with both audio and MIDI cannot be reviewed this way yet. Your session is not changed"},
        {"zamaudio-ptformat__TestPTX.ptx",
         "MIDI clip: This clip has source trimming or sync geometry that cannot yet be transferred precisely"},
    };
    // Each sample's refusal is checked as "item: message".
    for (const auto& [name, expected] : samples) {
        const auto bytes = core::read_bounded_file(std::string(PORTERLY_SAMPLES_DIR) + "/ptx/" + name, "test", "test");
        ASSERT_TRUE(bytes);
        const auto midi = read_pro_tools_midi_only(byte_view(*bytes));
        ASSERT_FALSE(midi);
        EXPECT_EQ(midi.error().item + ": " + midi.error().message, expected);
    }
}

}  // namespace
}  // namespace porterly::pro_tools

#include "pro_tools/templates/embedded_templates.h"

namespace porterly::pro_tools {
namespace {

TEST(MidiReader, TheWritersTrackTemplateReadsAsNotesOnlyOnItsGrid) {
    // The embedded track template file, read directly, gives this grid.
    EXPECT_EQ(read_pro_tools_template_grid(track_template_file()), 960'000u);
}

}  // namespace
}  // namespace porterly::pro_tools
