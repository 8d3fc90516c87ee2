/*
 * Implements the shared checks. Volume statistics come from the platform layer, with its error
 * number turned into an IoError. The free-byte count saturates instead of wrapping. The fade,
 * level and note checks return plain message text on failure, so each caller can wrap it in its
 * own problem.
 */
#include "core/model/shared_checks.h"

#include <cmath>
#include <limits>

namespace porterly::core {

std::expected<VolumeStatistics, IoError> volume_statistics(const std::filesystem::path& path) {
    auto statistics = platform::volume_statistics(path);
    // The platform call reports an errno value; it is wrapped here so callers see the same IoError
    // type as from other file operations.
    if (!statistics) return std::unexpected(IoError::from_errno(statistics.error()));
    return *statistics;
}

std::uint64_t available_bytes(const VolumeStatistics& statistics) {
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(statistics.available_blocks, statistics.fragment_size, &bytes))
        return std::numeric_limits<std::uint64_t>::max();
    return bytes;
}

Problem refuse_musical_contract(std::string_view message) {
    return refuse("validate musical contract", "session", message,
                  "Keep the preserved source and correct the identified unsupported edit/content before retrying");
}

MessageStatus check_fade_curve(std::optional<double> shape) {
    if (!shape) return {};
    double value = *shape;
    if (std::isfinite(value) && value > 0.0 && !std::signbit(value)) return {};
    return std::unexpected(std::string("A fade curve has a shape Porterly cannot use. Keep its original settings"));
}

MessageResult<double> clip_db_to_amplitude(double decibels) {
    if (std::isfinite(decibels)) {
        // Example: -6 dB gives 10^(-0.3), about 0.501, and +6 dB about 1.995. An input such as
        // 7000 dB makes pow return infinity and is refused below.
        double amplitude = std::pow(10.0, decibels / 20.0);
        if (std::isfinite(amplitude)) return amplitude;
    }
    return std::unexpected(
        std::string("The clip level exceeds finite audio capacity; retain its source gain setting before converting"));
}

MessageResult<std::uint64_t> check_note_in_clip(std::uint64_t note_start, std::uint64_t note_length,
                                                std::uint64_t clip_position, std::uint64_t clip_length) {
    std::uint64_t note_end = 0;
    // Example: a note at 90 with length 20 in a clip of length 100 ends at 110 and is refused,
    // while a note ending exactly at 100 passes.
    if (note_length == 0 || __builtin_add_overflow(note_start, note_length, &note_end) || note_end > clip_length)
        return std::unexpected(std::string(
            "A note crosses its clip boundary or has no duration; keep the source and use a conversion that "
            "supports this trim"));
    std::uint64_t placed = 0;
    std::uint64_t placed_end = 0;
    // Both the placed start and the placed end are checked, so a caller can add the length to the
    // returned start without overflow.
    if (__builtin_add_overflow(clip_position, note_start, &placed) ||
        __builtin_add_overflow(placed, note_length, &placed_end))
        return std::unexpected(std::string(
            "A placed note exceeds the supported timeline range; keep the source and retain this diagnostic"));
    return placed;
}

}  // namespace porterly::core
