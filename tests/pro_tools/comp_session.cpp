/*
 * Builds whole comp sessions for tests as nested blocks from a CompSessionSpec. comp_session
 * starts from basic_session and appends the meter, the audio catalog and an optional clip-gain
 * catalog. It then adds one playlist per take channel, the shared source and fade definition
 * lists, the take list, the track list and the binding catalog. Definitions are numbered in the
 * order their events appear across all takes, and each event names its definition by that running
 * number; list counts are prepended once the totals are known. The track list and the binding
 * catalog write the same seed-derived identity for a track, so changing the seed changes both.
 */
#include "pro_tools/comp_session.h"

#include "core/bytes/hex.h"
#include "pro_tools/document/document_fields.h"

namespace porterly::pro_tools::testing {

Bytes identity_bytes(std::uint8_t seed) {
    return ByteWriter().u32(42).u8(seed).u8(0x11).u8(0x22).u8(0x33).u8(0x44).u8(0x55).u8(0x66).u8(0x77);
}

std::string identity_text(std::uint8_t seed) { return core::bytes_to_hex(identity_bytes(seed)); }

Block meter_block(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& events) {
    ByteWriter payload;
    // The length field covers the count, the 52-byte events and the closing u64: one event gives 4
    // + 52 + 8 = 64.
    payload.text("Meter").u16(2).u32(52 * events.size() + 12).u32(events.size());
    for (const auto& [numerator, denominator] : events) {
        // Each event is 8 + 4 + 4 + 4 + 32 = 52 bytes, matching the length above.
        payload.u64(1'000'000'000'000).u32(1).u32(numerator).u32(denominator).zeros(32);
    }
    payload.u64(1'000'000'000'000);
    return Block(content::meter, payload);
}

Block track_list_block(const std::vector<SpecTrack>& tracks) {
    // Nine zero bytes come before the track count.
    Block list(content::track_list, ByteWriter().zeros(9).u32(tracks.size()));
    for (const SpecTrack& track : tracks) {
        list.child(Block(content::track,
                         ByteWriter().u32(0).name(track.name).u32(0).bytes(identity_bytes(track.identity_seed)).zeros(6)));
    }
    return list;
}

Block binding_catalog_block(const std::vector<SpecTrack>& tracks) {
    Block catalog(content::binding_catalog, ByteWriter().u32(tracks.size()));
    for (const SpecTrack& track : tracks) {
        const Bytes identity = identity_bytes(track.identity_seed);
        Block mirror(content::name_mirror,
                     ByteWriter().name(track.name).u8(1).bytes(identity).u16(0).bytes(identity).bytes(identity).u8(0));
        Block solo(content::solo_state, ByteWriter().u32(3));
        // The mirror is a child of the solo block, followed by the solo byte.
        solo.child(std::move(mirror)).put(ByteWriter().u8(track.solo).zeros(6));
        Block mute(content::mute_state, ByteWriter().u16(0));
        // The mute byte is written twice in the switch and again in the second mirror.
        mute.child(Block(content::mute_switch, ByteWriter().zeros(5).u8(track.mute).zeros(85).u8(track.mute)));
        mute.child(Block(content::mute_mirror, ByteWriter().zeros(27)));
        mute.child(Block(content::mute_mirror, ByteWriter().zeros(26).u8(track.mute)));
        Block body(content::binding_body, ByteWriter().u32(0));
        body.child(std::move(solo)).child(std::move(mute));
        // Extra children go after solo and mute, in the order given.
        for (const Block& extra : track.body_extra) body.child(extra);
        Block binding(track.binding, ByteWriter().u16(0));
        binding.child(std::move(body));
        // Only audio bindings carry a take selection; other kinds have just the body.
        if (track.binding == content::audio_binding) {
            ByteWriter selection;
            // The chosen index defaults to the first listed take, or 0 when none is listed. It is
            // written even when it is not among the listed takes, so tests can save bindings that
            // disagree.
            selection.u32(track.chosen.value_or(track.takes.empty() ? 0 : track.takes.front())).u16(track.takes.size());
            for (const std::uint32_t take : track.takes) selection.u32(take);
            binding.put(selection.u16(0xFFFF)).child(Block(content::after_take_selection, ByteWriter().u32(0)));
        }
        catalog.child(std::move(binding));
    }
    return catalog;
}

namespace {

Block clip_record(const SpecClip& clip) {
    // Offset and duration are written as five-byte fields, and the gain field is the index into
    // the clip-gain catalog.
    return Block(content::clip_record, ByteWriter()
                                           .name(clip.name)
                                           .u8(0).u8(5 << 4).u8(5 << 4).u16(0)
                                           .put(clip.offset, 5).put(clip.duration, 5)
                                           .u32(clip.gain).zeros(18));
}

Block source_definition(const SpecClip& clip) {
    Block definition(content::source_definition, {});
    definition.child(clip_record(clip));
    // The source channel sits between the clip record and the media link.
    definition.put(ByteWriter().zeros(4).u32(clip.source_channel).zeros(40));
    definition.child(Block(content::media_link, ByteWriter().zeros(8)));
    // The file index, a position in the audio catalog, comes after 96 zero bytes.
    definition.put(ByteWriter().zeros(96).u32(clip.file).zeros(4));
    return definition;
}

Block fade_definition(const SpecFade& fade) {
    // before_cut and frames are written as 32-bit fields although SpecFade holds them as 64-bit;
    // the curve bytes are copied as they are.
    return Block(content::fade_definition, ByteWriter()
                                               .u32(0).u8(0).u8(4 | (4 << 4)).u16(0)
                                               .u32(fade.before_cut).u32(fade.frames).u8(fade.shape)
                                               .bytes(fade.curve));
}

Block event_block(std::uint32_t definition, std::uint64_t position, std::uint8_t flag, std::uint8_t kind,
                  std::size_t size, std::string label) {
    // The definition index and the 64-bit position sit in a 35-byte placement payload. Labelling
    // the block lets session.offset find it.
    Block placement(content::placement, ByteWriter().u16(0).u32(definition).u8(0).u64(position).u8(flag).zeros(19));
    Block event(content::audio_event, {});
    event.child(placement.named(std::move(label)));
    // The payload is the 44-byte placement block (a 9-byte header plus 35) and the kind byte,
    // padded up to size. For example, 47 leaves 2 zero bytes and 46 leaves 1, so size must be at
    // least 45.
    event.put(ByteWriter().u8(kind).zeros(size - 45));
    return event;
}

}  // namespace

SessionBuilder comp_session(const CompSessionSpec& spec) {
    SessionBuilder session = basic_session(spec.sample_rate, spec.tempo, spec.ticks_per_quarter, spec.origin);
    session.add(meter_block(spec.meter));
    std::vector<CatalogFile> files;
    for (const std::string& file : spec.files) files.emplace_back(file);
    session.add(audio_catalog_block(files));
    if (!spec.gains.empty()) {
        ByteWriter gains;
        gains.u32(spec.gains.size());
        for (const float gain : spec.gains) gains.u32(83457).u32(22).u16(0).u32(1).u32(4).zeros(8).f32(gain);
        session.add(Block(content::clip_gains, gains));
    }

    // The playlist list counts the channels of all takes together.
    std::size_t channel_count = 0;
    for (const SpecTake& take : spec.takes) channel_count += take.channels.size();
    Block playlists(content::channel_playlist_list, ByteWriter().u32(channel_count));
    Block sources(content::source_definition_list, {});
    Block fades(content::fade_definition_list, {});
    std::uint32_t source_count = 0;
    std::uint32_t fade_count = 0;
    Block take_list(content::take_list, ByteWriter().u32(spec.takes.size()));
    // Playlist indices run across takes: in vox_and_guitar, Vox.1 is 0, Vox.2 is 1, Vox.3 is 2,
    // Gtr.L is 3 and Gtr.R is 4.
    std::uint32_t playlist_index = 0;
    for (std::size_t t = 0; t < spec.takes.size(); ++t) {
        const SpecTake& take = spec.takes[t];
        ByteWriter take_payload;
        take_payload.name(take.name).u8(0).u32(take.channels.size());
        for (const SpecChannel& channel : take.channels) {
            take_payload.u16(playlist_index++);
            Block playlist(content::channel_playlist, ByteWriter().name(channel.name).u32(channel.events.size()));
            for (std::size_t j = 0; j < channel.events.size(); ++j) {
                const std::string label = channel.name + "#" + std::to_string(j);
                if (const auto* clip = std::get_if<SpecClip>(&channel.events[j])) {
                    sources.child(source_definition(*clip));
                    // Kind 0 marks a clip event. Its definition index is its place among all clips
                    // so far; for example, clip a of Vox take 3 is source 2.
                    playlist.child(event_block(source_count++, clip->position, clip->flag, 0, channel.event_size, label));
                } else {
                    const auto& fade = std::get<SpecFade>(channel.events[j]);
                    fades.child(fade_definition(fade));
                    // Fades use kind 1 and flag 1, and they are numbered separately in the fade
                    // list.
                    playlist.child(event_block(fade_count++, fade.position, 1, 1, channel.event_size, label));
                }
            }
            playlists.child(std::move(playlist));
        }
        const std::uint8_t seed = take.identity_seed ? take.identity_seed : static_cast<std::uint8_t>(100 + t);
        take_payload.u32(0).bytes(identity_bytes(seed)).zeros(2);
        take_list.child(Block(content::take, take_payload));
    }
    // The counts are only known after the loop, so each is inserted as its list's first part.
    sources.parts.insert(sources.parts.begin(), Bytes(ByteWriter().u32(source_count)));
    fades.parts.insert(fades.parts.begin(), Bytes(ByteWriter().u32(fade_count)));
    session.add(std::move(playlists)).add(std::move(sources)).add(std::move(fades)).add(std::move(take_list));
    session.add(track_list_block(spec.tracks)).add(binding_catalog_block(spec.tracks));
    return session;
}

}  // namespace porterly::pro_tools::testing
