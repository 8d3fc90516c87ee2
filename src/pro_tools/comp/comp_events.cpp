// Events of one channel playlist: each 47-byte event holds a 35-byte placement that puts an
// audio source definition (a clip) or a fade definition on the session clock.

#include <cmath>
#include <limits>

#include "core/comp/comp_checks.h"
#include "core/time/exact_time.h"
#include "core/model/shared_checks.h"
#include "pro_tools/comp/comp_parts.h"
#include "pro_tools/document/child_blocks.h"

namespace porterly::pro_tools::comp_parts {

namespace {

// When the top two bits of a stored placement time equal this, the low 62 bits are a musical tick
// value; 0 marks a plain sample position.
constexpr std::uint64_t musical_tag = 1;
// Clip-gain index meaning the clip has no gain entry; it reads as 0 dB instead of indexing
// clip_gains.
constexpr std::uint64_t no_clip_gain = 0xFFFFFFFF;

// Turns a stored placement time into a sample position. Sample values pass through, musical values
// are converted from ticks after the tempo origin, and any other tag is refused.
core::Result<std::uint64_t> sample_position(const EventContext& context, std::uint64_t stored,
                                            const std::string& item) {
    const std::uint64_t tag = stored >> 62;
    const std::uint64_t value = stored & ((std::uint64_t{1} << 62) - 1);
    if (tag == 0) return value;
    if (tag != musical_tag) {
        return std::unexpected(
            refuse_reading_session(item, "This comp placement has an unknown source clock; retain its saved timing"));
    }
    const double tempo = context.tempo.tempo;
    // Only a whole tempo converts exactly, and a tempo at or above 2^64 could not be cast to a
    // 64-bit integer.
    if (tempo != std::floor(tempo) || tempo >= 18446744073709551616.0) {
        return std::unexpected(
            refuse_reading_session(item, "Fractional-tempo musical placements need an exact clock mapping"));
    }
    // Positions count from the origin, so a value before it would make the later subtraction wrap.
    if (value < context.tempo.origin) {
        return std::unexpected(refuse_reading_session(item, "Comp placement precedes the session origin"));
    }
    const auto whole_tempo = static_cast<std::uint64_t>(tempo);
    if (whole_tempo > std::numeric_limits<std::uint64_t>::max() / context.tempo.ticks_per_quarter) {
        return std::unexpected(refuse_reading_session(item, "Musical clock overflow"));
    }
    // Ticks per second are tempo times ticks per quarter over 60, so 120 and 960 give 115200/60,
    // that is 1920 a second. The sample rate is a rate over 1.
    const auto ticks = core::checked_rate(whole_tempo * context.tempo.ticks_per_quarter, 60);
    const auto samples = core::checked_rate(context.sample_rate, 1);
    if (!ticks) return std::unexpected(core::refuse_musical_contract(ticks.error()));
    if (!samples) return std::unexpected(core::refuse_musical_contract(samples.error()));
    // The tick offset from the origin is rescaled from the tick rate to the sample rate. At 1920
    // ticks and 48000 samples a second, 3840 ticks become 96000 samples.
    const auto position = core::rescale_time(*ticks, value - context.tempo.origin, *samples);
    if (!position) return std::unexpected(core::refuse_musical_contract(position.error()));
    return *position;
}

// Builds a fade Join from the fade definition. Bytes 0-4 and 6-7 are zero, byte 5 packs two
// widths, then come the before-cut and length fields and one shape byte; the bytes after the shape
// stay with the event.
core::Result<core::Event> fade_event(const EventContext& context, const SessionSection& placement,
                                     std::uint64_t position, std::uint64_t definition, const std::string& item) {
    if (definition >= context.fade_definitions.size()) {
        return std::unexpected(refuse_reading_session(item, "A comp fade definition is missing"));
    }
    const ByteView fade = session_bytes_range(context.document.image, context.fade_definitions[definition]);
    const auto zero = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (fade[i] != 0) return false;
        }
        return true;
    };
    // Ten bytes is the smallest layout: a zero before width and a one-byte length put the shape
    // byte at 9.
    if (fade.size() < 10 || !zero(0, 5) || !zero(6, 8)) {
        return std::unexpected(refuse_reading_session(item, "This comp fade has an unqualified span encoding"));
    }
    // The low nibble is the before-cut width (0-4 bytes) and the high nibble the length width
    // (1-4). So 0x21 gives widths 1 and 2 and puts the shape byte at 11.
    const unsigned before_width = fade[5] & 0x0F;
    const unsigned fade_width = fade[5] >> 4;
    if (before_width > 4 || fade_width < 1 || fade_width > 4) {
        return std::unexpected(refuse_reading_session(item, "Comp fade range width exceeds its source clock"));
    }
    const std::size_t shape_at = 8 + before_width + fade_width;
    if (shape_at >= fade.size() || fade[shape_at] < 1 || fade[shape_at] > 3) {
        return std::unexpected(
            refuse_reading_session(item, "This fade is neither an incoming fade, outgoing fade nor crossfade"));
    }
    core::Join join;
    join.identity = "ptx-join:" + std::to_string(placement.start);
    join.cut_frame = position;
    join.before_cut = TRY(decode_session_field(fade, 8, before_width));
    join.frames = TRY(decode_session_field(fade, 8 + before_width, fade_width));
    // Shape 3 is a fade-in, 2 a fade-out and 1 a crossfade; other values were refused above.
    join.kind = fade[shape_at] == 3 ? core::FadeKind::fade_in
                : fade[shape_at] == 2 ? core::FadeKind::fade_out
                                      : core::FadeKind::crossfade;
    if (auto range = core::resolve_join_fade_range(join); !range) {
        return std::unexpected(refuse_reading_session(item, range.error()));
    }
    return core::Event{core::Event::Fade{std::move(join), {fade.begin() + static_cast<std::ptrdiff_t>(shape_at) + 1, fade.end()}}};
}

