/*
 * Declares the outcome records that comp and handoff routes report, the scalar types inside them,
 * and the record_members tuples that fix each record's JSON keys and their order. The write_value
 * overloads give the JSON form of the scalar types, and only the SampleCount one can fail.
 * Fallible writers answer JsonResult; the Json-only writers hand back null in place of a record
 * that cannot be written. FileSnapshot is the one record here that is also read back.
 */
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
#include "core/records/record_fields.h"

namespace porterly::core {

// A signed 128-bit number of samples, written in decimal.
struct SampleCount {
    // Wide enough that a shift past either 64-bit limit is still held exactly, so write_value can
    // refuse it instead of wrapping.
    __int128 value = 0;
    bool operator==(const SampleCount&) const = default;
};

// A 64-bit float, written as null when absent or not finite.
struct FiniteOrNull {
    // An empty value and a NaN or infinity write the same null.
    std::optional<double> value;
    bool operator==(const FiniteOrNull&) const = default;
};

// One move of a take by a number of samples.
struct Shift {
    std::string track;
    std::string take;
    // May be negative; written as a signed JSON integer whenever it fits in 64 signed bits.
    SampleCount samples;
    bool operator==(const Shift&) const = default;
};

// Written as the text of the enumerator name; require_unchanged is the default a CompReturnOutcome
// starts with.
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
    bool operator==(const CompReturnOutcome&) const = default;
};

// Each of these three is written as its enumerator name, and a value outside the list writes null.
enum class ContentPresence { destination_content, empty_placeholder, original_only };
enum class TakeRepresentation { native_lanes, native_alternatives, selected_performance_only };
enum class FadeTransfer { editable_envelopes, linear_substitution, rendered_audio };

struct TakeOutcome {
    std::string identity;
    std::string name;
    bool selected = false;
    // destination_content is the default, written unless the route sets another presence.
    ContentPresence presence = ContentPresence::destination_content;
    std::uint64_t source_clips = 0;
    std::uint64_t source_disabled_clips = 0;
    std::uint64_t destination_clips = 0;
    std::uint64_t source_fade_joins = 0;
    std::uint64_t source_adjusted_clip_levels = 0;
    std::optional<FadeTransfer> fade_transfer;
    bool operator==(const TakeOutcome&) const = default;
};

struct TrackOutcome {
    std::string identity;
    std::string name;
    ContentPresence presence = ContentPresence::destination_content;
    std::optional<TakeRepresentation> take_representation;
    std::vector<TakeOutcome> takes;
    bool operator==(const TrackOutcome&) const = default;
};

// What the user should review in the new project (not the ledger's summary).
struct ContentReview {
    std::string scope;
    std::string native_verification;
    std::vector<std::string> limitations;
    std::vector<TrackOutcome> tracks;
    std::vector<std::string> advice;
    bool operator==(const ContentReview&) const = default;
};

struct CompOutcome {
    std::string status;
    std::filesystem::path output;
    std::uint64_t tracks = 0;
    std::uint64_t takes = 0;
    std::uint64_t clips = 0;
    std::string advisory;
    // Written as null when the measure is absent or not finite.
    FiniteOrNull gain_interpolation_error;
    std::uint64_t non_audio_tracks_preserved_only = 0;
    std::uint64_t source_clips = 0;
    std::uint64_t rendered_join_regions = 0;
    // Written as a nested object whose tracks nest their takes in turn.
    ContentReview content_review;
    bool operator==(const CompOutcome&) const = default;
};

// bound is written as "bound"; any other value as "legacy_unbound".
enum class OriginStatus { bound, legacy_unbound };

struct ReferenceState {
    std::string track;
    std::string status;
    std::string audio;
    std::string advisory;
    bool operator==(const ReferenceState&) const = default;
};

struct MidiOutcome {
    // Defaults to bound; it is the first member written, ahead of status.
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
    bool operator==(const MidiOutcome&) const = default;
};

struct StereoOutcome {
    std::string output;
    std::uint64_t tracks = 0;
    std::uint64_t clips = 0;
    std::uint64_t changed_clips = 0;
    std::string advisory;
    bool operator==(const StereoOutcome&) const = default;
};

