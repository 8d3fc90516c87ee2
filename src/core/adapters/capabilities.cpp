/*
 * Holds two JSON documents built into the program, and the record descriptions the strict JSON
 * reader uses to turn them into Edition, EditionFile, TrackCapacity and LiveProfile values. Each
 * parse function runs parse_json and then read_record. TRY hands back the first error text
 * unchanged, so a caller sees the reader's own message. edition_names then lists one format's rows
 * from the parsed table.
 */
#include "core/adapters/capabilities.h"

#include "core/records/record_fields.h"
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

// The capacity here uses the tagged form that read_value expects: "kind" names the alternative and
// "count" carries the AtMost member.
constexpr std::string_view live_profile_document = R"json({
  "destination": "Ableton Live 12 Lite",
  "track_capacity": {"kind": "at_most", "count": 8},
  "authority": "https://editions.porterly.invalid/live/lite",
  "checked_on": "2026-11-18",
  "qualified_audio_clips": 4096
}
)json";

}  // namespace

// Both accessors return views of constants with static storage, so the views never dangle.
std::string_view embedded_editions_document() { return editions_document; }

std::string_view embedded_live_profile_document() { return live_profile_document; }

// Members other programs or later versions add (such as the document's "note") are passed over.
std::string_view record_name(RecordTag<Edition>) { return "edition"; }
constexpr UnknownMembers record_unknown_members(RecordTag<Edition>) { return UnknownMembers::skip; }
constexpr auto record_members(RecordTag<Edition>) {
    using R = Edition;
    // The members are read in this tuple order. The three limits, url and advice go through
    // defaulted; the other five are required, so a row that lacks one of those fails the whole
    // document.
    return std::tuple(required("format", &R::format), required("edition", &R::edition),
                      defaulted("total_tracks", &R::total_tracks), defaulted("audio_tracks", &R::audio_tracks),
                      defaulted("midi_tracks", &R::midi_tracks), required("source", &R::source),
                      required("as_of", &R::as_of), defaulted("url", &R::url), defaulted("advice", &R::advice));
}

// A document without "editions" fails here. new_adapter_registry then keeps an empty editions list
// instead of raising a problem.
constexpr UnknownMembers record_unknown_members(RecordTag<EditionFile>) { return UnknownMembers::skip; }
constexpr auto record_members(RecordTag<EditionFile>) { return std::tuple(required("editions", &EditionFile::editions)); }

// Only a stated limit is held to its declared members.
constexpr UnknownMembers record_unknown_members(RecordTag<TrackCapacity::Unknown>) { return UnknownMembers::skip; }
constexpr auto record_members(RecordTag<TrackCapacity::Unknown>) { return std::tuple(); }
// "count" is required, so an at_most capacity given without a count is an error rather than a
// limit of 0.
constexpr auto record_members(RecordTag<TrackCapacity::AtMost>) {
    return std::tuple(required("count", &TrackCapacity::AtMost::count));
}
constexpr UnknownMembers record_unknown_members(RecordTag<TrackCapacity::NotLimited>) { return UnknownMembers::skip; }
constexpr auto record_members(RecordTag<TrackCapacity::NotLimited>) { return std::tuple(); }

// Listed in the same order as the alternatives of TrackCapacity::value: Unknown, AtMost,
// NotLimited.
constexpr std::array<std::string_view, 3> capacity_kinds = {"unknown", "at_most", "not_limited"};

JsonResult<void> read_value(const Json& value, std::string_view, TrackCapacity& out) {
    // A kind outside the list is named as an unknown variant, as the other capability texts are.
    if (value.is_object()) {
        // The kind check runs only for an object that has "kind". Any other value goes straight to
        // read_tagged, which reports the fault itself.
        if (auto kind = value.find("kind"); kind != value.end()) TRY(json_choice(*kind, "kind", capacity_kinds));
    }
    // TRY returns early on failure, so out is assigned only when the whole capacity reads.
    out.value = TRY(read_tagged<decltype(TrackCapacity::value)>(value, "track_capacity", capacity_kinds, "track capacity"));
    return {};
}

constexpr auto record_members(RecordTag<LiveProfile>) {
    using R = LiveProfile;
    // All five members are required; a profile missing any one of them is refused with the
    // reader's error text.
    return std::tuple(required("destination", &R::destination), required("track_capacity", &R::track_capacity),
                      required("authority", &R::authority), required("checked_on", &R::checked_on),
                      required("qualified_audio_clips", &R::qualified_audio_clips));
}

std::expected<EditionFile, std::string> parse_edition_file(std::string_view text) {
    Json document = TRY(parse_json(text));
    EditionFile editions;
    TRY(read_record(document, "editions document", editions));
    return editions;
}

// The value is read under the name "track_capacity", the same name the Live profile's member
// carries.
std::expected<TrackCapacity, std::string> read_track_capacity(const Json& value) {
    TrackCapacity capacity;
    TRY(read_value(value, "track_capacity", capacity));
    return capacity;
}

std::expected<LiveProfile, std::string> parse_live_profile(std::string_view text) {
    Json document = TRY(parse_json(text));
    LiveProfile live;
    TRY(read_record(document, "Live edition profile", live));
    return live;
}

// With the built-in table, "live" gives full, intro, lite and then unknown. An id with no rows
// gives just "unknown", so the list is never empty.
std::vector<std::string> edition_names(std::span<const Edition> editions, std::string_view format_id) {
    std::vector<std::string> names;
    for (const auto& edition : editions) {
        if (edition.format == format_id) names.push_back(edition.edition);
    }
    names.emplace_back("unknown");
    return names;
}

}  // namespace porterly::core
