/*
 * Builds the intake's refusals from the shared operation and advice texts. intake_field wraps a
 * little-endian read so that any overrun becomes the single damaged-file refusal, whose item is
 * "ProjectData".
 */
#include "logic/intake/intake_refusals.h"

namespace porterly::logic {

core::Problem refuse_intake(std::string_view item, std::string_view message) {
    return core::refuse(intake_operation, item, message, intake_advice);
}

core::Problem refuse_intake(std::uint64_t item, std::string_view message) {
    return core::refuse(intake_operation, item, message, intake_advice);
}

// The track name is passed through unchanged as the item.
core::Problem refuse_intake_track(std::string_view track_name, std::string_view message) {
    return refuse_intake(track_name, message);
}

core::Problem intake_overrun() { return refuse_intake("ProjectData", "This project file is damaged or incomplete"); }

core::Result<std::uint64_t> intake_field(Bytes bytes, std::uint64_t offset, unsigned width) {
    auto value = read_le_uint(bytes, offset, width);
    if (!value) return std::unexpected(intake_overrun());
    return value;
}

}  // namespace porterly::logic
