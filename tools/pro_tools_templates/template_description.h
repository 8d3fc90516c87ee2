#pragma once
// The two sessions the Pro Tools writer edits, described block by block: the track template (one
// empty MIDI track) and the region template (the same track holding one region with one note).

#include "pro_tools/session_builder.h"

namespace porterly::pro_tools::templates {

inline constexpr std::uint32_t template_grid = 960'000;           // ticks per quarter note
inline constexpr std::uint64_t template_origin = 3'840'000;       // one 4/4 bar before the session start
inline constexpr std::uint32_t template_sample_rate = 48'000;
inline constexpr double template_tempo = 120.0;
inline constexpr std::uint8_t template_encoding = 5;
inline constexpr std::uint8_t template_key_byte = 0x4d;

// The stored file (header and XOR layer) of each template.
Bytes track_template_file();
Bytes region_template_file();

}  // namespace porterly::pro_tools::templates
