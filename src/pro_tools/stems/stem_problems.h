/*
 * Builds the refusals the stems writer returns: audio-writing faults share one fixed operation and
 * advice, while session-level refusals take the caller's own advice.
 */
#pragma once
// The problems of the Pro Tools stems writer.

#include <string_view>

#include "core/errors/problem.h"

namespace porterly::pro_tools {

inline constexpr std::string_view stem_write_operation = "write audio for Pro Tools";
inline constexpr std::string_view stem_write_advice =
    "Keep the original session and restore its audio files, then retry into a new folder. Nothing was kept";

// Every audio-writing refusal gets the same advice, so callers give only the item and what went
// wrong.
inline core::Problem refuse_stem_write(std::string_view item, std::string_view message) {
    return core::refuse(stem_write_operation, item, message, stem_write_advice);
}

inline core::Problem refuse_convert_session(std::string_view item, std::string_view message, std::string_view advice) {
    return core::refuse("convert session", item, message, advice);
}

inline constexpr std::string_view writable_location_advice = "Choose a location you can write to";

}  // namespace porterly::pro_tools
