/*
 * Reads a session into a CompInventory in a fixed order: tempo, meter and sample rate, then the
 * playlist, source and fade definition lists, the file catalog, clip gains, takes and tracks. The
 * EventContext is complete before any playlist is read, because read_channel_events resolves
 * definitions, files and gains through it. Only takes claimed by a track have their playlists
 * read. Each section must match one exact layout, or it is refused with a message naming the item.
 */
#include "pro_tools/comp/comp_reader.h"

#include <algorithm>
#include <bit>

#include "core/errors/cancellation.h"
#include "core/comp/comp_checks.h"
#include "core/media/media_check.h"
#include "core/bytes/hex.h"
#include "core/bytes/sha256.h"
#include "core/model/shared_checks.h"
#include "core/bytes/hex.h"
#include "pro_tools/comp/comp_parts.h"
#include "pro_tools/document/child_blocks.h"
#include "pro_tools/media/audio_catalog.h"

namespace porterly::pro_tools {

using namespace comp_parts;

namespace {

// Fixed time value that both the meter event and the last 8 bytes of the meter section must hold.
constexpr std::uint64_t meter_event_time = 1'000'000'000'000;

}  // namespace

core::Result<core::Meter> read_session_meter(const SessionDocument& document) {
    const SessionSection section = TRY(unique_section(document.sections, content::meter));
    const ByteView payload = session_bytes_range(document.image, section);
    const auto field = [&](std::uint64_t offset, unsigned width) -> std::optional<std::uint64_t> {
        auto value = decode_session_field(payload, offset, width);
        return value ? std::optional(*value) : std::nullopt;
    };
    // The payload starts with the text Meter, then a 2-byte field that must be 2.
    if (payload.size() < 15 || char_view(payload.first(5)) != "Meter" || field(5, 2) != 2) {
        return std::unexpected(refuse_meter_map());
    }
    const std::uint64_t declared_length = *field(7, 4);
    const std::uint64_t events = *field(11, 4);
    // The sizes must agree. With one event the declared length is 64 and the payload 75 bytes;
    // with none they are 12 and 23, and the last 8 bytes then start at 15.
    if (events > 1 || declared_length != 52 * events + 12 || payload.size() != declared_length + 11 ||
        field(payload.size() - 8, 8) != meter_event_time) {
        return std::unexpected(refuse_meter_map());
    }
    if (events == 0) return core::Meter{4, 4};
    const auto numerator = field(27, 4);
    const auto denominator = field(31, 4);
    // The numerator at 27 and the denominator at 31 are readable because the payload is 75 bytes
    // here. Each must fit 16 bits.
    if (field(15, 8) != meter_event_time || field(23, 4) != 1 || *numerator >= 65536 || *denominator >= 65536) {
        return std::unexpected(refuse_meter_map());
    }
    auto meter = core::make_meter(static_cast<std::uint16_t>(*numerator), static_cast<std::uint16_t>(*denominator));
    if (!meter) return std::unexpected(refuse_meter_map());
    return *meter;
}

namespace {

// Reads one decibel value per catalog entry. A session without a catalog gets an empty list, so
// any clip naming a gain index is refused later.
core::Result<std::vector<double>> read_clip_gains(const SessionDocument& document) {
    const auto catalogs = sections_of_type(document.sections, content::clip_gains);
    if (catalogs.empty()) return std::vector<double>{};
    if (catalogs.size() > 1) {
        return std::unexpected(refuse_reading_session("clip levels", "The saved clip-gain catalog is ambiguous"));
    }
    const ByteView payload = session_bytes_range(document.image, catalogs.front());
    const std::uint64_t count = TRY(decode_session_field(payload, 0, 4));
    std::vector<double> gains;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Entries are 30 bytes each after the 4-byte count, so entry 2 starts at 64.
        const std::uint64_t at = 4 + 30 * i;
        // Five fixed header fields must match these values; anything else is refused as a changing
        // curve.
        const bool constant = TRY(decode_session_field(payload, at, 4)) == 83457 &&
                              TRY(decode_session_field(payload, at + 4, 4)) == 22 &&
                              TRY(decode_session_field(payload, at + 8, 2)) == 0 &&
                              TRY(decode_session_field(payload, at + 10, 4)) == 1 &&
                              TRY(decode_session_field(payload, at + 14, 4)) == 4;
        if (!constant) {
            return std::unexpected(refuse_reading_session(
                "clip gain " + std::to_string(i),
                "This source uses a changing or unqualified clip-gain curve. Keep its original gain envelope; a "
                "destination profile for that envelope is required before conversion"));
        }
        // The 4 bytes at +26 hold the gain as a 32-bit float bit pattern.
        const auto bits = static_cast<std::uint32_t>(TRY(decode_session_field(payload, at + 26, 4)));
        const double decibels = static_cast<double>(std::bit_cast<float>(bits));
        // The value must also convert to an amplitude; only then is the decibel value kept.
        if (auto amplitude = core::clip_db_to_amplitude(decibels); !amplitude) {
            return std::unexpected(core::refuse_musical_contract(amplitude.error()));
        }
        gains.push_back(decibels);
    }
    // This is checked after the loop, so bytes past the declared entries are refused. A count of 2
    // needs exactly 64 bytes.
    if (payload.size() != 4 + 30 * count) {
        return std::unexpected(refuse_reading_session(
            "clip levels", "The clip-gain catalog has undeclared data; retain the source envelope before converting"));
    }
    return gains;
}

// Reads each take's name, channel playlist indices and identity. Every channel playlist must
// belong to exactly one take.
core::Result<std::vector<TakeRecord>> read_takes(const SessionDocument& document, std::uint64_t playlist_count) {
    const auto blocks = TRY(read_list_section(document, content::take_list, content::take));
    std::vector<bool> claimed(playlist_count, false);
    std::vector<TakeRecord> takes;
    for (const SessionSection& block : blocks) {
        const ByteView payload = session_bytes_range(document.image, block);
        const SessionName name = TRY(decode_track_name(document.image, block));
        const std::uint64_t r = name.consumed;
        const std::uint64_t rest = payload.size() - r;
        // The channel count is the 4 bytes at r+1. With fewer than 5 bytes left it becomes 0 and
        // is refused.
        const std::uint64_t channels = rest >= 5 ? TRY(decode_session_field(payload, r + 1, 4)) : 0;
        // Indices are 2 bytes each from r+5, and the 12-byte identity follows at r+2c+9. With 2
        // channels it ends at r+25, hence the minimum rest of 25.
        if ((channels != 1 && channels != 2) || rest < 2 * channels + 21) {
            return std::unexpected(
                refuse_reading_session(name.text, "This take's channel layout needs a qualified channel mapping"));
        }
        TakeRecord take;
        take.name = name.text;
        for (std::uint64_t c = 0; c < channels; ++c) {
            const std::uint64_t index = TRY(decode_session_field(payload, r + 5 + 2 * c, 2));
            // Because claimed is set at once, a playlist named twice, by one take or by two, is
            // refused.
            if (index >= playlist_count || claimed[index]) {
                return std::unexpected(
                    refuse_reading_session(name.text, "A channel playlist is absent or assigned to multiple takes"));
            }
            claimed[index] = true;
            take.channel_playlists.push_back(index);
        }
        take.identity = "ptx-take:" + TRY(read_record_identity(payload, r + 2 * channels + 9, name.text));
        takes.push_back(std::move(take));
    }
    // A playlist left unclaimed after all takes is refused rather than dropped.
    if (std::find(claimed.begin(), claimed.end(), false) != claimed.end()) {
        return std::unexpected(
            refuse_reading_session("playlists", "Unassigned channel playlists cannot be omitted from a comp conversion"));
    }
    return takes;
}

}  // namespace

