#pragma once
// What a set reader could not carry, counted while it reads, and the report notes made of it.

#include <cstdint>
#include <vector>

#include "core/report/ledger.h"

namespace porterly::live {

struct SetCounts {
    std::uint64_t session_view_clips = 0;
    std::uint64_t clips_with_curves = 0;
    std::uint64_t notes_with_chance = 0;
    std::uint64_t pitched_audio_clips = 0;
    std::uint64_t clips_without_length = 0;
    std::uint64_t devices = 0;
    std::uint64_t automation_lanes = 0;
    std::uint64_t group_and_return_tracks = 0;
    std::uint64_t unreadable_audio_clips = 0;
    std::uint64_t stretched_clips = 0;
    std::uint64_t clips_with_fades = 0;
    std::uint64_t looped_clips = 0;
    std::uint64_t notes_past_clip_end = 0;
    std::uint64_t left_out_notes = 0;
};

// One note per count of at least 1, in a fixed order.
void append_count_notes(const SetCounts& counts, std::vector<core::Entry>& notes);

}  // namespace porterly::live
