#pragma once
// Sets this program wrote or ships: gzip bytes read back strictly as a Live 12 set (MajorVersion
// "5", MinorVersion "12.0_12120"), with the core's XML limits.

#include <string_view>

#include "core/errors/result.h"
#include "live/container/live_document.h"

namespace porterly::live {

inline constexpr std::string_view plain_midi_operation = "convert Live arrangement MIDI";
inline constexpr std::string_view plain_midi_advice =
    "Keep your original Live Set. Use a saved copy with plain MIDI notes and one tempo. Or keep this track in the "
    "original until it can be converted";

core::Problem refuse_plain_midi(std::string_view item, std::string_view message);

core::Result<LiveDocument> unpack_live_template(std::string_view gzip_bytes);

}  // namespace porterly::live