core::Problem refuse_meter_map() {
    return refuse_reading_session(
        "meter map",
        "This session contains a meter map outside the qualified comp profile. Keep the complete original map; "
        "meter-event translation is required before this project can be published");
}

core::Result<std::string> read_record_identity(ByteView payload, std::uint64_t offset, std::string_view item) {
    if (offset > payload.size() || payload.size() - offset < 12) {
        return std::unexpected(refuse_reading_session(item, "Track or take identity is truncated"));
    }
    const ByteView identity = payload.subspan(offset, 12);
    if (std::all_of(identity.begin(), identity.end(), [](std::uint8_t byte) { return byte == 0; })) {
        return std::unexpected(refuse_reading_session(item, "A saved track or take identity is empty"));
    }
    return core::bytes_to_hex(identity);
}

core::Result<core::CompInventory> read_pro_tools_comp(ByteView file) {
    // The raw bytes are passed on as well, because the revision hash is taken over them.
    const SessionDocument document = TRY(open_session_document(file));
    return read_pro_tools_comp(document, file);
}

core::Result<core::CompInventory> read_pro_tools_comp(const SessionDocument& document, ByteView file) {
    // Tempo is read while the context is built. The sample rate is filled in after the meter, and
    // the four lists stay empty until read below.
    EventContext context{document, TRY(read_constant_tempo(document)), 0, {}, {}, {}, {}};
    core::CompInventory inventory;
    inventory.tempo = context.tempo.tempo;
    inventory.meter = TRY(read_session_meter(document));
    context.sample_rate = TRY(read_sample_rate(document));
    TRY(core::review_session_clock(context.sample_rate, std::nullopt, "Pro Tools saved session clock"));
    inventory.sample_rate = context.sample_rate;

    const auto playlists = TRY(read_list_section(document, content::channel_playlist_list, content::channel_playlist));
    context.source_definitions =
        TRY(read_list_section(document, content::source_definition_list, content::source_definition));
    context.fade_definitions = TRY(read_list_section(document, content::fade_definition_list, content::fade_definition));
    context.media_files = TRY(read_audio_catalog(document));
    context.clip_gains = TRY(read_clip_gains(document));
    const std::vector<TakeRecord> takes = TRY(read_takes(document, playlists.size()));

    TrackResult tracks = TRY(read_comp_tracks(document, takes));
    // Ownership of the track selections is checked before any playlist events are read.
    if (auto owned = core::check_comp_ownership(tracks.audio); !owned) {
        return std::unexpected(refuse_reading_session("comp ownership", owned.error()));
    }
    for (std::uint64_t t = 0; t < takes.size(); ++t) {
        // Unclaimed takes get no content; they are only counted in unowned_takes.
        if (!tracks.claimed_takes.contains(t)) continue;
        core::TakeContent content{takes[t].identity, {}};
        for (const std::uint64_t playlist : takes[t].channel_playlists) {
            // Checked before each channel playlist read, so a long comp can stop between
            // playlists.
            TRY(core::check_cancelled());
            content.channels.push_back(TRY(read_channel_events(context, playlists[playlist])));
        }
        inventory.take_content.push_back(std::move(content));
    }

    // Revision is the SHA-256 of the raw file bytes, so identical files give identical revisions.
    inventory.revision = core::sha256_hex(char_view(file));
    inventory.tracks = tracks.track_count;
    inventory.audio = std::move(tracks.audio);
    inventory.other_tracks = std::move(tracks.other_tracks);
    inventory.playlist_channels = playlists.size();
    inventory.media_files = std::move(context.media_files);
    inventory.track_order = std::move(tracks.track_order);
    inventory.track_states = std::move(tracks.track_states);
    inventory.unowned_takes = takes.size() - tracks.claimed_takes.size();
    return inventory;
}

}  // namespace porterly::pro_tools
