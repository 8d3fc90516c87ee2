#pragma once
// Whole comp sessions for tests, from a plain description (on top of session_builder.h):
//
//   CompSessionSpec spec;                       48 kHz, 120 bpm, 960 ticks, 4/4 by default
//   spec.files = {"Vox.wav"};                   the audio catalog ("Audio Files")
//   spec.takes = {{"Take 1", {{"Vox.L", {SpecClip{"a", 0, 0, 48000}}}}}};   takes and their channels
//   spec.tracks = {{"Vox", 1, {0}}};            name, identity seed, listed takes (chosen = first)
//   SessionBuilder session = comp_session(spec);   add more blocks, then session.stored()
//
// Each clip or fade gets a definition of its own. The placement block of event j of a channel
// is labelled "<channel name>#<j>", so session.offset(...) gives its clip or join identity.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pro_tools/session_blocks.h"

namespace porterly::pro_tools::testing {

inline constexpr std::uint64_t musical_clock = std::uint64_t{1} << 62;

struct SpecClip {
    std::string name;
    std::uint64_t position = 0;  // stored as is: add musical_clock for ticks
    std::uint64_t offset = 0;
    std::uint64_t duration = 1;
    std::uint32_t file = 0;
    std::uint32_t source_channel = 0;
    std::uint32_t gain = 0xFFFFFFFF;
    std::uint8_t flag = 1;
};

struct SpecFade {
    std::uint64_t position = 0;  // the cut
    std::uint64_t before_cut = 0;
    std::uint64_t frames = 1;
    std::uint8_t shape = 1;  // 1 crossfade, 2 fade out, 3 fade in
    Bytes curve = {7, 8};
};

struct SpecChannel {
    std::string name;
    std::vector<std::variant<SpecClip, SpecFade>> events;
    std::size_t event_size = 47;  // 46 is the older layout
};

struct SpecTake {
    std::string name;
    std::vector<SpecChannel> channels;
    std::uint8_t identity_seed = 0;  // 0: 100 + the take's index
};

struct SpecTrack {
    std::string name;
    std::uint8_t identity_seed = 1;
    std::vector<std::uint32_t> takes;  // listed take indices; empty with audio false for other tracks
    std::optional<std::uint32_t> chosen;  // default: the first listed
    std::uint16_t binding = 0x261c;
    std::uint8_t solo = 0;
    std::uint8_t mute = 0;
    std::vector<Block> body_extra;  // more children of the binding body (insert slots)
};

struct CompSessionSpec {
    std::uint32_t sample_rate = 48000;
    double tempo = 120.0;
    std::uint32_t ticks_per_quarter = 960;
    std::uint64_t origin = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> meter;  // events (numerator, denominator)
    std::vector<std::string> files = {"Vox.wav"};
    std::vector<float> gains;  // the clip-gain catalog; none when empty
    std::vector<SpecTake> takes;
    std::vector<SpecTrack> tracks;
};

// A 12-byte identity: 2A 00 00 00, then the seed and 7 more bytes.
Bytes identity_bytes(std::uint8_t seed);
// "ptx-track:" / "ptx-take:" texts of a seed.
std::string identity_text(std::uint8_t seed);

Block meter_block(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& events);
Block track_list_block(const std::vector<SpecTrack>& tracks);
Block binding_catalog_block(const std::vector<SpecTrack>& tracks);

SessionBuilder comp_session(const CompSessionSpec& spec);

}  // namespace porterly::pro_tools::testing
