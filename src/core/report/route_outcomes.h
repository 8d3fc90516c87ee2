#pragma once
// The outcome records that comp and handoff routes write into their reports and replies, the
// manifest entries of the comp records (their types are in core/comp), and the JSON form of a
// pinned file. Routes build the records; these writers fix their keys and order.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/comp/comp_records.h"
#include "core/files/file_snapshot.h"
#include "core/report/ledger.h"
#include "core/text/json_fwd.h"

namespace porterly::core {

template <class T>
using OutcomeResult = std::expected<T, std::string>;

// One move of a take by a number of samples.
struct Shift {
    std::string track;
    std::string take;
    __int128 samples = 0;
};

enum class MixPolicy { require_unchanged, preserve_original };

struct CompReturnOutcome {
    std::string status;
    std::string output;
    std::uint64_t tracks = 0;
    std::uint64_t takes = 0;
    std::vector<Shift> moves;
    std::string advisory;
    MixPolicy mix_policy = MixPolicy::require_unchanged;
    std::uint64_t destination_channels_preserved_only = 0;
};

enum class Presence { destination_content, empty_placeholder, original_only };
enum class TakeRepresentation { native_lanes, native_alternatives, selected_performance_only };
enum class FadeTransfer { editable_envelopes, linear_substitution, rendered_audio };

struct TakeOutcome {
    std::string identity;
    std::string name;
    bool selected = false;
    Presence presence = Presence::destination_content;
    std::uint64_t source_clips = 0;
    std::uint64_t source_disabled_clips = 0;
    std::uint64_t destination_clips = 0;
    std::uint64_t source_fade_joins = 0;
    std::uint64_t source_adjusted_clip_levels = 0;
    std::optional<FadeTransfer> fade_transfer;
};

struct TrackOutcome {
    std::string identity;
    std::string name;
    Presence presence = Presence::destination_content;
    std::optional<TakeRepresentation> take_representation;
    std::vector<TakeOutcome> takes;
};

// What the user should review in the new project (not the ledger's summary).
struct ContentReview {
    std::string scope;
    std::string native_verification;
    std::vector<std::string> limitations;
    std::vector<TrackOutcome> tracks;
    std::vector<std::string> advice;
};

struct CompOutcome {
    std::string status;
    std::filesystem::path output;
    std::uint64_t tracks = 0;
    std::uint64_t takes = 0;
    std::uint64_t clips = 0;
    std::string advisory;
    std::optional<double> gain_interpolation_error;  // null when absent or not finite
    std::uint64_t non_audio_tracks_preserved_only = 0;
    std::uint64_t source_clips = 0;
    std::uint64_t rendered_join_regions = 0;
    ContentReview content_review;
};

enum class OriginStatus { bound, legacy_unbound };

struct ReferenceState {
    std::string track;
    std::string status;
    std::string audio;
    std::string advisory;
};

struct MidiOutcome {
    OriginStatus origin_status = OriginStatus::bound;
    std::string status;
    std::string output;
    std::uint64_t midi_tracks = 0;
    std::uint64_t audio_tracks = 0;
    std::uint64_t audio_clips = 0;
    std::uint64_t midi_regions = 0;
    std::uint64_t midi_notes = 0;
    std::string advisory;
    std::vector<ReferenceState> sound_references;  // written only when not empty
    std::vector<std::string> midi_only_tracks;     // written only when not empty
    Ledger fidelity;                               // written only when it has entries
};

struct StereoOutcome {
    std::string output;
    std::uint64_t tracks = 0;
    std::uint64_t clips = 0;
    std::uint64_t changed_clips = 0;
    std::string advisory;
};

struct PitchOutcome {
    std::string output;
    std::uint64_t tracks = 0;
    std::uint64_t notes = 0;
    std::uint64_t changed_notes = 0;
    std::vector<std::string> midi_only_tracks;  // always written
    std::string advisory;
};

// Each gives the record's JSON object, or the error of a value JSON cannot hold.
OutcomeResult<Json> write_comp_return_outcome(const CompReturnOutcome& outcome);
OutcomeResult<Json> write_comp_outcome(const CompOutcome& outcome);
OutcomeResult<Json> write_midi_outcome(const MidiOutcome& outcome);
Json write_stereo_outcome(const StereoOutcome& outcome);
Json write_midi_pitch_outcome(const PitchOutcome& outcome);

Json write_file_snapshot(const FileSnapshot& snapshot);
// Adds the list as the member `key` of `object`.
void write_file_snapshot_list(std::string_view key, std::span<const FileSnapshot> snapshots, Json& object);
// Exactly relative, size and sha256, each once; any other member is refused.
OutcomeResult<FileSnapshot> read_file_snapshot(const Json& value);
// The same, with null read as absent.
OutcomeResult<std::optional<FileSnapshot>> read_optional_file_snapshot(const Json& value);

void write_meter_entry(const Meter& meter, Json& object);
void write_clip_entry(const Clip& clip, Json& object);
Json write_playback(const Playback& playback);
void write_fade_kind_entry(FadeKind kind, Json& object);

}  // namespace porterly::core
