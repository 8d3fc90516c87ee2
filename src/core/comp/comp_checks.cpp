/*
 * Checks comp records before use: track and take ownership across all selections, the frame span
 * of each join's fade, and, per channel, the clips each join touches. Those clips are widened to
 * cover their fade handles. A channel's events are split into their clips and their joins, both
 * kept in event order, and checked together. Each audio event's level and playback are then copied
 * onto the checked clip at the same position. Every check returns a plain message; only
 * next_checked_channel_geometry wraps a failure in a refusal that names the channel. Each sum or
 * difference of frames is tested against the 64-bit limit before it is taken.
 */
#include "core/comp/comp_checks.h"

#include <bit>
#include <limits>
#include <set>

#include "core/errors/refusals.h"

namespace porterly::core {

namespace {

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// Builds a message with a record's name set between two fixed texts.
std::string naming(std::string_view before, std::string_view name, std::string_view after) {
    return std::string(before) + std::string(name) + std::string(after);
}

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// Indices of the clips that start at the cut (incoming) or end there (outgoing).
std::vector<std::size_t> incoming_clips(std::span<const Clip> clips, std::uint64_t cut) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].position == cut) found.push_back(i);
    }
    return found;
}
std::vector<std::size_t> outgoing_clips(std::span<const Clip> clips, std::uint64_t cut) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        // A clip whose end would pass the 64-bit maximum is skipped rather than wrapped. For
        // example, position 2^64-10 with duration 20 would otherwise wrap to an end of 9.
        if (clips[i].duration <= u64_max - clips[i].position && clips[i].position + clips[i].duration == cut) {
            found.push_back(i);
        }
    }
    return found;
}

}  // namespace

std::string_view fade_kind_text(FadeKind kind) {
    switch (kind) {
        case FadeKind::fade_in: return "fade_in";
        case FadeKind::fade_out: return "fade_out";
        case FadeKind::crossfade: return "crossfade";
    }
    // Reached only for a value outside the three enumerators.
    return "crossfade";
}

MessageResult<Meter> make_meter(std::uint16_t numerator, std::uint16_t denominator) {
    // has_single_bit refuses 0 and any denominator that is not a power of two: 4 passes, while 6
    // and 0 are refused.
    if (numerator == 0 || !std::has_single_bit(denominator)) {
        return fail("The time signature is incomplete; retain the source meter map before converting");
    }
    return Meter{numerator, denominator};
}

MessageStatus check_comp_ownership(std::span<const Selection> selections) {
    // Both sets span all selections, so a track identity or take identity repeated anywhere is
    // refused, including a take listed under two different tracks.
    std::set<std::string, std::less<>> tracks;
    std::set<std::string, std::less<>> takes;
    for (const Selection& selection : selections) {
        if (selection.track_identity.empty() || !tracks.insert(selection.track_identity).second) {
            return fail(naming("Track '", selection.track_name,
                               "' has missing or duplicate comp ownership; restore its saved track identity"));
        }
        // Take identities are already unique, so chosen ends at 0 or 1. It is 0 when active_take
        // names none of the takes or the track has no takes, and both cases are refused.
        std::size_t chosen = 0;
        for (const Take& take : selection.takes) {
            if (take.identity.empty() || !takes.insert(take.identity).second) {
                return fail(naming("Take '", take.name,
                                   "' has missing or conflicting ownership; keep the original take assignment before "
                                   "converting"));
            }
            if (take.identity == selection.active_take) ++chosen;
        }
        if (chosen != 1) {
            return fail(naming("Track '", selection.track_name,
                               "' does not identify exactly one chosen take; restore its saved comp selection"));
        }
    }
    return {};
}

MessageResult<FadeRange> resolve_join_fade_range(const Join& join) {
    // before_cut is the part of the fade that lies before the cut. A fade_in must start at the
    // cut, a fade_out must end there, and a crossfade may split anywhere. A fade of zero frames is
    // refused for every kind.
    const bool suits_kind = join.frames != 0 && ((join.kind == FadeKind::fade_in && join.before_cut == 0) ||
                                                 (join.kind == FadeKind::fade_out && join.before_cut == join.frames) ||
                                                 (join.kind == FadeKind::crossfade && join.before_cut <= join.frames));
    if (!suits_kind) {
        return fail(naming("The join '", join.identity,
                           "' has a fade Porterly cannot use. Keep its original cut and fade settings"));
    }
    if (join.before_cut > join.cut_frame) return fail("A comp fade extends before the session start");
    // Example: cut 1000, before_cut 200 and frames 300 give start 800 and end 1100.
    const std::uint64_t start = join.cut_frame - join.before_cut;
    if (join.frames > u64_max - start) return fail("A comp fade reaches beyond the length of the session");
    return FadeRange{start, start + join.frames};
}

