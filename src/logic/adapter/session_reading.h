#pragma once
// The Logic project as the session model: kept tracks with their notes (muted regions on twin
// tracks), audio clips in ticks, the timing set, and the reader's ledger lines.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors/result.h"
#include "core/model/session_model.h"
#include "logic/intake/intake_model.h"

namespace porterly::logic {

struct NoteTally {
    std::uint64_t muted_regions = 0;
    std::uint64_t muted_notes = 0;
    std::uint64_t controller_points = 0;
    std::uint64_t other_events = 0;
    std::uint64_t cut_at_end = 0;
    std::uint64_t cut_at_start = 0;
    std::uint64_t outside = 0;
};

// The most notes one looped region may produce: a damaged loop length cannot exhaust memory.
inline constexpr std::uint64_t max_region_notes = 4'000'000;

// The region's notes in session ticks, its loop repeats unrolled; or a refusal text.
std::expected<std::vector<core::NoteItem>, std::string> region_notes(const LogicMidiRegion& region, NoteTally& tally);

// Ticks of a sample position at a whole tempo, rounded half up, and whether they are exact.
std::pair<std::uint64_t, bool> samples_to_ticks(std::uint64_t samples, std::uint32_t rate, std::uint16_t tempo,
                                                std::uint32_t ticks_per_quarter);

core::TimingSet build_logic_timing(const LogicIntake& intake, const std::vector<LogicTrack>& kept, std::uint64_t twins);

core::Problem refuse_read_logic_session(std::string_view item, std::string_view message);

core::Result<core::SessionModel> read_logic_session(const std::filesystem::path& bundle, const core::ReadOptions& options);
core::Result<core::TimingSet> read_logic_timing(const std::filesystem::path& bundle, const core::ReadOptions& options);

}  // namespace porterly::logic
