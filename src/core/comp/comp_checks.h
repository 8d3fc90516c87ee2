#pragma once
// Checks that make a comp unambiguous before it is rendered or rebuilt: every track and take
// has exactly one owner, every join is a fade the program can place, and every join sits
// between the right clips with enough source audio around its cut. The checks answer a plain
// message; each caller wraps it in its own problem.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/comp/comp_records.h"
#include "core/errors/result.h"
#include "core/model/shared_checks.h"

namespace porterly::core {

// A meter whose numerator is not 0 and whose denominator is a power of two.
MessageResult<Meter> make_meter(std::uint16_t numerator, std::uint16_t denominator);

MessageStatus check_comp_ownership(std::span<const Selection> selections);

struct FadeRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // the fade ends before this frame
    bool operator==(const FadeRange&) const = default;
};
MessageResult<FadeRange> resolve_join_fade_range(const Join& join);

// One channel playlist's clips and joins, in event order → one CompClip per clip, extended over
// the handles of its fades, with no level and no playback yet.
MessageResult<std::vector<CompClip>> validate_comp_geometry(std::span<const Clip> clips, std::span<const Join> joins);

// The channel's geometry with each clip's level and playback from its audio event.
MessageResult<std::vector<CompClip>> checked_channel_clips(const ChannelContent& channel);
// The same; a failure is a "convert Pro Tools comp" problem naming the channel.
Result<std::vector<CompClip>> next_checked_channel_geometry(const ChannelContent& channel);

// The clips of a channel's audio events and the joins of its fade events, copied in order.
std::vector<Clip> channel_clips(const ChannelContent& channel);
std::vector<Join> channel_joins(const ChannelContent& channel);

}  // namespace porterly::core
