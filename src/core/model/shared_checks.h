#pragma once
// Small checks several format and comp modules share: the volume statistics behind the
// free-space check, the musical-contract refusal, fade curves, clip levels and note placement.
// The last three return a message text that the caller turns into its own problem.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/result.h"
#include "platform/volume.h"

namespace porterly::core {

using VolumeStatistics = platform::VolumeStatistics;

// Nothing, or a message text for the caller to wrap.
using MessageStatus = std::expected<void, std::string>;
template <class T>
using MessageResult = std::expected<T, std::string>;

std::expected<VolumeStatistics, IoError> volume_statistics(const std::filesystem::path& path);

// Blocks available to an unprivileged user times the fragment size, held at the largest
// 64-bit value when the product overflows.
std::uint64_t available_bytes(const VolumeStatistics& statistics);

Problem refuse_musical_contract(std::string_view message);

// An absent shape passes; a present one must be a positive finite number (negative zero fails).
MessageStatus check_fade_curve(std::optional<double> shape);

// 10 ^ (decibels / 20), refused when the input or the amplitude is not finite.
MessageResult<double> clip_db_to_amplitude(double decibels);

// The note's start on the timeline: clip position + note start, when the note has a length
// and lies inside the clip.
MessageResult<std::uint64_t> check_note_in_clip(std::uint64_t note_start, std::uint64_t note_length,
                                                std::uint64_t clip_position, std::uint64_t clip_length);

}  // namespace porterly::core