MessageResult<std::vector<CompClip>> validate_comp_geometry(std::span<const Clip> clips, std::span<const Join> joins) {
    std::vector<CompClip> checked;
    checked.reserve(clips.size());
    // Each clip starts with no fades, level 0 and no playback. The output keeps the input order,
    // so index i still names clips[i].
    for (const Clip& clip : clips) checked.push_back(CompClip{clip, {}, 0.0, std::nullopt});

    std::set<std::string, std::less<>> handled;
    for (const Join& join : joins) {
        // The fade's own shape is checked before its identity, so a bad fade with a repeated
        // identity reports the fade.
        const FadeRange range = TRY(resolve_join_fade_range(join));
        if (!handled.insert(join.identity).second) return fail("The same comp join is assigned more than once");
        // Neighbours are found where the clips stood when the call began, before any extension.
        const std::vector<std::size_t> incoming = incoming_clips(clips, join.cut_frame);
        const std::vector<std::size_t> outgoing = outgoing_clips(clips, join.cut_frame);
        // A fade_in touches only the clip that starts at the cut, a fade_out only the clip that
        // ends there, and a crossfade touches both.
        const bool has_incoming = join.kind != FadeKind::fade_out;
        const bool has_outgoing = join.kind != FadeKind::fade_in;
        for (const bool incoming_side : {true, false}) {
            if (incoming_side ? !has_incoming : !has_outgoing) continue;
            const std::vector<std::size_t>& side = incoming_side ? incoming : outgoing;
            // Each side the kind needs must have exactly one clip; none or several is refused.
            if (side.size() != 1) {
                return fail(naming("Comp join '", join.identity,
                                   "' has missing or ambiguous adjacent clips; restore the original comp boundaries"));
            }
            // Edits go to the copy, so a clip touched by two joins collects both extensions, while
            // lookups still use the original positions.
            Clip& clip = checked[side.front()].clip;
            std::uint64_t handle = 0;
            if (incoming_side) {
                if (clip.offset < join.before_cut) {
                    return fail(naming("Clip '", clip.name,
                                       "' has insufficient source audio before its comp cut; retain its original source "
                                       "take"));
                }
                // The incoming clip is pulled earlier by before_cut in both its source and the
                // timeline. Example: position 1000, offset 500 and before_cut 200 give position
                // 800 and offset 300. Its duration then grows by the same 200.
                clip.offset -= join.before_cut;
                if (clip.position < join.before_cut) return fail("Comp source handle starts before the session");
                clip.position -= join.before_cut;
                handle = join.before_cut;
            } else {
                // The outgoing clip runs past the cut by the fade's tail: 1100 - 1000 = 100 in the
                // example above.
                handle = range.end - join.cut_frame;
            }
            if (handle > u64_max - clip.duration) return fail("Comp source handle length overflow");
            clip.duration += handle;
            const std::string exceeds =
                naming("Comp fade '", join.identity, "' exceeds its clip; preserve the original comp before converting");
            // The whole fade span must lie inside the widened clip, checked at its start here and
            // at its end after the overflow test.
            if (range.start < clip.position) return fail(exceeds);
            if (clip.duration > u64_max - clip.position) return fail("Comp clip range overflow");
            if (clip.position + clip.duration < range.end) return fail(exceeds);
            // The span's kind follows the side, not the join, so a crossfade gives the incoming
            // clip a fade_in and the outgoing clip a fade_out.
            checked[side.front()].fades.push_back(FadeSpan{join.identity,
                                                           incoming_side ? FadeKind::fade_in : FadeKind::fade_out,
                                                           range.start, join.cut_frame, join.frames});
        }
    }
    return checked;
}

std::vector<Clip> channel_clips(const ChannelContent& channel) {
    std::vector<Clip> clips;
    for (const Event& event : channel.events) {
        if (const auto* audio = std::get_if<Event::Audio>(&event.value)) clips.push_back(audio->clip);
    }
    return clips;
}

std::vector<Join> channel_joins(const ChannelContent& channel) {
    std::vector<Join> joins;
    for (const Event& event : channel.events) {
        if (const auto* fade = std::get_if<Event::Fade>(&event.value)) joins.push_back(fade->join);
    }
    return joins;
}

Result<std::vector<CompClip>> next_checked_channel_geometry(const ChannelContent& channel) {
    auto checked = checked_channel_clips(channel);
    if (!checked) return std::unexpected(refuse_comp_conversion(channel.name, checked.error()));
    return std::move(*checked);
}

MessageResult<std::vector<CompClip>> checked_channel_clips(const ChannelContent& channel) {
    auto checked = validate_comp_geometry(channel_clips(channel), channel_joins(channel));
    if (!checked) return checked;
    // channel_clips took clips from these same events in the same order, so the nth audio event
    // belongs to checked[n].
    std::size_t n = 0;
    for (const Event& event : channel.events) {
        if (const auto* audio = std::get_if<Event::Audio>(&event.value)) {
            (*checked)[n].level_db = audio->level_db;
            (*checked)[n].playback = audio->playback;
            ++n;
        }
    }
    return std::move(*checked);
}

}  // namespace porterly::core
