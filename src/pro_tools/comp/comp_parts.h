#pragma once
// The steps of the comp reader, shared between its files.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/comp/comp_records.h"
#include "pro_tools/document/document_fields.h"
#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools::comp_parts {

struct TakeRecord {
    std::string identity;  // "ptx-take:..."
    std::string name;
    std::vector<std::uint64_t> channel_playlists;  // indices into the channel playlist list
};

// What the events of a channel playlist are resolved against.
struct EventContext {
    const SessionDocument& document;
    ConstantTempo tempo;
    std::uint32_t sample_rate = 0;
    std::vector<SessionSection> source_definitions;
    std::vector<SessionSection> fade_definitions;
    std::vector<std::string> media_files;
    std::vector<double> clip_gains;  // decibels, by gain index
};

struct TrackResult {
    std::vector<core::Selection> audio;
    std::vector<core::OtherTrack> other_tracks;
    std::vector<std::string> track_order;
    std::vector<core::TrackState> track_states;
    std::set<std::uint64_t> claimed_takes;  // indices into the take list
    std::uint64_t track_count = 0;
};

// Tracks, bindings and take selections (comp_tracks.cpp).
core::Result<TrackResult> read_comp_tracks(const SessionDocument& document, const std::vector<TakeRecord>& takes);

// One channel playlist's events (comp_events.cpp).
core::Result<core::ChannelContent> read_channel_events(const EventContext& context, const SessionSection& playlist);

}  // namespace porterly::pro_tools::comp_parts
