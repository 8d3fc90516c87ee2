#pragma once
// The worker reply: what a worker run answers its job's request with. A union of four kinds,
// tagged in JSON by the member "kind", with the nested records of a project review.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/records/failure.h"

namespace porterly::desktop {

// One track of a reviewed project.
struct TrackReview {
    std::string track_identity{};
    std::uint64_t track_number = 0;
    std::string track_name{};
    bool muted = false;
    std::uint64_t audio_clips = 0;
    std::uint64_t midi_regions = 0;
    std::uint64_t midi_notes = 0;
    std::vector<std::string> processing_names{};
    bool requires_playback_choice = false;  // plays through an instrument
    bool supports_audio_capture = false;    // audio clips and no MIDI regions

    bool operator==(const TrackReview&) const = default;
};

// A track that plays through an instrument.
struct InstrumentTarget {
    std::string track_identity{};
    std::string track_name{};
    std::string slot_name{};

    bool operator==(const InstrumentTarget&) const = default;
};

// A track that holds audio clips and no MIDI regions.
struct AudioPlayback {
    std::string track_identity{};
    std::string track_name{};

    bool operator==(const AudioPlayback&) const = default;
};

// Whether the track-volume automation can be carried; a union tagged by its own "kind".
struct VolumeReview {
    struct Absent {
        std::string advisory;

        bool operator==(const Absent&) const = default;
    };
    struct Available {
        std::vector<std::string> tracks;  // names, in the order the review found them
        std::string advisory;

        bool operator==(const Available&) const = default;
    };
    struct Unavailable {
        std::string detail;
        std::string recovery;

        bool operator==(const Unavailable&) const = default;
    };

    using Kind = std::variant<Absent, Available, Unavailable>;
    Kind value;

    bool operator==(const VolumeReview&) const = default;
};

inline constexpr std::array<std::string_view, 3> volume_review_kind_names = {"absent", "available", "unavailable"};

enum class PluginOutcome { kept_with_settings, placed_without_settings, not_carried };
enum class PluginReason { destination, built_in, format, role, no_settings };

std::string_view plugin_outcome_text(PluginOutcome outcome);
std::string_view plugin_reason_text(PluginReason reason);

struct PluginReview {
    // One plug-in on a track.
    struct Line {
        std::string name{};
        std::string format{};  // free text; the review writes "audio_unit", "vst2", "vst3", "aax", "built_in"
        std::string role{};    // free text; the review writes "instrument", "audio_effect", "midi_effect"
        PluginOutcome outcome = PluginOutcome::not_carried;
        std::optional<PluginReason> why{};  // set exactly when the plug-in is not carried

        bool operator==(const Line&) const = default;
    };

    std::vector<Line> lines{};
    std::uint64_t elsewhere = 0;   // on buses or the main output, not listed line by line
    std::uint64_t unreadable = 0;  // whose description could not be read

    bool operator==(const PluginReview&) const = default;
};

struct PluginsFound {
    std::string source{};       // display name of the source program
    std::string destination{};  // display name of the destination program
    bool editing_alternative = false;
    PluginReview review{};

    bool operator==(const PluginsFound&) const = default;
};

struct Reply {
    // The review of a source project; answers an inspect request.
    struct Inventory {
        std::string revision{};
        std::uint64_t tracks = 0;
        std::vector<TrackReview> track_details{};
        std::uint64_t audio_clips = 0;
        std::uint64_t midi_regions = 0;
        std::uint64_t midi_notes = 0;
        std::uint16_t tempo = 0;  // beats per minute, whole
        std::uint64_t sample_rate = 0;
        std::vector<InstrumentTarget> instruments{};
        std::vector<AudioPlayback> audio_playback{};
        std::string processing_advisory{};  // paragraphs separated by a blank line
        std::optional<VolumeReview> volume{};
        std::optional<PluginsFound> plugins{};

        bool operator==(const Inventory&) const = default;
    };

    // The published copy; answers every conversion request.
    struct Converted {
        std::filesystem::path result{};
        std::string report{};  // the route's report as JSON text; opaque here

        bool operator==(const Converted&) const = default;
    };

    // Answers recover and recover_saved.
    struct Recovered {
        std::filesystem::path output{};
        std::string detail{};

        bool operator==(const Recovered&) const = default;
    };

    struct Failed {
        Failure issue{};

        bool operator==(const Failed&) const = default;
    };

    using Kind = std::variant<Inventory, Converted, Recovered, Failed>;
    Kind value;

    bool operator==(const Reply&) const = default;
};

inline constexpr std::array<std::string_view, 4> reply_kind_names = {"inventory", "converted", "recovered", "failed"};

inline std::string_view reply_kind_name(const Reply& reply) { return reply_kind_names[reply.value.index()]; }

// The only reader of the record: exactly one JSON object, only white space after it. A failure
// read back keeps a cause only when the text carries one.
std::expected<Reply, std::string> parse_reply(std::string_view text);

// The text of "reply.json" or "recovery.json": two-space indentation, "kind" first, members in
// declaration order, no newline at the end. Fails only on a result or output path that is not
// UTF-8.
std::expected<std::string, std::string> write_reply_json(const Reply& reply);

}  // namespace porterly::desktop
