#pragma once
// Content types of the records that only the session writer edits (the readers' own are in
// document_fields.h), shared with the description of the template sessions.

#include <cstdint>

namespace porterly::pro_tools::writer_records {

inline constexpr std::uint16_t tempo_holder = 0x2718;  // holds the mirror of the constant tempo
inline constexpr std::uint16_t track_configuration = 0x2620;
inline constexpr std::uint16_t selection = 0x2010;
inline constexpr std::uint16_t selection_state = 0x200a;
inline constexpr std::uint16_t selection_fields = 0x2015;
inline constexpr std::uint16_t display_records = 0x2519;
inline constexpr std::uint16_t display_entry = 0x251a;
inline constexpr std::uint16_t group_list = 0x202b;
inline constexpr std::uint16_t group = 0x202a;
inline constexpr std::uint16_t view_root = 0x2587;
inline constexpr std::uint16_t view_panel = 0x2551;
inline constexpr std::uint16_t view_tracks = 0x258b;
inline constexpr std::uint16_t view_list = 0x258a;
inline constexpr std::uint16_t track_view = 0x2589;

}  // namespace porterly::pro_tools::writer_records
