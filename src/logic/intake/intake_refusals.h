#pragma once
// The intake's refusals: operation "inspect native Logic session" and its one advice, unless a
// step names its own texts.

#include <cstdint>
#include <string_view>

#include "core/errors/result.h"
#include "logic/documents/project_data.h"

namespace porterly::logic {

inline constexpr std::string_view intake_operation = "inspect native Logic session";
inline constexpr std::string_view intake_advice =
    "Keep the original. Save a complete supported Logic project copy; report this specific intake limitation "
    "before converting. No MIDI or sound equivalence is implied by an inventory";

core::Problem refuse_intake(std::string_view item, std::string_view message);
core::Problem refuse_intake(std::uint64_t item, std::string_view message);
// A track named in the item: the name is the item as it stands.
core::Problem refuse_intake_track(std::string_view track_name, std::string_view message);

// A field of a chunk body that runs past its bytes.
core::Problem intake_overrun();

// The unsigned little-endian field of `width` bytes, refused as a damaged file when it overruns.
core::Result<std::uint64_t> intake_field(Bytes bytes, std::uint64_t offset, unsigned width);

}  // namespace porterly::logic