// Builds a clip from a source definition. Its clip record gives the name, channel and source
// range, its media link gives the catalog file, and the placement gives the playback flag.
core::Result<core::Event> audio_event(const EventContext& context, const SessionSection& placement,
                                      std::uint64_t position, std::uint64_t definition, std::uint64_t order,
                                      const std::string& item) {
    const SessionDocument& document = context.document;
    if (definition >= context.source_definitions.size()) {
        return std::unexpected(refuse_reading_session(item, "A comp audio source definition is missing"));
    }
    const SessionSection& source = context.source_definitions[definition];
    const SessionSection record = TRY(single_child(document, source, content::clip_record));
    const SessionSection media = TRY(single_child(document, source, content::media_link));
    // Only one layout is accepted: the media link starts 48 bytes after the clip record and the
    // source ends 104 bytes after the media link. This fixes where the channel and file fields are
    // read next.
    if (media.start != record.end + 48 || source.end != media.end + 104) {
        return std::unexpected(refuse_reading_session(
            item, "The comp source identity or physical-media link has an unqualified layout"));
    }
    const std::uint64_t channel = TRY(decode_session_field(document.image, record.end + 4, 4));
    const std::uint64_t file = TRY(decode_session_field(document.image, media.end + 96, 4));
    if (file >= context.media_files.size()) {
        return std::unexpected(refuse_reading_session(item, "Comp source media is absent from the saved file catalog"));
    }
    const ByteView payload = session_bytes_range(document.image, record);
    const SessionName name = TRY(decode_track_name(document.image, record));
    // Offsets below count from r, the first payload byte after the name.
    const std::uint64_t r = name.consumed;
    if (r + 3 > payload.size()) return std::unexpected(refuse_reading_session(item, "Source range is truncated"));
    // The high nibbles at r+1 and r+2 are the widths of the offset and duration fields, which
    // start at r+5. Widths 3 and 4 need r+12 bytes.
    const unsigned offset_width = payload[r + 1] >> 4;
    const unsigned duration_width = payload[r + 2] >> 4;
    if (r + 5 + offset_width + duration_width > payload.size()) {
        return std::unexpected(refuse_reading_session(item, "Source range is truncated"));
    }
    if (offset_width > 5 || duration_width < 1 || duration_width > 5) {
        return std::unexpected(
            refuse_reading_session(item, "The comp source range exceeds its native field capacity"));
    }
    core::Event::Audio audio;
    audio.clip.identity = "ptx-clip:" + std::to_string(placement.start);
    audio.clip.name = name.text;
    audio.clip.position = position;
    audio.clip.offset = TRY(decode_session_field(payload, r + 5, offset_width));
    audio.clip.duration = TRY(decode_session_field(payload, r + 5 + offset_width, duration_width));
    audio.clip.asset = context.media_files[file];
    if (audio.clip.duration == 0) {
        return std::unexpected(refuse_reading_session(item, "The chosen comp contains an empty source range"));
    }
    if (channel >= 65536) {
        return std::unexpected(refuse_reading_session(item, "out of range integral type conversion attempted"));
    }
    audio.source_channel = static_cast<std::uint16_t>(channel);
    if (payload.size() < 22) {
        return std::unexpected(refuse_reading_session(name.text, "The clip gain reference is truncated"));
    }
    // The clip-gain index sits 22 bytes before the end of the record payload.
    const std::uint64_t gain = TRY(decode_session_field(payload, payload.size() - 22, 4));
    // An index past the catalog also catches a session without a clip-gain catalog, whose list is
    // empty.
    if (gain != no_clip_gain && gain >= context.clip_gains.size()) {
        return std::unexpected(refuse_reading_session(
            name.text, "This session stores its clip levels in a layout Porterly cannot read yet. Open it in a current "
                       "Pro Tools, save a copy, then convert that copy"));
    }
    audio.level_db = gain == no_clip_gain ? 0.0 : context.clip_gains[gain];
    // Byte 15 of the placement is the playback flag; only 1 to 3 are accepted.
    const std::uint8_t flag = session_bytes_range(document.image, placement)[15];
    if (flag < 1 || flag > 3) {
        return std::unexpected(refuse_reading_session(
            name.text, "This clip uses an unqualified playback flag (" + std::to_string(flag) +
                           "); retain its source playlist until that playback state can be translated"));
    }
    // The second playback field is 1 only for flag 1, and 0 for flags 2 and 3. The third is the
    // event's index in its playlist.
    audio.playback = core::Playback{true, flag == 1 ? 1u : 0u, static_cast<std::uint32_t>(order)};
    return core::Event{std::move(audio)};
}

}  // namespace

