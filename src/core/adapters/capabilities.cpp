#include "core/adapters/capabilities.h"

#include "core/text/json.h"
#include "core/errors/result.h"

namespace porterly::core {

namespace {

// The addresses name pages of the program makers; nothing opens or interprets them.
constexpr std::string_view editions_document = R"json({
  "note": "Destination capabilities as data. A null limit means the edition states none. 'source' says where a figure comes from: 'vendor' means the vendor's own page, 'unverified' means it must be rechecked against the installed edition before it is relied on. 'as_of' is the date the page was read.",
  "editions": [
    {"format": "pro_tools", "edition": "full", "total_tracks": null, "audio_tracks": null, "midi_tracks": null,
     "source": "vendor", "as_of": "2026-11-23", "url": null, "advice": null},
    {"format": "pro_tools", "edition": "intro", "total_tracks": null, "audio_tracks": 8, "midi_tracks": 8,
     "source": "vendor", "as_of": "2026-11-23", "url": "https://editions.porterly.invalid/pro-tools/intro",
     "advice": "Pro Tools Intro opens at most 8 audio tracks and 8 MIDI tracks; a larger session is cut to the first 8 of each type."},
    {"format": "live", "edition": "full", "total_tracks": null, "audio_tracks": null, "midi_tracks": null,
     "source": "vendor", "as_of": "2026-11-23", "url": "https://editions.porterly.invalid/live/editions", "advice": null},
    {"format": "live", "edition": "intro", "total_tracks": 16, "audio_tracks": null, "midi_tracks": null,
     "source": "vendor", "as_of": "2026-11-23", "url": "https://editions.porterly.invalid/live/editions",
     "advice": "Live Intro holds 16 audio and MIDI tracks in total."},
    {"format": "live", "edition": "lite", "total_tracks": 8, "audio_tracks": null, "midi_tracks": null,
     "source": "vendor", "as_of": "2026-11-23", "url": "https://editions.porterly.invalid/live/lite",
     "advice": "Live Lite holds 8 audio and MIDI tracks in total."},
    {"format": "logic", "edition": "full", "total_tracks": 255, "audio_tracks": null, "midi_tracks": null,
     "source": "unverified", "as_of": "2026-11-23", "url": null,
     "advice": "The new-project writer stops at 255 tracks."},
    {"format": "reaper", "edition": "full", "total_tracks": null, "audio_tracks": null, "midi_tracks": null,
     "source": "unverified", "as_of": "2026-11-23", "url": null, "advice": null},
    {"format": "reaper", "edition": "evaluation", "total_tracks": null, "audio_tracks": null, "midi_tracks": null,
     "source": "unverified", "as_of": "2026-11-23", "url": null, "advice": null}
  ]
}
)json";

constexpr std::string_view live_profile_document = R"json({
  "destination": "Ableton Live 12 Lite",
  "track_capacity": {"kind": "at_most", "count": 8},
  "authority": "https://editions.porterly.invalid/live/lite",
  "checked_on": "2026-11-18",
  "qualified_audio_clips": 4096
}
)json";

JsonResult<Edition> read_edition(const Json& value) {
    JsonObject row = TRY(JsonObject::of(value, "edition"));
    Edition edition;
    edition.format = TRY(row.text("format"));
    edition.edition = TRY(row.text("edition"));
    edition.total_tracks = TRY(row.optional_u64("total_tracks"));
    edition.audio_tracks = TRY(row.optional_u64("audio_tracks"));
    edition.midi_tracks = TRY(row.optional_u64("midi_tracks"));
    edition.source = TRY(row.text("source"));
    edition.as_of = TRY(row.text("as_of"));
    edition.url = TRY(row.optional_text("url"));
    edition.advice = TRY(row.optional_text("advice"));
    return edition;
}

}  // namespace

std::string_view embedded_editions_document() { return editions_document; }

std::string_view embedded_live_profile_document() { return live_profile_document; }

std::expected<EditionFile, std::string> parse_edition_file(std::string_view text) {
    Json document = TRY(parse_json(text));
    // Keys other than "editions" (such as "note") are skipped unread.
    JsonObject file = TRY(JsonObject::of(document, "editions document"));
    const Json* rows = TRY(file.required("editions"));
    if (!rows->is_array()) {
        return std::unexpected("invalid type for \"editions\": " + json_type_text(*rows) + ", expected an array");
    }
    EditionFile editions;
    for (const auto& row : *rows) editions.editions.push_back(TRY(read_edition(row)));
    return editions;
}

std::expected<TrackCapacity, std::string> read_track_capacity(const Json& value) {
    static constexpr std::string_view kinds[] = {"unknown", "at_most", "not_limited"};
    JsonObject capacity = TRY(JsonObject::of(value, "track_capacity"));
    const Json* kind = TRY(capacity.required("kind"));
    switch (TRY(json_choice(*kind, "kind", kinds))) {
        case 0: return TrackCapacity{TrackCapacity::Unknown{}};
        case 1: {
            TRY(capacity.only({"kind", "count"}));
            return TrackCapacity{TrackCapacity::AtMost{TRY(capacity.u64("count"))}};
        }
        default: return TrackCapacity{TrackCapacity::NotLimited{}};
    }
}

std::expected<LiveProfile, std::string> parse_live_profile(std::string_view text) {
    Json document = TRY(parse_json(text));
    JsonObject profile = TRY(JsonObject::of(document, "Live edition profile"));
    TRY(profile.only({"destination", "track_capacity", "authority", "checked_on", "qualified_audio_clips"}));
    LiveProfile live;
    live.destination = TRY(profile.text("destination"));
    const Json* capacity = TRY(profile.required("track_capacity"));
    live.track_capacity = TRY(read_track_capacity(*capacity));
    live.authority = TRY(profile.text("authority"));
    live.checked_on = TRY(profile.text("checked_on"));
    live.qualified_audio_clips = TRY(profile.u64("qualified_audio_clips"));
    return live;
}

std::vector<std::string> edition_names(std::span<const Edition> editions, std::string_view format_id) {
    std::vector<std::string> names;
    for (const auto& edition : editions) {
        if (edition.format == format_id) names.push_back(edition.edition);
    }
    names.emplace_back("unknown");
    return names;
}

}  // namespace porterly::core
