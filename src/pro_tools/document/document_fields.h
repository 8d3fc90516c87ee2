#pragma once
// Document-wide fields several readers share (sample rate, constant tempo) and the guarded
// in-place byte patch that the return routes apply to a preserved session.

#include <cstdint>

#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools {

// Content types of the blocks the readers and the writer know.
namespace content {
inline constexpr std::uint16_t audio_catalog = 0x1004;
inline constexpr std::uint16_t file_identity = 0x1003;
inline constexpr std::uint16_t folder_record = 0x103a;
inline constexpr std::uint16_t take_list = 0x1015;
inline constexpr std::uint16_t take = 0x1014;
inline constexpr std::uint16_t plugin_definitions = 0x1018;
inline constexpr std::uint16_t plugin_definition = 0x1017;
inline constexpr std::uint16_t sample_rate = 0x1028;
inline constexpr std::uint16_t channel_playlist_list = 0x1054;
inline constexpr std::uint16_t channel_playlist = 0x1052;
inline constexpr std::uint16_t audio_event = 0x1050;
inline constexpr std::uint16_t placement = 0x104f;
inline constexpr std::uint16_t midi_playlist_list = 0x1058;
inline constexpr std::uint16_t midi_playlist = 0x1057;
inline constexpr std::uint16_t midi_placement = 0x1056;
inline constexpr std::uint16_t note_tables = 0x2000;
inline constexpr std::uint16_t constant_tempo = 0x2028;
inline constexpr std::uint16_t meter = 0x2029;
inline constexpr std::uint16_t track_list = 0x2107;
inline constexpr std::uint16_t track = 0x210b;
inline constexpr std::uint16_t binding_catalog = 0x2624;
inline constexpr std::uint16_t audio_binding = 0x261c;
inline constexpr std::uint16_t binding_body = 0x261b;
inline constexpr std::uint16_t solo_state = 0x102d;
inline constexpr std::uint16_t name_mirror = 0x2619;
inline constexpr std::uint16_t mute_state = 0x260d;
inline constexpr std::uint16_t mute_switch = 0x1029;
inline constexpr std::uint16_t mute_mirror = 0x260a;
inline constexpr std::uint16_t after_take_selection = 0x200b;
inline constexpr std::uint16_t insert_slots = 0x2627;
inline constexpr std::uint16_t empty_slot = 0x2625;
inline constexpr std::uint16_t plugin_slot = 0x2616;
inline constexpr std::uint16_t plugin_settings = 0x1038;
inline constexpr std::uint16_t source_definition_list = 0x262a;
inline constexpr std::uint16_t source_definition = 0x2629;
inline constexpr std::uint16_t clip_record = 0x2628;
inline constexpr std::uint16_t media_link = 0x4403;
inline constexpr std::uint16_t fade_definition_list = 0x2630;
inline constexpr std::uint16_t fade_definition = 0x262f;
inline constexpr std::uint16_t midi_region_list = 0x2634;
inline constexpr std::uint16_t midi_region = 0x2633;
inline constexpr std::uint16_t clip_gains = 0x2637;
}  // namespace content

// The binding types of the track binding catalog, one per track: the audio track with takes
// first, then the other kinds.
inline constexpr std::uint16_t binding_types[] = {0x261c, 0x261d, 0x261e, 0x2620, 0x2621};

struct ConstantTempo {
    double tempo = 0;                     // beats per minute, positive and finite
    std::uint32_t ticks_per_quarter = 0;  // not 0
    std::uint64_t origin = 0;             // tick position of the session start
    bool operator==(const ConstantTempo&) const = default;
};

core::Result<ConstantTempo> read_constant_tempo(const SessionDocument& document);
// The u32 at payload offset 2 of the unique sample-rate block; callers judge a zero rate.
core::Result<std::uint32_t> read_sample_rate(const SessionDocument& document);

// Replaces `expected` at `offset` by `replacement` (same length) when the bytes there still
// match and the range lies past the header; otherwise refuses and leaves the image unchanged.
core::Status patch_edit_range(Bytes& image, std::uint64_t offset, ByteView expected, ByteView replacement);

}  // namespace porterly::pro_tools