// Reads a playlist: its name, a 4-byte event count, then the event blocks. Every event must decode
// or the whole playlist is refused, and events keep their stored order.
core::Result<core::ChannelContent> read_channel_events(const EventContext& context, const SessionSection& playlist) {
    const SessionDocument& document = context.document;
    const SessionName name = TRY(decode_track_name(document.image, playlist));
    const std::string& item = name.text;
    const auto events = TRY(collect_child_blocks(document.image, playlist, name.consumed + 4, content::audio_event));
    const std::uint64_t declared =
        TRY(decode_session_field(session_bytes_range(document.image, playlist), name.consumed, 4));
    if (declared != events.size()) {
        return std::unexpected(
            refuse_reading_session(item, "The saved playlist event count disagrees with its contents"));
    }
    core::ChannelContent channel{name.text, {}};
    for (std::uint64_t j = 0; j < events.size(); ++j) {
        const ByteView event = session_bytes_range(document.image, events[j]);
        // A 46-byte event gets its own message, so the user learns the layout is older rather than
        // unknown.
        if (event.size() == 46) {
            return std::unexpected(refuse_reading_session(
                item, "This session stores its clip placements in an older layout than Porterly can read. Open it in "
                      "a current Pro Tools, save a copy, then convert that copy"));
        }
        if (event.size() != 47) {
            return std::unexpected(refuse_reading_session(item, "This comp event needs a qualified placement layout"));
        }
        const SessionSection placement = TRY(single_child(document, events[j], content::placement));
        const ByteView fields = session_bytes_range(document.image, placement);
        if (fields.size() != 35) return std::unexpected(refuse_reading_session(item, "Comp placement is incomplete"));
        // Within the 35-byte placement, the stored time is the 8 bytes at 7 and the definition
        // index the 4 bytes at 2.
        const std::uint64_t stored = TRY(decode_session_field(fields, 7, 8));
        const std::uint64_t position = TRY(sample_position(context, stored, item));
        const std::uint64_t definition = TRY(decode_session_field(fields, 2, 4));
        // Byte 44 of the event chooses where the definition index points: 1 means fade
        // definitions, 0 means source definitions.
        const std::uint8_t kind = event[44];
        if (kind == 1) {
            channel.events.push_back(TRY(fade_event(context, placement, position, definition, item)));
        } else if (kind == 0) {
            channel.events.push_back(TRY(audio_event(context, placement, position, definition, j, item)));
        } else {
            return std::unexpected(refuse_reading_session(item, "Unknown comp event kind cannot be discarded"));
        }
    }
    return channel;
}

}  // namespace porterly::pro_tools::comp_parts