struct PitchOutcome {
    std::string output;
    std::uint64_t tracks = 0;
    std::uint64_t notes = 0;
    std::uint64_t changed_notes = 0;
    std::vector<std::string> midi_only_tracks;  // always written
    std::string advisory;
    bool operator==(const PitchOutcome&) const = default;
};


// Each type here is a member of a record below or a fade kind entry; only the SampleCount writer
// can fail, every other one answers a JSON value.
JsonResult<Json> write_value(SampleCount count);
JsonResult<Json> write_value(const FiniteOrNull& number);
JsonResult<Json> write_value(MixPolicy policy);
JsonResult<Json> write_value(ContentPresence presence);
JsonResult<Json> write_value(TakeRepresentation representation);
JsonResult<Json> write_value(FadeTransfer transfer);
JsonResult<Json> write_value(OriginStatus status);
JsonResult<Json> write_value(FadeKind kind);

// Each record_members tuple fixes the record's JSON keys and their order; required members are
// written every time, and sparse appears only for the two MidiOutcome lists.
constexpr auto record_members(RecordTag<Shift>) {
    return std::tuple(required("track", &Shift::track), required("take", &Shift::take),
                      required("samples", &Shift::samples));
}
constexpr auto record_members(RecordTag<CompReturnOutcome>) {
    using R = CompReturnOutcome;
    // moves is a list of Shift objects, each written through the Shift tuple above.
    return std::tuple(required("status", &R::status), required("output", &R::output), required("tracks", &R::tracks),
                      required("takes", &R::takes), required("moves", &R::moves), required("advisory", &R::advisory),
                      required("mix_policy", &R::mix_policy),
                      required("destination_channels_preserved_only", &R::destination_channels_preserved_only));
}
constexpr auto record_members(RecordTag<TakeOutcome>) {
    using R = TakeOutcome;
    return std::tuple(required("identity", &R::identity), required("name", &R::name), required("selected", &R::selected),
                      required("presence", &R::presence), required("source_clips", &R::source_clips),
                      required("source_disabled_clips", &R::source_disabled_clips),
                      required("destination_clips", &R::destination_clips),
                      required("source_fade_joins", &R::source_fade_joins),
                      required("source_adjusted_clip_levels", &R::source_adjusted_clip_levels),
                      required("fade_transfer", &R::fade_transfer));
}
constexpr auto record_members(RecordTag<TrackOutcome>) {
    using R = TrackOutcome;
    return std::tuple(required("identity", &R::identity), required("name", &R::name),
                      required("presence", &R::presence), required("take_representation", &R::take_representation),
                      required("takes", &R::takes));
}
// tracks nests TrackOutcome, which nests TakeOutcome, so a content review is three levels of
// records.
constexpr auto record_members(RecordTag<ContentReview>) {
    using R = ContentReview;
    return std::tuple(required("scope", &R::scope), required("native_verification", &R::native_verification),
                      required("limitations", &R::limitations), required("tracks", &R::tracks),
                      required("advice", &R::advice));
}
constexpr auto record_members(RecordTag<CompOutcome>) {
    using R = CompOutcome;
    // content_review is last, so the nested review follows all the counts in the written object.
    return std::tuple(required("status", &R::status), required("output", &R::output), required("tracks", &R::tracks),
                      required("takes", &R::takes), required("clips", &R::clips), required("advisory", &R::advisory),
                      required("gain_interpolation_error", &R::gain_interpolation_error),
                      required("non_audio_tracks_preserved_only", &R::non_audio_tracks_preserved_only),
                      required("source_clips", &R::source_clips),
                      required("rendered_join_regions", &R::rendered_join_regions),
                      required("content_review", &R::content_review));
}
constexpr auto record_members(RecordTag<ReferenceState>) {
    using R = ReferenceState;
    return std::tuple(required("track", &R::track), required("status", &R::status), required("audio", &R::audio),
                      required("advisory", &R::advisory));
}
constexpr auto record_members(RecordTag<MidiOutcome>) {
    using R = MidiOutcome;
    // fidelity has no entry in this list; write_midi_outcome appends it by hand after these
    // members.
    return std::tuple(required("origin_status", &R::origin_status), required("status", &R::status),
                      required("output", &R::output), required("midi_tracks", &R::midi_tracks),
                      required("audio_tracks", &R::audio_tracks), required("audio_clips", &R::audio_clips),
                      required("midi_regions", &R::midi_regions), required("midi_notes", &R::midi_notes),
                      required("advisory", &R::advisory), sparse("sound_references", &R::sound_references),
                      sparse("midi_only_tracks", &R::midi_only_tracks));
}
constexpr auto record_members(RecordTag<StereoOutcome>) {
    using R = StereoOutcome;
    return std::tuple(required("output", &R::output), required("tracks", &R::tracks), required("clips", &R::clips),
                      required("changed_clips", &R::changed_clips), required("advisory", &R::advisory));
}
constexpr auto record_members(RecordTag<PitchOutcome>) {
    using R = PitchOutcome;
    // Unlike MidiOutcome's sparse list, midi_only_tracks is required here and is written even when
    // empty.
    return std::tuple(required("output", &R::output), required("tracks", &R::tracks), required("notes", &R::notes),
                      required("changed_notes", &R::changed_notes), required("midi_only_tracks", &R::midi_only_tracks),
                      required("advisory", &R::advisory));
}
// The only record in this header given a record_name, matching the name read_file_snapshot passes
// to read_record.
inline std::string_view record_name(RecordTag<FileSnapshot>) { return "FileSnapshot"; }
// Keys are written in this order: relative, size, sha256.
constexpr auto record_members(RecordTag<FileSnapshot>) {
    return std::tuple(required("relative", &FileSnapshot::relative), required("size", &FileSnapshot::size),
                      required("sha256", &FileSnapshot::sha256));
}
// Meter, Clip and Playback are comp records; these tuples give the keys of their manifest entries.
constexpr auto record_members(RecordTag<Meter>) {
    return std::tuple(required("numerator", &Meter::numerator), required("denominator", &Meter::denominator));
}
constexpr auto record_members(RecordTag<Clip>) {
    return std::tuple(required("identity", &Clip::identity), required("name", &Clip::name),
                      required("position", &Clip::position), required("duration", &Clip::duration),
                      required("offset", &Clip::offset), required("asset", &Clip::asset));
}
constexpr auto record_members(RecordTag<Playback>) {
    return std::tuple(required("enabled", &Playback::enabled), required("priority", &Playback::priority),
                      required("order", &Playback::order));
}

