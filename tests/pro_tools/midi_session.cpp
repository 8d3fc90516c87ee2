/*
 * Builds test MIDI sessions. midi_session starts from basic_session with the spec's sample rate,
 * tempo, grid and origin. add_midi_blocks then appends a note table block, a MIDI region list and
 * a MIDI playlist list. If the spec has audio channels, an audio channel playlist list follows.
 * Last come a track list and binding catalog for the declared track count, or one track per
 * playlist. Regions and playlists are named blocks, so tests can look up their offsets.
 */
#include "pro_tools/midi_session.h"

#include "pro_tools/document/document_fields.h"

namespace porterly::pro_tools::testing {

Bytes note_record(const SpecNote& note) {
    // A 35-byte record: 5-byte position, 3 zero bytes, pitch, 5-byte duration, 3 zero bytes,
    // velocity, 17 zero bytes. The pitch is therefore always byte 8 of its record.
    return ByteWriter().u40(note.position).zeros(3).u8(note.pitch).u40(note.duration).zeros(3).u8(note.velocity).zeros(17);
}

void add_midi_blocks(SessionBuilder& session, const MidiSpec& spec) {
    ByteWriter tables;
    // declared_tables overrides the real table count, letting tests make the two disagree.
    tables.u32(spec.declared_tables.value_or(static_cast<std::uint32_t>(spec.tables.size())));
    for (const auto& table : spec.tables) {
        // Each table is the marker text, 6 zero bytes and a u32 note count, followed by its
        // records and 3 trailing zero bytes.
        tables.text("MdNLB").zeros(6).u32(table.size());
        for (const SpecNote& note : table) tables.bytes(note_record(note));
        tables.zeros(3);
    }
    session.add(Block(content::note_tables, tables));

    Block regions(content::midi_region_list, ByteWriter().u32(spec.regions.size()));
    for (std::size_t i = 0; i < spec.regions.size(); ++i) {
        const SpecRegion& region = spec.regions[i];
        Block record(content::clip_record,
                     ByteWriter().name(region.name).u8(0).u8(1).u8(region.width << 4).u16(0).put(region.length, region.width));
        // The table index follows the clip record child inside the region block. The "region i"
        // name is what session.offset looks up.
        regions.child(Block(content::midi_region, {}).child(std::move(record)).put(ByteWriter().u32(region.table)).named(
            "region " + std::to_string(i)));
    }
    session.add(std::move(regions));

    Block playlists(content::midi_playlist_list, ByteWriter().u32(spec.playlists.size()));
    for (std::size_t i = 0; i < spec.playlists.size(); ++i) {
        const SpecMidiPlaylist& playlist = spec.playlists[i];
        Block block(content::midi_playlist, ByteWriter().name(playlist.name).u32(playlist.placements.size()));
        for (const SpecPlacement& placement : playlist.placements) {
            // Unless raw is set, the stored time is musical_clock plus ticks; raw writes bare
            // ticks, which is what the timebase refusal test relies on.
            const std::uint64_t stored = placement.raw ? placement.ticks : musical_clock + placement.ticks;
            // Placement fields: u16 0, the region index as a u32, a zero byte, the u64 time and 20
            // zero bytes.
            Block fields(content::placement, ByteWriter().u16(0).u32(placement.region).u8(0).u64(stored).zeros(20));
            block.child(Block(content::midi_placement, ByteWriter().u16(0)).child(std::move(fields)));
        }
        // The "playlist i" name backs the track identity check in the reader tests.
        playlists.child(block.named("playlist " + std::to_string(i)));
    }
    session.add(std::move(playlists));
}

SessionBuilder midi_session(const MidiSpec& spec) {
    SessionBuilder session = basic_session(spec.sample_rate, spec.tempo, spec.ticks_per_quarter, spec.origin);
    add_midi_blocks(session, spec);
    if (!spec.audio_channels.empty()) {
        Block list(content::channel_playlist_list, ByteWriter().u32(spec.audio_channels.size()));
        for (const SpecChannel& channel : spec.audio_channels) {
            Block playlist(content::channel_playlist, ByteWriter().name(channel.name).u32(channel.events.size()));
            for (std::size_t j = 0; j < channel.events.size(); ++j) {
                // Each event is a 47-byte zero placeholder; an empty channel differs from one with
                // audio only in how many of these it holds.
                playlist.child(Block(content::audio_event, ByteWriter().zeros(47)));
            }
            list.child(std::move(playlist));
        }
        session.add(std::move(list));
    }
    std::vector<SpecTrack> tracks;
    // The track count defaults to one per playlist; setting track_count makes the inventory
    // disagree with the MIDI.
    const std::uint32_t count = spec.track_count.value_or(static_cast<std::uint32_t>(spec.playlists.size()));
    for (std::uint32_t i = 0; i < count; ++i) {
        // Tracks are numbered from 1 in the second field.
        tracks.push_back({"Track " + std::to_string(i), static_cast<std::uint8_t>(i + 1), {}, std::nullopt, 0x261e});
    }
    // The track list and the binding catalog are both built from the same track vector.
    session.add(track_list_block(tracks)).add(binding_catalog_block(tracks));
    return session;
}

}  // namespace porterly::pro_tools::testing
