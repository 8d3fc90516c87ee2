#pragma once
// What destination programs can hold, kept as data: the editions table (track limits of every
// edition of every program we write) and the Live edition profile of the comp route. Both are
// JSON documents built into the program and read with the strict JSON reader when needed.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace porterly::core {

// One edition of one program. A limit that is none states no limit; 0 is a stated limit.
struct Edition {
    std::string format;   // format id: "pro_tools", "live", "logic" or "reaper"
    std::string edition;  // "full", "intro", "lite", "evaluation"
    std::optional<std::uint64_t> total_tracks;
    std::optional<std::uint64_t> audio_tracks;
    std::optional<std::uint64_t> midi_tracks;
    std::string source;  // "vendor" (the vendor's own page) or "unverified" (recheck before relying on it)
    std::string as_of;   // the date the figures were read, YYYY-MM-DD
    std::optional<std::string> url;
    std::optional<std::string> advice;  // explains the limit to the user
    bool operator==(const Edition&) const = default;
};

struct EditionFile {
    std::vector<Edition> editions;  // document order, which every listing follows
    bool operator==(const EditionFile&) const = default;
};

// A destination's track limit.
struct TrackCapacity {
    struct Unknown {  // not confirmed: a check that needs a limit must not pass on it
        bool operator==(const Unknown&) const = default;
    };
    struct AtMost {
        std::uint64_t count = 0;
        bool operator==(const AtMost&) const = default;
    };
    struct NotLimited {
        bool operator==(const NotLimited&) const = default;
    };
    std::variant<Unknown, AtMost, NotLimited> value;
    bool operator==(const TrackCapacity&) const = default;
};

struct LiveProfile {
    std::string destination;
    TrackCapacity track_capacity;
    std::string authority;   // the page the capacity was read on
    std::string checked_on;  // the date it was read
    std::uint64_t qualified_audio_clips = 0;  // most audio clips the comp route's Live output is qualified for
    bool operator==(const LiveProfile&) const = default;
};

// The built-in documents.
std::string_view embedded_editions_document();
std::string_view embedded_live_profile_document();

// Errors are the JSON reader's texts; callers wrap them in their own Problem.
std::expected<EditionFile, std::string> parse_edition_file(std::string_view text);
std::expected<LiveProfile, std::string> parse_live_profile(std::string_view text);
std::expected<TrackCapacity, std::string> read_track_capacity(const nlohmann::ordered_json& value);

// The editions of a format in row order, then "unknown".
std::vector<std::string> edition_names(std::span<const Edition> editions, std::string_view format_id);

}  // namespace porterly::core