// Each gives the record's JSON object, or the error of a value JSON cannot hold.
JsonResult<Json> write_comp_return_outcome(const CompReturnOutcome& outcome);
JsonResult<Json> write_comp_outcome(const CompOutcome& outcome);
// The ledger is written as "fidelity" only when it has entries.
JsonResult<Json> write_midi_outcome(const MidiOutcome& outcome);
// These two answer a plain Json: a member that cannot be written leaves null in place of the
// object.
Json write_stereo_outcome(const StereoOutcome& outcome);
Json write_midi_pitch_outcome(const PitchOutcome& outcome);

Json write_file_snapshot(const FileSnapshot& snapshot);
// Adds the list as the member `key` of `object`.
void write_file_snapshot_list(std::string_view key, std::span<const FileSnapshot> snapshots, Json& object);
// Exactly relative, size and sha256, each once; any other member is refused.
JsonResult<FileSnapshot> read_file_snapshot(const Json& value);
// The same, with null read as absent.
JsonResult<std::optional<FileSnapshot>> read_optional_file_snapshot(const Json& value);

// Each entry writer sets one fixed member of `object` (meter, clip or kind), replacing an earlier
// member of that name; write_playback answers the object itself.
void write_meter_entry(const Meter& meter, Json& object);
void write_clip_entry(const Clip& clip, Json& object);
Json write_playback(const Playback& playback);
void write_fade_kind_entry(FadeKind kind, Json& object);

}  // namespace porterly::core
