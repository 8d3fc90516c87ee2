#pragma once
// The worker request: the one instruction the desktop process hands a worker through the job
// folder's "request.json". A union of ten kinds, tagged in JSON by the member "kind"; the
// order of the kinds below is the order in which the worker's dispatch switches on them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/errors/result.h"

namespace porterly::desktop {

// The destination of a Pro Tools comp route.
enum class CompDestination { logic_rendered_joins, live_rendered_audio };

inline constexpr std::array<std::string_view, 2> comp_destination_names = {"logic_rendered_joins",
                                                                           "live_rendered_audio"};

// "logic_rendered_joins" or "live_rendered_audio".
std::string_view comp_destination_text(CompDestination destination);

// One recording attached to a source track, standing in for its sound.
struct SoundChoice {
    std::string track_identity{};
    std::filesystem::path audio{};

    bool operator==(const SoundChoice&) const = default;
};

struct Request {
    // Review a source project before converting.
    struct Inspect {
        std::filesystem::path source{};
        std::optional<CompDestination> comp_destination{};
        bool rendered_joins = false;
        std::optional<std::filesystem::path> media_folder{};
        bool unstretched_flex = false;
        std::optional<std::string> from{};  // program id of the source
        std::optional<std::string> to{};    // program id of the destination
        bool leave_out_muted_regions = false;

        bool operator==(const Inspect&) const = default;
    };

    // Render a reviewed Pro Tools comp for Logic Pro or Live.
    struct ConvertComp {
        std::filesystem::path source{};
        std::filesystem::path output{};
        std::string revision{};
        CompDestination destination = CompDestination::logic_rendered_joins;
        bool rendered_joins = false;
        std::optional<std::filesystem::path> media_folder{};
        std::optional<std::string> edition{};

        bool operator==(const ConvertComp&) const = default;
    };

    // Bring an edited comp back from Logic Pro to Pro Tools.
    struct ReturnComp {
        std::filesystem::path handoff{};
        std::filesystem::path edited{};
        std::filesystem::path output{};
        bool preserve_source_mix = false;

        bool operator==(const ReturnComp&) const = default;
    };

    // Logic Pro to REAPER.
    struct ToReaper {
        std::filesystem::path source{};
        std::filesystem::path output{};
        std::string revision{};
        bool basic_notes = false;
        std::vector<SoundChoice> sound_references{};
        bool step_volume = false;
        std::vector<std::string> midi_only_tracks{};  // track identities handed over as MIDI only
        std::optional<std::string> edition{};
        bool unstretched_flex = false;

        bool operator==(const ToReaper&) const = default;
    };

    // Return REAPER edits to Logic Pro.
    struct ToLogic {
        std::filesystem::path handoff{};
        std::filesystem::path edited{};
        std::filesystem::path output{};
        bool return_stale_midi = false;

        bool operator==(const ToLogic&) const = default;
    };

    // Pro Tools to REAPER: the members of ToReaper without unstretched_flex.
    struct ProToolsToReaper {
        std::filesystem::path source{};
        std::filesystem::path output{};
        std::string revision{};
        bool basic_notes = false;
        std::vector<SoundChoice> sound_references{};
        bool step_volume = false;
        std::vector<std::string> midi_only_tracks{};
        std::optional<std::string> edition{};

        bool operator==(const ProToolsToReaper&) const = default;
    };

    // Return REAPER edits to Pro Tools.
    struct ToProTools {
        std::filesystem::path handoff{};
        std::filesystem::path edited{};
        std::filesystem::path output{};
        bool return_stale_midi = false;

        bool operator==(const ToProTools&) const = default;
    };

    // The generic registry conversion between any readable source and writable destination.
    struct Convert {
        std::string from{};
        std::string to{};
        std::filesystem::path source{};
        std::filesystem::path output{};
        std::string revision{};
        std::optional<std::string> edition{};
        bool unstretched_flex = false;
        bool leave_out_muted_regions = false;

        bool operator==(const Convert&) const = default;
    };

    // Finish an interrupted publication.
    struct Recover {
        std::filesystem::path job{};  // the hidden publication workspace

        bool operator==(const Recover&) const = default;
    };

    // Check and recover a saved job.
    struct RecoverSaved {
        std::string saved{};  // the saved job's id (its folder name)

        bool operator==(const RecoverSaved&) const = default;
    };

    using Kind = std::variant<Inspect, ConvertComp, ReturnComp, ToReaper, ToLogic, ProToolsToReaper, ToProTools,
                              Convert, Recover, RecoverSaved>;
    Kind value;

    bool operator==(const Request&) const = default;
};

// The "kind" texts, in the order of Request::Kind.
inline constexpr std::array<std::string_view, 10> request_kind_names = {
    "inspect",      "convert_comp", "return_comp", "to_reaper",     "to_logic", "pro_tools_to_reaper",
    "to_pro_tools", "convert",      "recover",     "recover_saved",
};

inline std::string_view request_kind_name(const Request& request) { return request_kind_names[request.value.index()]; }

// Reads the text of "request.json": exactly one JSON object, only white space after it. Errors
// name what was wrong; they are for causes and logs, never the main message.
std::expected<Request, std::string> parse_request(std::string_view text);

// The file form of "request.json": two-space indentation, "kind" first, members in declaration
// order, no newline at the end. Fails only on a path that is not UTF-8.
std::expected<std::string, std::string> write_request_json(const Request& request);

// The worker's read of its job's "request.json": at most 65,536 bytes, then parse_request.
// Refusals are the "read job" problems the worker reports as its failed reply.
core::Result<Request> read_worker_request(const std::filesystem::path& request_file);

}  // namespace porterly::desktop
