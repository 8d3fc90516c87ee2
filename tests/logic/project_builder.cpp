/*
 * Builds a complete synthetic project document for intake tests. Tracks, MIDI regions with their
 * note and controller lines, tempo changes, extra chunks and extra arrangement records are
 * collected first. project_data() then lays them out in a fixed order: Song, extra chunks,
 * per-track environment objects and channels, the tempo sequence, the track-list owner and rows,
 * the arrangement placements, and a header and event sequence for each region. Shared numbers tie
 * records together: 1000+i links a track's object and row, and each region's sequence number links
 * its placement to its own chunks.
 */
#include "logic/project_builder.h"

#include <cmath>

namespace porterly::logic::testing {

namespace {
// Added to tempo-lane and note head positions; the wide value is used when the builder, or the
// region it set up, is wide.
constexpr std::uint64_t narrow_tempo_origin = 38'400;
constexpr std::uint64_t wide_tempo_origin = 0x9600'0000;
// Added to region placement positions in arrangement records, chosen by the builder's width.
constexpr std::uint64_t narrow_region_origin = 34'560;
constexpr std::uint64_t wide_region_origin_units = 0x8700'0000;

// A position-like field whose narrow form is the u32 at `offset`.
void put_field(ByteBuffer& bytes, std::size_t offset, std::uint64_t value, bool wide) {
    // A wide field is 48-bit and ends where the narrow u32 ends: at offset 4 the narrow form fills
    // bytes 4 to 7, the wide form bytes 2 to 7, so a wide offset must be at least 2.
    if (wide) {
        put_le(bytes, offset - 2, value, 6);
    } else {
        put_le(bytes, offset, value, 4);
    }
}

// Closing line appended to every event sequence built here; its byte 0 is 0xF1.
ByteBuffer end_line() { return event_line({{0, 0xF1}}); }
}  // namespace

std::uint64_t MidiRegionSpec::head_position(std::int64_t at) const {
    // `at` is converted to unsigned before the addition, so a negative value still lands before
    // the sequence start as long as the total stays non-negative. Example: narrow, sequence_offset
    // 0, at 240 gives 38,640.
    return (wide ? wide_tempo_origin : narrow_tempo_origin) + sequence_offset + static_cast<std::uint64_t>(at);
}

MidiRegionSpec& MidiRegionSpec::note(std::int64_t at, std::uint8_t pitch, std::uint8_t velocity,
                                     std::uint64_t note_length, std::uint8_t channel) {
    // Channels are 1-based, so channel 2 gives status 0x91; velocity goes to byte 11 and pitch to
    // byte 12.
    ByteBuffer head = event_line({{0, static_cast<std::uint8_t>(0x90 | (channel - 1))}, {11, velocity}, {12, pitch}});
    // The head position is cut to the field width, 32 bits narrow or 48 bits wide, before it is
    // written at offset 4.
    put_field(head, 4, head_position(at) & (wide ? 0xFFFF'FFFF'FFFF : 0xFFFF'FFFF), wide);
    // Each note is two lines: the head, then a duration line marked 0x89 at byte 7 with the length
    // in the field at 12.
    ByteBuffer duration_line = event_line({{7, 0x89}});
    put_field(duration_line, 12, note_length, wide);
    lines.push_back(head);
    lines.push_back(duration_line);
    return *this;
}

MidiRegionSpec& MidiRegionSpec::controller(std::int64_t at, std::uint8_t number, std::uint8_t value,
                                           std::uint8_t channel) {
    // A controller is one line with no duration line: status 0xB0 with the channel, value at byte
    // 11, controller number at byte 12.
    ByteBuffer head = event_line({{0, static_cast<std::uint8_t>(0xB0 | (channel - 1))}, {11, value}, {12, number}});
    put_field(head, 4, head_position(at) & (wide ? 0xFFFF'FFFF'FFFF : 0xFFFF'FFFF), wide);
    lines.push_back(head);
    return *this;
}

LogicProjectBuilder::LogicProjectBuilder(std::uint16_t layout_version, bool wide)
    : layout_version_(layout_version), wide_(wide) {}

std::uint64_t LogicProjectBuilder::add_track(TrackSpec track) {
    tracks_.push_back(std::move(track));
    // The size after insertion is the 1-based track number that add_region takes.
    return tracks_.size();
}

MidiRegionSpec& LogicProjectBuilder::add_region(std::uint64_t track, std::string name, std::uint64_t position,
                                                std::uint64_t length) {
    // A deque keeps earlier references valid when regions are appended, so a caller can hold the
    // returned region while adding more.
    MidiRegionSpec& region = regions_.emplace_back();
    region.track = track;
    region.name = std::move(name);
    region.position = position;
    region.length = length;
    // Numbers start at 101 for the first region and rise by one; they link each placement record
    // to that region's sequence chunks.
    region.sequence_number = static_cast<std::uint32_t>(100 + regions_.size());
    region.wide = wide_;
    return region;
}

MidiRegionSpec& LogicProjectBuilder::add_folder(std::uint64_t track, std::string name, std::uint64_t position,
                                                std::uint64_t length, std::size_t inner_records) {
    MidiRegionSpec& folder = add_region(track, std::move(name), position, length);
    folder.folder = true;
    // Folders hold 80-byte region records instead of event lines. The next loop marks each line
    // with 0x20 at byte 0, the same marker that arrangement records carry.
    for (std::size_t i = 0; i < inner_records; ++i) folder.lines.push_back(ByteBuffer(80, 0));
    for (ByteBuffer& record : folder.lines) record[0] = 0x20;
    return folder;
}

void LogicProjectBuilder::add_tempo_change(std::uint64_t position, std::uint32_t value, bool flag) {
    // A set flag puts 0x40 at byte 10. Repeated positions are accepted, and the lines are kept in
    // call order.
    ByteBuffer head = event_line({{0, 0x60}, {10, static_cast<std::uint8_t>(flag ? 0x40 : 0)}});
    // Unlike note heads, the tempo position is not masked to the field width.
    put_field(head, 4, (wide_ ? wide_tempo_origin : narrow_tempo_origin) + position, wide_);
    ByteBuffer value_line = event_line({{7, 0x88}});
    put_le(value_line, 0, value, 4);
    tempo_lines_.push_back(head);
    tempo_lines_.push_back(value_line);
}

ChannelIdentityBytes LogicProjectBuilder::channel_identity(std::size_t track_index) {
    ChannelIdentityBytes identity{};
    // Byte i is 0x10 × (index + 1) + i, so track 0 gets 0x10 to 0x1F and track 1 gets 0x20 to
    // 0x2F.
    for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<std::uint8_t>(0x10 * (track_index + 1) + i);
    return identity;
}

PlistBuilder LogicProjectBuilder::metadata() const {
    PlistBuilder plist;
    plist.integer("NumberOfTracks", tracks_.size())
        .integer("SampleRate", sample_rate)
        .integer("SongSignatureNumerator", 4)
        .integer("SongSignatureDenominator", 4)
        .real("BeatsPerMinute", bpm);
    return plist;
}

ByteBuffer LogicProjectBuilder::project_data() const {
    // Layouts below 2512 use shorter channel and row records, a 2-byte trailer after the track
    // name, and channel ids from 499.
    const bool legacy = layout_version_ < 2512;
    ProjectDataBuilder doc(layout_version_);
    // Both song words default to bpm × 10,000, rounded; 120 bpm gives 1,200,000 unless
    // set_song_words supplied a pair.
    auto word = static_cast<std::uint32_t>(std::llround(bpm * 10'000));
    auto [at_110, at_114] = song_words_.value_or(std::pair{word, word});
    ByteBuffer song(120);
    put_le(song, 110, at_110, 4);
    put_le(song, 114, at_114, 4);
    doc.add("Song", song);
    for (const ExtraChunk& chunk : extra_chunks_) doc.add(chunk.tag, chunk.body, chunk.fields);

    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        ByteBuffer object(158);
        // The same 1000 + i is written at byte 8 of the track's row, linking the row to this
        // object.
        put_le(object, 16, 1000 + i, 4);
        append_name(object, tracks_[i].name);
        if (legacy) put_le(object, object.size(), 500 + i, 2);
        // Leaves 16 bytes past the name and trailer, with a minimum of 176 bytes; those last 16
        // bytes receive the channel identity.
        object.resize(std::max<std::size_t>(object.size() + 16, 176));
        object[63] = tracks_[i].automation_switch;
        ChannelIdentityBytes identity = channel_identity(i);
        std::copy(identity.begin(), identity.end(), object.end() - 16);
        doc.add("Envi", object, {.number = 1, .id = static_cast<std::uint32_t>(2000 + i)});
    }
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        ByteBuffer channel(legacy ? 160 : 220);
        // The u16 at 4 is 67 for instrument tracks and 1 otherwise.
        put_le(channel, 4, tracks_[i].instrument ? 67 : 1, 2);
        channel[88] = tracks_[i].soloed ? 1 : 0;
        channel[90] = tracks_[i].muted ? 1 : 0;
        put_le(channel, 116, tracks_[i].fader_word, 4);
        // The top byte of the fader word is mirrored at 85: the default 0x5A00'0000 puts 0x5A
        // there.
        channel[85] = static_cast<std::uint8_t>(tracks_[i].fader_word >> 24);
        if (!legacy) {
            ChannelIdentityBytes identity = channel_identity(i);
            // In a 220-byte channel the identity fills bytes 172 to 187.
            std::copy(identity.begin(), identity.end(), channel.end() - 48);
        }
        doc.add("AuCO", channel, {.number = 2, .id = static_cast<std::uint32_t>(legacy ? 499 + i : 9000 + i)});
    }
    if (!tempo_lines_.empty()) {
        ByteBuffer tempo;
        for (const ByteBuffer& line : tempo_lines_) tempo.insert(tempo.end(), line.begin(), line.end());
        ByteBuffer end = end_line();
        tempo.insert(tempo.end(), end.begin(), end.end());
        doc.add("EvSq", tempo, {.number = 1, .id = 1});
    }

    ByteBuffer owner(16);
    put_le(owner, 8, arrangement_id, 4);
    append_name(owner, "Main");
    // Counts 60 per row, including the closing empty row: two tracks give 60 × 3 = 180, stored 10
    // bytes past the name.
    put_le(owner, owner.size() + 10, 60 * (tracks_.size() + 1), 4);
    doc.add("MSeq", owner, {.number = track_list_number, .id = arrangement_id});
    // `<=` adds one all-zero row after the last track, which closes the track list.
    for (std::size_t i = 0; i <= tracks_.size(); ++i) {
        ByteBuffer row(legacy ? 57 : 58);
        if (i < tracks_.size()) {
            put_le(row, 0, tracks_[i].state, 4);
            put_le(row, 8, 1000 + i, 4);
            row[14] = tracks_[i].stacked ? 1 : 0;
        }
        doc.add("Trak", row, {.number = track_list_number, .row_index = static_cast<std::uint32_t>(i)});
    }

    ByteBuffer arrangement;
    for (const MidiRegionSpec& region : regions_) {
        ByteBuffer record(80);
        record[0] = 0x20;
        put_field(record, 4, (wide_ ? wide_region_origin_units : narrow_region_origin) + region.position, wide_);
        record[12] = region.muted ? 1 : 0;
        record[13] = region.loop_extent ? 0x02 : 0;
        // Only the low 8 bits of the track number are stored.
        record[20] = static_cast<std::uint8_t>(region.track);
        // A region with no loop extent gets 0 here and a clear loop bit at byte 13.
        put_le(record, 28, region.loop_extent.value_or(0), 4);
        put_le(record, 32, region.sequence_number, 4);
        arrangement.insert(arrangement.end(), record.begin(), record.end());
    }
    for (const ByteBuffer& record : extra_records_) arrangement.insert(arrangement.end(), record.begin(), record.end());
    ByteBuffer end = end_line();
    arrangement.insert(arrangement.end(), end.begin(), end.end());
    doc.add("EvSq", arrangement, {.number = track_list_number, .id = arrangement_id});

    for (const MidiRegionSpec& region : regions_) {
        // Region chunks are keyed by class code 23 and the sequence number cut to 16 bits.
        const auto number = static_cast<std::uint16_t>(region.sequence_number);
        ByteBuffer sequence(16);
        put_le(sequence, 8, region.sequence_number, 4);
        append_name(sequence, region.name);
        const std::size_t name_end = sequence.size();
        sequence.resize(name_end + 80);
        // These offsets are measured from the end of the name, so they shift with the name's
        // length.
        put_field(sequence, name_end + 4, region.sequence_offset, wide_);
        put_field(sequence, name_end + 60, region.length, wide_);
        sequence[name_end + 79] = region.clip_at_end ? 0x04 : 0;
        doc.add("MSeq", sequence, {.class_code = 23, .number = number});
        ByteBuffer events;
        for (const ByteBuffer& line : region.lines) events.insert(events.end(), line.begin(), line.end());
        // `end` is the closing line built for the arrangement; it is reused for every region.
        events.insert(events.end(), end.begin(), end.end());
        doc.add("EvSq", events, {.class_code = 23, .number = number});
    }
    // The hook runs last, so its chunks follow every region sequence.
    if (chunks_after) chunks_after(doc);
    return doc.bytes();
}

void LogicProjectBuilder::write(const std::filesystem::path& bundle) const { write(bundle, metadata()); }

void LogicProjectBuilder::write(const std::filesystem::path& bundle, const PlistBuilder& metadata) const {
    // ProjectInformation always declares a project folder.
    write_bundle(bundle, project_data(), metadata.bytes(), PlistBuilder().boolean("HasProjectFolder", true).bytes());
}

}  // namespace porterly::logic::testing
