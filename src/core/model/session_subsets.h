#pragma once
// Parts of a session model the route pipeline and some writers work on: tick rescaling with a
// tally of inexact results, kept-track subsets, the MIDI part, and walks over audio files and
// plug-in entries.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/capabilities.h"
#include "core/time/exact_time.h"
#include "core/model/session_model.h"

namespace porterly::core {

// How many values of each kind did not rescale exactly.
struct RescaleTally {
    std::uint64_t notes = 0;
    std::uint64_t clip_edges = 0;
    std::uint64_t fades = 0;
    std::uint64_t tempo_changes = 0;
    std::uint64_t time_signature_changes = 0;
    std::uint64_t markers = 0;
    bool operator==(const RescaleTally&) const = default;
};

// value × destination ÷ source, halves rounded up, saturated at 2^64 − 1; an inexact result adds
// one to `counter` of the tally.
std::uint64_t rescale_ticks(std::uint64_t value, std::uint32_t destination_ppq, u128 source_ppq,
                            RescaleTally& tally, std::uint64_t RescaleTally::*counter);

// Kept tracks are given in the order wanted; a kept record's track becomes its position there.
std::optional<std::uint64_t> kept_position(std::span<const std::uint64_t> kept, std::uint64_t track);

std::optional<AudioClip> next_kept_clip(std::span<const AudioClip>& clips, std::span<const std::uint64_t> kept);
std::optional<PluginChain> next_kept_chain(std::span<const PluginChain>& chains, std::span<const std::uint64_t> kept);

std::optional<PluginChain> next_chain_not_excluded(std::span<const PluginChain>& chains,
                                                   std::span<const std::uint64_t> excluded_tracks,
                                                   const std::set<std::uint64_t>& excluded_keys);

std::optional<std::uint64_t> first_present_key(std::span<const std::optional<std::uint64_t>> keys);

// Tracks walked with their position numbers: a copy of the next one that has notes or no clip.
struct NumberedTrack {
    std::uint64_t number = 0;
    SessionTrack track;
};
std::optional<NumberedTrack> next_midi_part_track(std::span<const SessionTrack>& tracks, std::uint64_t& number,
                                                  std::span<const AudioClip> clips);

// Each clip's file, then its right-side file when it has one (and `include_right_files`).
std::vector<AudioFileRef> clip_audio_files(std::span<const AudioClip> clips, bool include_right_files = true);

// The same files, each path once (where it first appears): the checks that touch the disk look
// at each distinct file once, however many clips play it.
std::vector<AudioFileRef> distinct_clip_audio_files(std::span<const AudioClip> clips, bool include_right_files = true);

// The entries of the chains that count (no key, or a key not yet in `counted_keys`, which grows).
std::vector<PluginEntry> counted_chain_entries(std::span<const PluginChain> chains, std::set<std::uint64_t>& counted_keys);

// A plug-in kind with the labels of its count phrase ("1 VST3 plugin", "3 VST3 plugins").
struct PluginKindLabel {
    PluginFormat format = PluginFormat::audio_unit;
    std::string_view singular;
    std::string_view plural;
};

// The phrase of the next kind that at least one entry has; kinds with no entry are skipped.
std::optional<std::string> next_count_phrase(std::span<const PluginKindLabel>& kinds,
                                             std::span<const PluginEntry> entries);

// Rows of a format's editions other than "unknown", in table order.
std::vector<Edition> format_edition_rows(std::span<const Edition> editions, std::string_view format_id);

}  // namespace porterly::core
