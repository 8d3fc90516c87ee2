/*
 * Exercises the comp checks through their results: which tracks and takes each selection owns,
 * where a join's fade lies for each fade kind, how clips next to a join are stretched over a
 * crossfade, and how a channel's events are checked together. Each test builds plain values with
 * the two helpers below. It then compares either the returned value or the exact error text, so
 * any change to a message's wording must be matched here.
 */
#include "core/comp/comp_checks.h"

#include <gtest/gtest.h>

namespace porterly::core {
namespace {

// The identity is the name with "ptx-clip:" in front, so a clip's name also serves as its
// identity. Braced initialisers are evaluated left to right, so the identity is built from the
// name before the name is moved. Every clip points at "a.wav", and the source offset defaults to
// zero.
Clip clip(std::string name, std::uint64_t position, std::uint64_t duration, std::uint64_t offset = 0) {
    return Clip{"ptx-clip:" + name, std::move(name), position, duration, offset, "a.wav"};
}

// The arguments follow the field order of Join: identity, cut position, frames of the fade before
// the cut, total fade frames, and kind. The fade-range test shows how the frames before the cut
// and the total combine for each kind.
Join join(std::string identity, std::uint64_t cut, std::uint64_t before, std::uint64_t frames, FadeKind kind) {
    return Join{std::move(identity), cut, before, frames, kind};
}

TEST(CompOwnership, EachTrackAndTakeHasOneOwnerAndOneChosenTake) {
    // Takes the arguments in Selection's field order: track identity, track name, chosen take
    // identity, and the track's takes.
    const auto selection = [](std::string track, std::string name, std::string active, std::vector<Take> takes) {
        return Selection{std::move(track), std::move(name), std::move(active), std::move(takes)};
    };
    const Selection a = selection("t1", "Vox", "k1", {{"k1", "Take 1"}, {"k2", "Take 2"}});
    // A single track whose chosen take is among its own takes passes.
    EXPECT_TRUE(check_comp_ownership(std::vector{a}));

    // A second selection reusing the track identity "t1" is refused, and the message names the
    // later track.
    EXPECT_EQ(check_comp_ownership(std::vector{a, selection("t1", "Vox 2", "k3", {{"k3", "x"}})}).error(),
              "Track 'Vox 2' has missing or duplicate comp ownership; restore its saved track identity");
    // An empty track identity counts as missing ownership, even when it is the only track.
    EXPECT_EQ(check_comp_ownership(std::vector{selection("", "Empty", "k", {{"k", "x"}})}).error(),
              "Track 'Empty' has missing or duplicate comp ownership; restore its saved track identity");
    // Take "k2" is listed under both tracks, so it has two owners; the message names the take by
    // its later name "Shared".
    EXPECT_EQ(check_comp_ownership(std::vector{a, selection("t2", "Gtr", "k2", {{"k2", "Shared"}})}).error(),
              "Take 'Shared' has missing or conflicting ownership; keep the original take assignment before converting");
    // The chosen take "k9" is not among the track's takes, so no take is chosen.
    EXPECT_EQ(check_comp_ownership(std::vector{selection("t2", "Gtr", "k9", {{"k3", "x"}})}).error(),
              "Track 'Gtr' does not identify exactly one chosen take; restore its saved comp selection");
}

TEST(CompFadeRange, KindDecidesWhereTheFadeLies) {
    // A crossfade starts at the cut minus the frames before it, 1000 - 240 = 760, and runs for 480
    // frames to 1240.
    EXPECT_EQ(*resolve_join_fade_range(join("j", 1000, 240, 480, FadeKind::crossfade)), (FadeRange{760, 1240}));
    // A fade-in starts at the cut and lies wholly after it.
    EXPECT_EQ(*resolve_join_fade_range(join("j", 1000, 0, 10, FadeKind::fade_in)), (FadeRange{1000, 1010}));
    // A fade-out must have all its frames before the cut, so it ends exactly at 1000.
    EXPECT_EQ(*resolve_join_fade_range(join("j", 1000, 10, 10, FadeKind::fade_out)), (FadeRange{990, 1000}));
    const std::string unusable = "The join 'j' has a fade Porterly cannot use. Keep its original cut and fade settings";
    // Each of these breaks the rule for its kind: a fade-in with frames before the cut, a fade-out
    // with fewer frames before the cut than its length, a crossfade with more before than its
    // length, and a zero-length fade.
    EXPECT_EQ(resolve_join_fade_range(join("j", 1000, 1, 10, FadeKind::fade_in)).error(), unusable);
    EXPECT_EQ(resolve_join_fade_range(join("j", 1000, 9, 10, FadeKind::fade_out)).error(), unusable);
    EXPECT_EQ(resolve_join_fade_range(join("j", 1000, 11, 10, FadeKind::crossfade)).error(), unusable);
    EXPECT_EQ(resolve_join_fade_range(join("j", 1000, 0, 0, FadeKind::fade_in)).error(), unusable);
    // The start would be 100 - 200, below zero.
    EXPECT_EQ(resolve_join_fade_range(join("j", 100, 200, 480, FadeKind::crossfade)).error(),
              "A comp fade extends before the session start");
    // A cut at the largest 64-bit value plus 2 frames would wrap, so the check refuses it instead.
    EXPECT_EQ(resolve_join_fade_range(join("j", ~std::uint64_t{0}, 0, 2, FadeKind::fade_in)).error(),
              "A comp fade reaches beyond the length of the session");
}

TEST(CompGeometry, CrossfadeExtendsBothClipsOverTheFade) {
    const std::vector<Clip> clips = {clip("out", 0, 1000), clip("in", 1000, 500, 2000)};
    const auto checked = validate_comp_geometry(clips, std::vector{join("j", 1000, 240, 480, FadeKind::crossfade)});
    ASSERT_TRUE(checked) << checked.error();
    // The outgoing clip grows by the 240 crossfade frames after the cut: 1000 + 240 = 1240.
    EXPECT_EQ((*checked)[0].clip.duration, 1240u);
    EXPECT_EQ((*checked)[0].fades, (std::vector<FadeSpan>{{"j", FadeKind::fade_out, 760, 1000, 480}}));
    // The incoming clip moves back by 240 frames and reads 240 earlier source frames. Its position
    // becomes 1000 - 240 = 760, its offset 2000 - 240 = 1760, and its duration 500 + 240 = 740.
    EXPECT_EQ((*checked)[1].clip.position, 760u);
    EXPECT_EQ((*checked)[1].clip.offset, 1760u);
    EXPECT_EQ((*checked)[1].clip.duration, 740u);
    EXPECT_EQ((*checked)[1].fades, (std::vector<FadeSpan>{{"j", FadeKind::fade_in, 760, 1000, 480}}));
    // Clips checked without a channel carry no playback.
    EXPECT_FALSE((*checked)[1].playback);
}

TEST(CompGeometry, RefusesJoinsWithoutTheirClipsOrHandles) {
    struct Case {
        std::vector<Clip> clips;
        std::vector<Join> joins;
        std::string expected;
    };
    // With all 480 frames before the cut, the incoming clip needs 480 frames of source before its
    // offset.
    const Join cross = join("j", 1000, 480, 480, FadeKind::crossfade);
    const std::string ambiguous =
        "Comp join 'j' has missing or ambiguous adjacent clips; restore the original comp boundaries";
    // In order: an offset of only 100 cannot supply 480 frames; two clips start at the cut; a
    // fade-out with no clip ending at the cut; one join passed twice; a crossfade lying wholly
    // after the cut but longer than the 100-frame incoming clip.
    const Case cases[] = {
        {{clip("out", 0, 1000), clip("in", 1000, 500, 100)}, {cross},
         "Clip 'in' has insufficient source audio before its comp cut; retain its original source take"},
        {{clip("out", 0, 1000), clip("a", 1000, 500, 900), clip("b", 1000, 500, 900)}, {cross}, ambiguous},
        {{clip("a", 1000, 500, 900)}, {join("j", 1000, 10, 10, FadeKind::fade_out)}, ambiguous},
        {{clip("out", 0, 1000), clip("in", 1000, 500, 900)}, {cross, cross},
         "The same comp join is assigned more than once"},
        {{clip("out", 0, 1000), clip("in", 1000, 100, 900)}, {join("j", 1000, 0, 480, FadeKind::crossfade)},
         "Comp fade 'j' exceeds its clip; preserve the original comp before converting"},
    };
    // Each case is refused with its exact message.
    for (const Case& c : cases) EXPECT_EQ(validate_comp_geometry(c.clips, c.joins).error(), c.expected);
}

TEST(CompGeometry, FadeInNeedsOnlyTheIncomingClip) {
    // A fade-in lies only after the cut, so no outgoing clip is needed and the incoming clip keeps
    // its position.
    const auto checked =
        validate_comp_geometry(std::vector{clip("in", 1000, 500)}, std::vector{join("j", 1000, 0, 100, FadeKind::fade_in)});
    ASSERT_TRUE(checked);
    EXPECT_EQ((*checked)[0].clip.position, 1000u);
    EXPECT_EQ((*checked)[0].fades.size(), 1u);
}

TEST(CompGeometry, ChannelGeometryCarriesLevelAndPlaybackAndNamesTheChannelOnFailure) {
    ChannelContent channel{"Vox.L", {}};
    // The clip's level and playback should reach the checked result unchanged.
    channel.events.push_back(Event{Event::Audio{clip("a", 0, 1000), 0, Playback{true, 1, 0}, -3.5}});
    channel.events.push_back(Event{Event::Fade{join("j", 1000, 0, 100, FadeKind::fade_in), {1, 2}}});
    channel.events.push_back(Event{Event::Audio{clip("b", 1000, 500), 0, Playback{true, 0, 2}, 1.0}});
    // The fade event between the two audio events attaches to the clip that starts at its cut.
    const auto checked = next_checked_channel_geometry(channel);
    ASSERT_TRUE(checked);
    EXPECT_EQ((*checked)[0].level_db, -3.5);
    EXPECT_EQ((*checked)[1].playback, (Playback{true, 0, 2}));
    EXPECT_EQ((*checked)[1].fades.size(), 1u);

    // Appending a copy of the fade event assigns the same join twice.
    channel.events.push_back(channel.events[1]);
    const auto refused = next_checked_channel_geometry(channel);
    // Channel failures carry a fixed operation name and name the channel as the item, around the
    // plain geometry message.
    EXPECT_EQ(refused.error().operation, "convert Pro Tools comp");
    EXPECT_EQ(refused.error().item, "Vox.L");
    EXPECT_EQ(refused.error().message, "The same comp join is assigned more than once");
}

}  // namespace
}  // namespace porterly::core
