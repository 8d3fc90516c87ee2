/*
 * Expands one Logic MIDI region into timeline notes. A looped region is repeated until it fills
 * its loop length, and each note is shifted by the region's position plus the offset of its
 * repeat. Notes are trimmed at the edges of the region, and every cut, drop or uncarried event is
 * counted in the caller's NoteTally. Any length that cannot be placed without overflow refuses the
 * whole region with a message instead of giving a partial result.
 */
#include <algorithm>

#include "core/errors/cancellation.h"
#include "logic/adapter/session_reading.h"

namespace porterly::logic {

namespace {
constexpr std::string_view unusable_length =
    "A region or note has a length Porterly cannot use. Restore a complete saved copy and try again";
}

std::expected<std::vector<core::NoteItem>, std::string> region_notes(const LogicMidiRegion& region, NoteTally& tally) {
    tally.controller_points += region.controllers.size();
    tally.other_events += region.other_event_types.size();
    std::uint64_t repeats = 1;
    // The repeat count is the loop length divided by the region length, rounded up: length 960 and
    // loop length 2500 give 3 repeats, at offsets 0, 960 and 1920.
    if (region.looped && region.length != 0 && region.loop_length > region.length)
        repeats = region.loop_length / region.length + (region.loop_length % region.length != 0);
    // A loop repeats at most until the notes it makes reach the budget: a damaged loop length of
    // up to 2^48 ticks must neither hang nor exhaust memory.
    if (!region.notes.empty() && repeats > max_region_notes / region.notes.size())
        return std::unexpected("This region loops more often than Porterly can carry. Shorten its loop in a copy in "
                               "Logic, then convert the copy");
    std::vector<core::NoteItem> items;
    for (std::uint64_t i = 0; i < repeats && !region.notes.empty(); ++i) {
        if (core::stop_requested()) return std::unexpected(std::string(core::cancelled_problem().message));
        const std::uint64_t offset = i * region.length;  // below loop_length, so no overflow
        if (region.position > UINT64_MAX - offset) return std::unexpected(std::string(unusable_length));
        const std::uint64_t start = region.position + offset;
        // Only the last repeat is shortened to what is left of the loop; in the example above the
        // third repeat is 2500 - 1920 = 580 ticks.
        const std::uint64_t repeat_length = repeats == 1 ? region.length : std::min(region.length, region.loop_length - offset);
        for (const LogicNote& note : region.notes) {
            std::int64_t o = note.position;
            std::uint64_t r = note.duration;
            // A note that starts before the region keeps only its part after the start: position
            // -100 with duration 300 becomes position 0 with duration 200. The negation is written
            // as -(o+1)+1 so that INT64_MIN cannot overflow. A note ending at or before the start
            // stays negative and is counted as outside below.
            if (o < 0 && static_cast<std::uint64_t>(-(o + 1)) + 1 < r) {
                ++tally.cut_at_start;
                r -= static_cast<std::uint64_t>(-(o + 1)) + 1;
                o = 0;
            }
            std::uint64_t kept = r, limit = repeat_length;
            if (o >= 0 && static_cast<std::uint64_t>(o) < repeat_length) {
                const auto at = static_cast<std::uint64_t>(o);
                if (at > UINT64_MAX - r)
                    return std::unexpected("The note extends beyond the supported timeline; keep the original and "
                                           "retain this diagnostic");
                // With clipping, a note is cut at the end of its repeat. Without clipping, the
                // limit grows to the note's end so the whole note is kept.
                if (region.clip_at_end) {
                    kept = std::min(r, repeat_length - at);
                } else {
                    limit = std::max(repeat_length, at + r);
                }
            }
            // A zero-length note or a zero-length repeat refuses the whole region, even when the
            // note would otherwise only count as outside.
            if (kept == 0 || limit == 0 || start > UINT64_MAX - limit) return std::unexpected(std::string(unusable_length));
            if (o < 0 || static_cast<std::uint64_t>(o) >= limit) {
                ++tally.outside;
                continue;
            }
            const std::uint64_t at = static_cast<std::uint64_t>(o);
            if (start > UINT64_MAX - at || start + at > UINT64_MAX - kept)
                return std::unexpected("A placed note exceeds the supported timeline range; keep the source and retain "
                                       "this diagnostic");
            items.push_back({start + at, kept, note.channel, note.pitch, note.velocity});
            if (kept != r) ++tally.cut_at_end;
        }
    }
    return items;
}

}  // namespace porterly::logic
