/*
 * Tests the comp reader, which turns a stored session either into a comp inventory or into one
 * refusal naming an item and a message. The inventory holds tracks, their takes with the chosen
 * one first, the clip and fade events of each take, timing and media. Sessions come from
 * comp_session, so each refusal test changes one field of a working spec and compares the exact
 * text. Identities come from builder seeds and byte offsets, which identity_text and
 * session.offset recompute.
 */
#include "pro_tools/comp/comp_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/files/bounded_read.h"
#include "core/bytes/sha256.h"
#include "pro_tools/comp_session.h"

namespace porterly::pro_tools {
namespace {

using namespace testing;

// Vox: a comp over two takes (a crossfade between two clips of the chosen take); Gtr: a
// stereo take with a musical placement; Keys: a track of another kind; one take unowned.
CompSessionSpec vox_and_guitar() {
    // Each clip's file field indexes these three files, and the single gain entry is what the
    // first Vox clip's gain index 0 points at.
    CompSessionSpec spec;
    spec.files = {"Vox 1.wav", "Vox 2.wav", "Gtr.wav"};
    spec.gains = {-6.0f};
    // Take 1 is listed by no track, which makes it the one unowned take.
    spec.takes = {
        {"Vox take 1", {{"Vox.1", {SpecClip{"first", 0, 1000, 48000, 0, 0, 0}}}}},
        {"Vox take 2", {{"Vox.2", {SpecClip{"spare", 0, 0, 100, 1}}}}},
        {"Vox take 3",
         {{"Vox.3",
           {SpecClip{"a", 0, 1000, 48000, 0}, SpecFade{48000, 240, 480, 1}, SpecClip{"b", 48000, 2000, 24000, 1, 0, 0xFFFFFFFF, 2}}}}},
        {"Gtr take", {{"Gtr.L", {SpecClip{"g", musical_clock + 960, 0, 9600, 2, 0}}},
                      {"Gtr.R", {SpecClip{"g", musical_clock + 960, 0, 9600, 2, 1}}}}},
    };
    // Vox lists takes 2 and 0, so take 2 is chosen, and Vox is saved muted. Keys has another
    // binding kind and is saved soloed. Gtr owns take 3.
    spec.tracks = {{"Vox", 1, {2, 0}, std::nullopt, 0x261c, 0, 1},
                   {"Keys", 2, {}, std::nullopt, 0x261d, 1, 0},
                   {"Gtr", 3, {3}}};
    return spec;
}

// Builds and reads in one step; the builder is discarded, so its offsets are not available to the
// caller.
core::Result<core::CompInventory> read(const CompSessionSpec& spec) {
    return read_pro_tools_comp(comp_session(spec).stored());
}

// Returns "item: message" for a refusal, or an empty string plus a failed expectation when the
// read succeeds.
std::string refusal(const CompSessionSpec& spec) {
    const auto inventory = read(spec);
    EXPECT_FALSE(inventory);
    return inventory ? "" : inventory.error().item + ": " + inventory.error().message;
}

TEST(CompReader, ReadsTracksTakesClipsAndFades) {
    const SessionBuilder session = comp_session(vox_and_guitar());
    const Bytes stored = session.stored();
    const auto inventory = read_pro_tools_comp(stored);
    ASSERT_TRUE(inventory) << inventory.error().item << ": " << inventory.error().message;

    // The revision is the SHA-256 hex of the exact stored bytes, so any change to the file changes
    // it.
    EXPECT_EQ(inventory->revision, core::sha256_hex(char_view(stored)));
    EXPECT_EQ(inventory->sample_rate, 48000u);
    EXPECT_EQ(inventory->tempo, 120.0);
    EXPECT_EQ(inventory->meter, (core::Meter{4, 4}));
    EXPECT_EQ(inventory->tracks, 3u);
    // Five channel playlists: Vox.1, Vox.2, Vox.3, Gtr.L and Gtr.R.
    EXPECT_EQ(inventory->playlist_channels, 5u);
    EXPECT_EQ(inventory->unowned_takes, 1u);
    EXPECT_EQ(inventory->media_files, (std::vector<std::string>{"Vox 1.wav", "Vox 2.wav", "Gtr.wav"}));
    EXPECT_EQ(inventory->advisory, core::comp_inventory_advisory);

    ASSERT_EQ(inventory->audio.size(), 2u);
    const core::Selection& vox = inventory->audio[0];
    EXPECT_EQ(vox.track_identity, "ptx-track:" + identity_text(1));
    // Take 2 gets the default seed 100 + 2, hence identity 102.
    EXPECT_EQ(vox.active_take, "ptx-take:" + identity_text(102));
    EXPECT_EQ(vox.takes, (std::vector<core::Take>{{"ptx-take:" + identity_text(102), "Vox take 3"},
                                                  {"ptx-take:" + identity_text(100), "Vox take 1"}}));
    EXPECT_EQ(inventory->other_tracks, (std::vector<core::OtherTrack>{{"ptx-track:" + identity_text(2), "Keys"}}));
    EXPECT_EQ(inventory->track_order.size(), 3u);
    // Vox was saved with mute 1 and Keys with solo 1, and these states record that.
    EXPECT_EQ(inventory->track_states[0], (core::TrackState{"ptx-track:" + identity_text(1), true, false, false}));
    EXPECT_EQ(inventory->track_states[1], (core::TrackState{"ptx-track:" + identity_text(2), false, true, false}));

    // Take contents follow the take list: takes 0, 2 and 3 are owned.
    ASSERT_EQ(inventory->take_content.size(), 3u);
    EXPECT_EQ(inventory->take_content[0].channels[0].events.size(), 1u);
    const core::ChannelContent& comp = inventory->take_content[1].channels[0];
    ASSERT_EQ(comp.events.size(), 3u);
    const auto& a = std::get<core::Event::Audio>(comp.events[0].value);
    // Clip identities are the byte offsets of their placement blocks, which are looked up by the
    // builder's "<channel>#<j>" label.
    EXPECT_EQ(a.clip, (core::Clip{"ptx-clip:" + std::to_string(session.offset("Vox.3#0")), "a", 0, 48000, 1000, "Vox 1.wav"}));
    EXPECT_EQ(a.playback, (core::Playback{true, 1, 0}));
    const auto& fade = std::get<core::Event::Fade>(comp.events[1].value);
    EXPECT_EQ(fade.join, (core::Join{"ptx-join:" + std::to_string(session.offset("Vox.3#1")), 48000, 240, 480,
                                     core::FadeKind::crossfade}));
    // The saved curve bytes come back unchanged.
    EXPECT_EQ(fade.native_curve, (std::vector<std::uint8_t>{7, 8}));
    const auto& b = std::get<core::Event::Audio>(comp.events[2].value);
    EXPECT_EQ(b.playback, (core::Playback{true, 0, 2}));
    // Only this clip has gain index 0, which points at the -6 entry. The other clips keep the
    // default gain field.
    EXPECT_EQ(std::get<core::Event::Audio>(inventory->take_content[0].channels[0].events[0].value).level_db, -6.0);

    // The stereo take: one clip per channel, placed by ticks (960 ticks at 120 bpm = 24,000 samples).
    const core::TakeContent& gtr = inventory->take_content[2];
    ASSERT_EQ(gtr.channels.size(), 2u);
    const auto& right = std::get<core::Event::Audio>(gtr.channels[1].events[0].value);
    EXPECT_EQ(right.clip.position, 24000u);
    EXPECT_EQ(right.source_channel, 1);
    EXPECT_EQ(gtr.channels[1].name, "Gtr.R");

    // The same file gives the same inventory.
    EXPECT_EQ(*read_pro_tools_comp(stored), *inventory);
}

TEST(CompReader, ChosenTakeFirstThenTheOthersInIndexOrder) {
    CompSessionSpec spec;
    for (int t = 0; t < 8; ++t) spec.takes.push_back({"T" + std::to_string(t), {{"c" + std::to_string(t), {}}}});
    // The takes are listed as 5, 2 and 7, with 7 chosen.
    spec.tracks = {{"Vox", 1, {5, 2, 7}, 7}};
    const auto inventory = read(spec);
    ASSERT_TRUE(inventory) << inventory.error().message;
    std::vector<std::string> names;
    for (const core::Take& take : inventory->audio[0].takes) names.push_back(take.name);
    // The chosen take leads, and the rest follow in take index order, not in listed order.
    EXPECT_EQ(names, (std::vector<std::string>{"T7", "T2", "T5"}));
    // Eight takes with three owned leaves five unowned.
    EXPECT_EQ(inventory->unowned_takes, 5u);
}

TEST(CompReader, MeterAndClock) {
    CompSessionSpec spec = vox_and_guitar();
    spec.meter = {{3, 4}};
    // An empty meter map reads as 4/4, as the first test shows, and a single 3/4 event is
    // accepted.
    EXPECT_EQ(read(spec)->meter, (core::Meter{3, 4}));
    const std::string meter_map =
        "meter map: This session contains a meter map outside the qualified comp profile. Keep the complete original "
        "map; meter-event translation is required before this project can be published";
    spec.meter = {{3, 4}, {4, 4}};
    // Two meter events are refused, and so is a single 3/5 event.
    EXPECT_EQ(refusal(spec), meter_map);
    spec.meter = {{3, 5}};
    EXPECT_EQ(refusal(spec), meter_map);
    spec.meter = {};
    spec.sample_rate = 0;
    // With no meter events and a zero rate, the refusal names the sample rate.
    EXPECT_EQ(refusal(spec), "sample rate: The saved sample rate is zero");
    // A fractional tempo is fine while no placement is musical.
    spec = vox_and_guitar();
    spec.tempo = 120.5;
    // The Gtr channels hold the only musical placements, so Gtr.L is named.
    EXPECT_EQ(refusal(spec), "Gtr.L: Fractional-tempo musical placements need an exact clock mapping");
    // Moving both Gtr clips to sample-clock positions removes the last musical placement.
    spec.takes[3].channels[0].events[0] = SpecClip{"g", 0, 0, 9600, 2, 0};
    spec.takes[3].channels[1].events[0] = SpecClip{"g", 0, 0, 9600, 2, 1};
    EXPECT_TRUE(read(spec));
}

TEST(CompReader, RefusesWhatItCannotPlaceExactly) {
    struct Case {
        std::function<void(CompSessionSpec&)> change;
        std::string expected;
    };
    // Event j of Vox.3, the comp channel that holds clip, crossfade, clip.
    const auto vox_event = [](CompSessionSpec& spec, std::size_t j) -> auto& { return spec.takes[2].channels[0].events[j]; };
    const auto vox_clip = [&](CompSessionSpec& spec) -> SpecClip& { return std::get<SpecClip>(vox_event(spec, 0)); };
    // Each case changes one field of a fresh vox_and_guitar spec. Traced: take 0 already belongs
    // to Vox, so listing it for Gtr is multiple ownership. Choosing 1 when only 3 is listed, or
    // listing 3 twice, makes the bindings disagree. 9 is past the four takes. Seed 1 repeats Vox's
    // identity. File 3 is past the three catalog files. Gain 1 is past the single gain entry. 2 <<
    // 62 sets the bit above musical_clock.
    const Case cases[] = {
        {[](CompSessionSpec& s) { s.takes[2].channels[0].event_size = 46; },
         "Vox.3: This session stores its clip placements in an older layout than Porterly can read. Open it in a "
         "current Pro Tools, save a copy, then convert that copy"},
        {[](CompSessionSpec& s) { s.takes[2].channels[0].event_size = 48; },
         "Vox.3: This comp event needs a qualified placement layout"},
        {[&](CompSessionSpec& s) { vox_clip(s).position = std::uint64_t{2} << 62; },
         "Vox.3: This comp placement has an unknown source clock; retain its saved timing"},
        {[](CompSessionSpec& s) { s.origin = 2000; }, "Gtr.L: Comp placement precedes the session origin"},
        {[&](CompSessionSpec& s) { std::get<SpecFade>(vox_event(s, 1)).shape = 4; },
         "Vox.3: This fade is neither an incoming fade, outgoing fade nor crossfade"},
        {[&](CompSessionSpec& s) { std::get<SpecFade>(vox_event(s, 1)).shape = 3; },
         "Vox.3: The join 'ptx-join:" + std::string("*") + "' has a fade Porterly cannot use. Keep its original cut and "
         "fade settings"},
        {[&](CompSessionSpec& s) { vox_clip(s).duration = 0; }, "Vox.3: The chosen comp contains an empty source range"},
        {[&](CompSessionSpec& s) { vox_clip(s).file = 3; }, "Vox.3: Comp source media is absent from the saved file catalog"},
        {[&](CompSessionSpec& s) { vox_clip(s).gain = 1; },
         "a: This session stores its clip levels in a layout Porterly cannot read yet. Open it in a current Pro Tools, "
         "save a copy, then convert that copy"},
        {[&](CompSessionSpec& s) { vox_clip(s).flag = 4; },
         "a: This clip uses an unqualified playback flag (4); retain its source playlist until that playback state can "
         "be translated"},
        {[](CompSessionSpec& s) { s.takes[3].channels.push_back({"Gtr.C", {}}); },
         "Gtr take: This take's channel layout needs a qualified channel mapping"},
        {[](CompSessionSpec& s) { s.tracks[2].takes = {3, 0}; }, "Gtr: A take playlist is assigned to multiple tracks"},
        {[](CompSessionSpec& s) { s.tracks[2].chosen = 1; },
         "Gtr: The active and alternate playlist bindings disagree; keep the saved comp selection unchanged"},
        {[](CompSessionSpec& s) { s.tracks[2].takes = {3, 3}; },
         "Gtr: The active and alternate playlist bindings disagree; keep the saved comp selection unchanged"},
        {[](CompSessionSpec& s) { s.tracks[2].takes = {9}; }, "Gtr: The chosen comp playlist is missing"},
        {[](CompSessionSpec& s) { s.tracks[2].takes = {3, 9}; }, "Gtr: An alternate take playlist is missing"},
        {[](CompSessionSpec& s) { s.tracks[2].identity_seed = 1; },
         "comp ownership: Track 'Gtr' has missing or duplicate comp ownership; restore its saved track identity"},
    };
    // Each case starts from a fresh spec, so the changes never pile up.
    for (const Case& c : cases) {
        CompSessionSpec spec = vox_and_guitar();
        c.change(spec);
        std::string got = refusal(spec);
        const auto star = c.expected.find('*');
        if (star != std::string::npos) {
            // The join identity is an offset; compare around it.
            EXPECT_EQ(got.substr(0, star), c.expected.substr(0, star));
            EXPECT_TRUE(got.ends_with(c.expected.substr(star + 1))) << got;
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(CompReader, ClipGainsAndSourceChannels) {
    CompSessionSpec spec = vox_and_guitar();
    // A source channel of 70000 on the right channel is refused, and the refusal names that
    // channel.
    std::get<SpecClip>(spec.takes[3].channels[1].events[0]).source_channel = 70000;
    const auto wide = read(spec);
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error().item, "Gtr.R");

    spec = vox_and_guitar();
    // An infinite clip gain is refused under a different operation name than the read refusals.
    spec.gains = {std::numeric_limits<float>::infinity()};
    EXPECT_EQ(read(spec).error().operation, "validate musical contract");
}

TEST(CompReader, OtherBindingKindsAreOtherTracks) {
    // The fifth binding kind is a track like the other non-audio kinds.
    CompSessionSpec spec = vox_and_guitar();
    // tracks[1] is Keys.
    spec.tracks[1].binding = 0x2621;
    const auto inventory = read(spec);
    ASSERT_TRUE(inventory) << inventory.error().message;
    EXPECT_EQ(inventory->other_tracks.size(), 1u);
}

std::string sample(std::string_view name) {
    // Samples live under the build-defined PORTERLY_SAMPLES_DIR, in its ptx folder.
    return (std::filesystem::path(PORTERLY_SAMPLES_DIR) / "ptx" / name).string();
}

TEST(CompReader, PublicSessionsAreRefusedInTheirOwnWords) {
    // Saved by Pro Tools 10 to 12: 46-byte events, and a catalog with audio outside "Audio Files".
    const std::pair<const char*, std::string> samples[] = {
        {"zamaudio-ptformat__RegionTest.ptx",
         "Track_Name: This session stores its clip placements in an older layout than Porterly can read. Open it in a "
         "current Pro Tools, save a copy, then convert that copy"},
        {"zamaudio-ptformat__TestPTX.ptx",
         "media: A media catalog folder is not Audio Files; collect its referenced audio before converting"},
    };
    for (const auto& [name, expected] : samples) {
        // A sample that fails to load stops the test rather than showing up as a refusal mismatch.
        const auto bytes = core::read_bounded_file(sample(name), "test", "test");
        ASSERT_TRUE(bytes);
        const auto inventory = read_pro_tools_comp(byte_view(*bytes));
        ASSERT_FALSE(inventory);
        // Both samples are refused while the session is being read, before any later check.
        EXPECT_EQ(inventory.error().operation, "read Pro Tools session");
        EXPECT_EQ(inventory.error().item + ": " + inventory.error().message, expected);
    }
}

}  // namespace
}  // namespace porterly::pro_tools
