#pragma once
// The checks of a generic conversion before anything is written: the destination and its edition
// limits, the session's timing and mix, the size estimate for the free-space check, whether the
// source is on this computer, and the problem builders of the pipeline.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/adapters/adapter_registry.h"
#include "core/adapters/capabilities.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"

namespace porterly::core {

inline constexpr std::string_view unchanged_sentence = "Your project is not changed.";

Problem refuse_convert_session(std::string_view item, std::string_view message, std::string_view advice);
Problem refuse_session_content(std::string_view item, std::string_view message);
// Puts "Your project is not changed." in front of an advice that does not start with it.
Problem prefix_unchanged_advice(Problem problem);

bool is_strictly_increasing(std::span<const std::uint64_t> positions);

// The edition row the track counts are checked against; for "unknown" a row made of the smallest
// limits of the destination's editions.
Result<Edition> edition_limits(const AdapterRegistry& registry, std::string_view destination, std::string_view edition);

struct EditionCounts {
    std::uint64_t total = 0;
    std::uint64_t audio = 0;
    std::uint64_t midi = 0;
    bool operator==(const EditionCounts&) const = default;
};

EditionCounts count_edition_tracks(std::span<const SessionTrack> tracks, std::span<const AudioClip> clips,
                                   std::span<const std::uint64_t> selection, bool splits_mixed_tracks);

enum class ExceededLimit { none, total, audio, midi };
ExceededLimit first_exceeded_limit(const Edition& limits, const EditionCounts& counts);

// "Live Unknown", "Pro Tools Intro".
std::string edition_display_name(const Edition& edition);

// Refuses a session with more tracks than the edition holds, naming how many sessions would fit.
Status check_edition_track_counts(const Edition& limits, std::span<const SessionTrack> tracks,
                                  std::span<const AudioClip> clips, bool splits_mixed_tracks);

// Tempo (the session's own and its points), grid, time signatures and mix states, checked before
// any arithmetic uses them.
Status check_timing_and_mix(const SessionModel& session, const TimingSet& timing);

// The same order checks once the positions are on the destination's grid, where two changes
// can fall on one tick.
Status check_order_on_grid(const TimingSet& timing);

// The free space a conversion needs: a base for the project file, then what the destination's
// writer adds for the audio (see OutputAudio), and a margin.
std::uint64_t estimate_output_size(std::span<const AudioClip> clips, const SessionModel& session,
                                   const TimingSet& timing, const DestinationAdapter& destination);
std::string approximate_size_text(std::uint64_t bytes);

// Refuses when the volume that holds `parent` has less room than `estimate`; unreadable
// statistics skip the check.
Status check_free_space(const std::filesystem::path& parent, std::uint64_t estimate);

// Whether a file's content is kept in the cloud rather than on this computer.
using PlaceholderTest = std::function<bool(const std::filesystem::path&, const struct stat&)>;
bool is_cloud_placeholder(const std::filesystem::path& path, const struct stat& status);

// Refuses a source (or one of its clips' files) that is only a cloud placeholder.
Status check_source_is_local(const std::filesystem::path& source, std::span<const AudioClip> clips,
                             const PlaceholderTest& is_placeholder = is_cloud_placeholder);

}  // namespace porterly::core
