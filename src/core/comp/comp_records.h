#pragma once
// The comp of a Pro Tools session as the comp routes hand it on: the inventory the session
// reader builds (clock, tracks, takes, their channel playlists with clip and fade events, the
// audio catalog), and the projection a comp conversion makes of it for the destination. All
// positions, lengths and offsets are sample frames at the session's sample rate.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace porterly::core {

inline constexpr std::string_view comp_inventory_advisory =
    "Active comp and alternate takes are retained separately. Fade spans are decoded; fade curves, destination "
    "translation and native verification remain required before conversion. No destination project was created";

struct Meter {
    std::uint16_t numerator = 4;
    std::uint16_t denominator = 4;
    bool operator==(const Meter&) const = default;
};

enum class FadeKind : std::uint8_t { fade_in, fade_out, crossfade };
// "fade_in", "fade_out", "crossfade".
std::string_view fade_kind_text(FadeKind kind);

// A stretch of a source audio file placed on the session timeline.
struct Clip {
    std::string identity;  // "ptx-clip:" and the offset of the event's placement block
    std::string name;
    std::uint64_t position = 0;
    std::uint64_t duration = 0;
    std::uint64_t offset = 0;  // the source frame that plays at position
    std::string asset;         // one of the inventory's media_files
    bool operator==(const Clip&) const = default;
};

// Where clips overlap without a join, the greater (priority, order) plays.
struct Playback {
    bool enabled = true;
    std::uint32_t priority = 0;
    std::uint32_t order = 0;
    bool operator==(const Playback&) const = default;
};

// A fade at a cut; it covers cut_frame - before_cut up to (not including) that plus frames.
struct Join {
    std::string identity;  // "ptx-join:" and the offset of the event's placement block
    std::uint64_t cut_frame = 0;
    std::uint64_t before_cut = 0;
    std::uint64_t frames = 0;
    FadeKind kind = FadeKind::crossfade;
    bool operator==(const Join&) const = default;
};

struct Event {
    struct Audio {
        Clip clip;
        std::uint16_t source_channel = 0;  // the channel of the source file this playlist plays
        Playback playback;
        double level_db = 0.0;  // always finite
        bool operator==(const Audio&) const = default;
    };
    struct Fade {
        Join join;
        std::vector<std::uint8_t> native_curve;  // the session's own curve bytes, kept as they are
        bool operator==(const Fade&) const = default;
    };
    std::variant<Audio, Fade> value;
    bool operator==(const Event&) const = default;
};

struct ChannelContent {
    std::string name;  // the channel playlist's name
    std::vector<Event> events;
    bool operator==(const ChannelContent&) const = default;
};

struct TakeContent {
    std::string take_identity;
    std::vector<ChannelContent> channels;  // the session's channel order
    bool operator==(const TakeContent&) const = default;
};

struct Take {
    std::string identity;  // "ptx-take:" and 24 hexadecimal digits
    std::string name;
    bool operator==(const Take&) const = default;
};

// One audio track's comp: the chosen take and the alternates.
struct Selection {
    std::string track_identity;  // "ptx-track:" and 24 hexadecimal digits
    std::string track_name;
    std::string active_take;  // the identity of exactly one of takes
    std::vector<Take> takes;  // the chosen take first
    bool operator==(const Selection&) const = default;
};

struct OtherTrack {
    std::string identity;
    std::string name;
    bool operator==(const OtherTrack&) const = default;
};

// A switch the session holds in its undetermined value reads as off and sets unclear.
struct TrackState {
    std::string identity;
    bool muted = false;
    bool soloed = false;
    bool unclear = false;
    bool operator==(const TrackState&) const = default;
};

struct CompInventory {
    std::string revision;  // SHA-256 of the session file as stored
    std::uint32_t sample_rate = 0;
    double tempo = 0.0;
    Meter meter;
    std::uint64_t tracks = 0;  // the track list's count, audio and other tracks together
    std::vector<Selection> audio;
    std::vector<OtherTrack> other_tracks;
    std::uint64_t playlist_channels = 0;
    std::vector<TakeContent> take_content;
    std::vector<std::string> media_files;
    std::vector<std::string> track_order;
    std::vector<TrackState> track_states;
    std::uint64_t unowned_takes = 0;
    std::string advisory = std::string(comp_inventory_advisory);
    bool operator==(const CompInventory&) const = default;
};

// One fade as it acts on one clip: fade_in on the clip starting at the cut, fade_out on the
// clip ending there.
struct FadeSpan {
    std::string join_identity;
    FadeKind kind = FadeKind::fade_in;
    std::uint64_t start_frame = 0;
    std::uint64_t cut_frame = 0;
    std::uint64_t frames = 0;
    bool operator==(const FadeSpan&) const = default;
};

// A placed clip with the fades that shape it; the working record of the comp checks.
struct CompClip {
    Clip clip;
    std::vector<FadeSpan> fades;
    double level_db = 0.0;
    std::optional<Playback> playback;
    bool operator==(const CompClip&) const = default;
};

struct CompTake {
    std::string identity;
    std::string name;
    std::vector<CompClip> clips;  // timeline order
    bool operator==(const CompTake&) const = default;
};

struct CompTrack {
    std::uint16_t channels = 1;  // 1 mono, 2 stereo
    std::string identity;
    std::string name;
    std::string active_take;
    std::vector<CompTake> takes;
    bool operator==(const CompTrack&) const = default;
};

// The destination arrangement a comp conversion made: audio tracks only.
struct Arrangement {
    std::uint32_t sample_rate = 0;
    double tempo = 0.0;
    Meter meter;
    std::vector<CompTrack> tracks;
    bool operator==(const Arrangement&) const = default;
};

// One collected audio file as the Logic writer names and sizes it.
struct PlaybackMedia {
    std::string file_name;  // after the last "/" of the bundle path
    std::string folder;     // before it
    std::uint32_t byte_size = 0;
    std::uint64_t frames = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits_per_sample = 0;
    bool operator==(const PlaybackMedia&) const = default;
};

}  // namespace porterly::core
