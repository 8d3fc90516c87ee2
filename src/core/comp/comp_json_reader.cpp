/*
 * Reads the comp records from parsed JSON, with one reader per record. Each reader is built on
 * Fields, which maps member names to values from either the object form or the array form. The
 * readers nest: the inventory reads selections and take content, which read channels, events,
 * clips and joins. Each TRY passes the first failure's message up unchanged, so the caller sees
 * the innermost message. read_comp_inventory_text parses the text first and rewrites the parser's
 * duplicate-member message into the reader's wording.
 */
#include <array>
#include <limits>
#include <map>

#include "core/comp/comp_json.h"
#include "core/text/json.h"

namespace porterly::core {

namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The members of one record, from an object (any order, unknown members skipped) or from an
// array (values in declared order).
class Fields {
public:
    // `members` in declared order; in the array form the first `required_prefix` must be given.
    static MessageResult<Fields> of(const Json& value, std::string_view record,
                                    std::initializer_list<std::string_view> members, std::size_t required_prefix) {
        // Each member found is kept as a pointer into `value`, so a Fields is usable only while
        // that parsed value lives.
        Fields fields;
        if (value.is_object()) {
            for (const std::string_view name : members) {
                // Only the listed members are looked up, so unknown members are ignored. A listed
                // member that is absent stays out of the map, and need reports it later as a
                // missing field.
                const auto found = value.find(std::string(name));
                if (found != value.end()) fields.values_[name] = &*found;
            }
            return fields;
        }
        if (value.is_array()) {
            const std::string expected = "struct " + std::string(record) + " with " +
                                         std::to_string(members.size()) + " elements";
            // The array must hold between required_prefix and members.size() values. Clip, with 6
            // of 6, needs exactly 6. Audio, with 3 of 4, takes 3 or 4, so level_db may be left
            // off.
            if (value.size() < required_prefix || value.size() > members.size()) {
                return fail("invalid length " + std::to_string(value.size()) + ", expected " + expected);
            }
            std::size_t i = 0;
            for (const std::string_view name : members) {
                // In a short array the trailing members stay absent, exactly as if an object had
                // left them out.
                if (i < value.size()) fields.values_[name] = &value[i];
                ++i;
            }
            return fields;
        }
        // Any other JSON type, such as a string or number, is not a record.
        return fail("invalid type: " + json_type_text(value) + ", expected struct " + std::string(record));
    }

    const Json* find(std::string_view name) const {
        const auto found = values_.find(name);
        return found == values_.end() ? nullptr : found->second;
    }
    MessageResult<const Json*> need(std::string_view name) const {
        if (const Json* value = find(name)) return value;
        return fail("missing field `" + std::string(name) + "`");
    }

private:
    std::map<std::string_view, const Json*> values_;
};

MessageResult<std::string> as_text(const Json& value) {
    if (!value.is_string()) return fail("invalid type: " + json_type_text(value) + ", expected a string");
    return value.get<std::string>();
}

// An unsigned number is bounded by max, so 70000 read as u16 gives "invalid value: integer
// `70000`, expected u16". An integer that is not unsigned, such as -1, is refused with its value
// shown. Floats and every other type are refused as invalid types.
MessageResult<std::uint64_t> as_whole(const Json& value, std::uint64_t max, std::string_view type) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= max) return number;
        return fail("invalid value: integer `" + std::to_string(number) + "`, expected " + std::string(type));
    }
    if (value.is_number_integer()) {
        return fail("invalid value: integer `" + std::to_string(value.get<std::int64_t>()) + "`, expected " +
                    std::string(type));
    }
    return fail("invalid type: " + json_type_text(value) + ", expected " + std::string(type));
}

template <class T>
MessageResult<T> as_unsigned(const Json& value, std::string_view type) {
    // as_whole has already bounded the number by T's maximum, so this cast cannot change it.
    return static_cast<T>(TRY(as_whole(value, std::numeric_limits<T>::max(), type)));
}

MessageResult<double> as_float(const Json& value) {
    // Any number is accepted, an integer included, and read as a double.
    if (!value.is_number()) return fail("invalid type: " + json_type_text(value) + ", expected f64");
    return value.get<double>();
}

MessageResult<bool> as_flag(const Json& value) {
    if (!value.is_boolean()) return fail("invalid type: " + json_type_text(value) + ", expected a boolean");
    return value.get<bool>();
}

template <class T, class Read>
MessageResult<std::vector<T>> as_list(const Json& value, Read read) {
    if (!value.is_array()) return fail("invalid type: " + json_type_text(value) + ", expected a sequence");
    std::vector<T> items;
    items.reserve(value.size());
    // The first item that fails ends the whole list with that item's message.
    for (const Json& item : value) items.push_back(TRY(read(item)));
    return items;
}

// The required member read by `read`.
template <class Read>
auto field(const Fields& fields, std::string_view name, Read read) -> decltype(read(std::declval<const Json&>())) {
    const Json* value = TRY(fields.need(name));
    return read(*value);
}
template <class T, class Read>
MessageResult<std::vector<T>> list_field(const Fields& fields, std::string_view name, Read read) {
    const Json* value = TRY(fields.need(name));
    return as_list<T>(*value, read);
}
MessageResult<std::string> text_field(const Fields& fields, std::string_view name) {
    return field(fields, name, as_text);
}
template <class T>
MessageResult<T> unsigned_field(const Fields& fields, std::string_view name, std::string_view type) {
    const Json* value = TRY(fields.need(name));
    return as_unsigned<T>(*value, type);
}
MessageResult<std::vector<std::string>> texts_field(const Fields& fields, std::string_view name) {
    return list_field<std::string>(fields, name, as_text);
}

MessageResult<FadeKind> read_fade_kind(const Json& value) {
    const std::string text = TRY(as_text(value));
    for (const FadeKind kind : {FadeKind::fade_in, FadeKind::fade_out, FadeKind::crossfade}) {
        // Names are matched against fade_kind_text, so the reader accepts exactly the texts the
        // writer emits.
        if (text == fade_kind_text(kind)) return kind;
    }
    return fail("unknown variant `" + text + "`, expected one of `fade_in`, `fade_out`, `crossfade`");
}

MessageResult<Meter> read_meter(const Json& value) {
    // The meter's values are only range-checked as u16 here; they are not tested against
    // make_meter's rules.
    const Fields fields = TRY(Fields::of(value, "Meter", {"numerator", "denominator"}, 2));
    return Meter{TRY(unsigned_field<std::uint16_t>(fields, "numerator", "u16")),
                 TRY(unsigned_field<std::uint16_t>(fields, "denominator", "u16"))};
}

MessageResult<Clip> read_clip(const Json& value) {
    const Fields fields =
        TRY(Fields::of(value, "Clip", {"identity", "name", "position", "duration", "offset", "asset"}, 6));
    Clip clip;
    clip.identity = TRY(text_field(fields, "identity"));
    clip.name = TRY(text_field(fields, "name"));
    clip.position = TRY(unsigned_field<std::uint64_t>(fields, "position", "u64"));
    clip.duration = TRY(unsigned_field<std::uint64_t>(fields, "duration", "u64"));
    clip.offset = TRY(unsigned_field<std::uint64_t>(fields, "offset", "u64"));
    clip.asset = TRY(text_field(fields, "asset"));
    return clip;
}

MessageResult<Playback> read_playback(const Json& value) {
    const Fields fields = TRY(Fields::of(value, "Playback", {"enabled", "priority", "order"}, 3));
    // Values in a braced list are read left to right, so a failure always names the earliest bad
    // member in declared order.
    return Playback{TRY(field(fields, "enabled", as_flag)),
                    TRY(unsigned_field<std::uint32_t>(fields, "priority", "u32")),
                    TRY(unsigned_field<std::uint32_t>(fields, "order", "u32"))};
}

MessageResult<Join> read_join(const Json& value) {
    const Fields fields =
        TRY(Fields::of(value, "Join", {"identity", "cut_frame", "before_cut", "frames", "kind"}, 5));
    Join join;
    join.identity = TRY(text_field(fields, "identity"));
    join.cut_frame = TRY(unsigned_field<std::uint64_t>(fields, "cut_frame", "u64"));
    join.before_cut = TRY(unsigned_field<std::uint64_t>(fields, "before_cut", "u64"));
    join.frames = TRY(unsigned_field<std::uint64_t>(fields, "frames", "u64"));
    join.kind = TRY(field(fields, "kind", read_fade_kind));
    return join;
}

MessageResult<Event> read_event(const Json& value) {
    // An event must be an object carrying a "kind" tag; unlike the other records, it has no array
    // form.
    if (!value.is_object()) return fail("invalid type: " + json_type_text(value) + ", expected internally tagged enum Event");
    const auto tag = value.find("kind");
    if (tag == value.end()) return fail("missing field `kind`");
    const std::string kind = TRY(as_text(*tag));
    if (kind == "audio") {
        const Fields fields =
            TRY(Fields::of(value, "Audio", {"clip", "source_channel", "playback", "level_db"}, 3));
        Event::Audio audio;
        audio.clip = TRY(field(fields, "clip", read_clip));
        audio.source_channel = TRY(unsigned_field<std::uint16_t>(fields, "source_channel", "u16"));
        audio.playback = TRY(field(fields, "playback", read_playback));
        // level_db is optional; when it is absent, the Audio default stays.
        if (const Json* level = fields.find("level_db")) audio.level_db = TRY(as_float(*level));
        return Event{std::move(audio)};
    }
    if (kind == "fade") {
        const Fields fields = TRY(Fields::of(value, "Fade", {"join", "native_curve"}, 2));
        Event::Fade fade;
        fade.join = TRY(field(fields, "join", read_join));
        fade.native_curve = TRY(list_field<std::uint8_t>(
            fields, "native_curve", [](const Json& byte) { return as_unsigned<std::uint8_t>(byte, "u8"); }));
        return Event{std::move(fade)};
    }
    return fail("unknown variant `" + kind + "`, expected `audio` or `fade`");
}

MessageResult<ChannelContent> read_channel(const Json& value) {
    const Fields fields = TRY(Fields::of(value, "ChannelContent", {"name", "events"}, 2));
    return ChannelContent{TRY(text_field(fields, "name")), TRY(list_field<Event>(fields, "events", read_event))};
}

MessageResult<TakeContent> read_take_content(const Json& value) {
    const Fields fields = TRY(Fields::of(value, "TakeContent", {"take_identity", "channels"}, 2));
    return TakeContent{TRY(text_field(fields, "take_identity")),
                       TRY(list_field<ChannelContent>(fields, "channels", read_channel))};
}

MessageResult<Take> read_take(const Json& value) {
    const Fields fields = TRY(Fields::of(value, "Take", {"identity", "name"}, 2));
    return Take{TRY(text_field(fields, "identity")), TRY(text_field(fields, "name"))};
}

MessageResult<OtherTrack> read_other_track(const Json& value) {
    const Fields fields = TRY(Fields::of(value, "OtherTrack", {"identity", "name"}, 2));
    return OtherTrack{TRY(text_field(fields, "identity")), TRY(text_field(fields, "name"))};
}

MessageResult<Selection> read_selection(const Json& value) {
    const Fields fields =
        TRY(Fields::of(value, "Selection", {"track_identity", "track_name", "active_take", "takes"}, 4));
    return Selection{TRY(text_field(fields, "track_identity")), TRY(text_field(fields, "track_name")),
                     TRY(text_field(fields, "active_take")), TRY(list_field<Take>(fields, "takes", read_take))};
}

MessageResult<TrackState> read_track_state(const Json& value) {
    const Fields fields = TRY(Fields::of(value, "TrackState", {"identity", "muted", "soloed", "unclear"}, 4));
    return TrackState{TRY(text_field(fields, "identity")), TRY(field(fields, "muted", as_flag)),
                      TRY(field(fields, "soloed", as_flag)), TRY(field(fields, "unclear", as_flag))};
}

MessageResult<FadeSpan> read_fade_span(const Json& value) {
    const Fields fields =
        TRY(Fields::of(value, "FadeSpan", {"join_identity", "kind", "start_frame", "cut_frame", "frames"}, 5));
    return FadeSpan{TRY(text_field(fields, "join_identity")), TRY(field(fields, "kind", read_fade_kind)),
                    TRY(unsigned_field<std::uint64_t>(fields, "start_frame", "u64")),
                    TRY(unsigned_field<std::uint64_t>(fields, "cut_frame", "u64")),
                    TRY(unsigned_field<std::uint64_t>(fields, "frames", "u64"))};
}

MessageResult<CompClip> read_comp_clip(const Json& value) {
    // The array form must give all four values; the defaults belong to the object form.
    const Fields fields = TRY(Fields::of(value, "CompClip", {"clip", "fades", "level_db", "playback"}, 4));
    CompClip clip;
    clip.clip = TRY(field(fields, "clip", read_clip));
    clip.fades = TRY(list_field<FadeSpan>(fields, "fades", read_fade_span));
    if (const Json* level = fields.find("level_db")) clip.level_db = TRY(as_float(*level));
    // A null playback is treated the same as an absent one and leaves the default.
    if (const Json* playback = fields.find("playback"); playback && !playback->is_null()) {
        clip.playback = TRY(read_playback(*playback));
    }
    return clip;
}

MessageResult<CompTake> read_comp_take(const Json& value) {
    const Fields fields = TRY(Fields::of(value, "CompTake", {"identity", "name", "clips"}, 3));
    return CompTake{TRY(text_field(fields, "identity")), TRY(text_field(fields, "name")),
                    TRY(list_field<CompClip>(fields, "clips", read_comp_clip))};
}

MessageResult<CompTrack> read_comp_track(const Json& value) {
    const Fields fields =
        TRY(Fields::of(value, "CompTrack", {"channels", "identity", "name", "active_take", "takes"}, 5));
    return CompTrack{TRY(unsigned_field<std::uint16_t>(fields, "channels", "u16")), TRY(text_field(fields, "identity")),
                     TRY(text_field(fields, "name")), TRY(text_field(fields, "active_take")),
                     TRY(list_field<CompTake>(fields, "takes", read_comp_take))};
}

}  // namespace

MessageResult<CompInventory> read_comp_inventory(const Json& value) {
    // The required prefix equals all 14 members, so the array form must give track_states and
    // unowned_takes too, even though the object form may leave them out.
    const Fields fields = TRY(Fields::of(value, "CompInventory",
                                         {"revision", "sample_rate", "tempo", "meter", "tracks", "audio",
                                          "other_tracks", "playlist_channels", "take_content", "media_files",
                                          "track_order", "track_states", "unowned_takes", "advisory"},
                                         14));
    CompInventory inventory;
    inventory.revision = TRY(text_field(fields, "revision"));
    inventory.sample_rate = TRY(unsigned_field<std::uint32_t>(fields, "sample_rate", "u32"));
    inventory.tempo = TRY(field(fields, "tempo", as_float));
    inventory.meter = TRY(field(fields, "meter", read_meter));
    inventory.tracks = TRY(unsigned_field<std::uint64_t>(fields, "tracks", "u64"));
    inventory.audio = TRY(list_field<Selection>(fields, "audio", read_selection));
    inventory.other_tracks = TRY(list_field<OtherTrack>(fields, "other_tracks", read_other_track));
    inventory.playlist_channels = TRY(unsigned_field<std::uint64_t>(fields, "playlist_channels", "u64"));
    inventory.take_content = TRY(list_field<TakeContent>(fields, "take_content", read_take_content));
    inventory.media_files = TRY(texts_field(fields, "media_files"));
    inventory.track_order = TRY(texts_field(fields, "track_order"));
    // When track_states is absent, the inventory's default list is kept; a value that is present
    // must still be a list.
    if (const Json* states = fields.find("track_states")) {
        inventory.track_states = TRY(as_list<TrackState>(*states, read_track_state));
    }
    if (const Json* unowned = fields.find("unowned_takes")) {
        inventory.unowned_takes = TRY(as_unsigned<std::uint64_t>(*unowned, "u64"));
    }
    inventory.advisory = TRY(text_field(fields, "advisory"));
    return inventory;
}

MessageResult<Arrangement> read_arrangement(const Json& value) {
    const Fields fields = TRY(Fields::of(value, "Arrangement", {"sample_rate", "tempo", "meter", "tracks"}, 4));
    return Arrangement{TRY(unsigned_field<std::uint32_t>(fields, "sample_rate", "u32")),
                       TRY(field(fields, "tempo", as_float)), TRY(field(fields, "meter", read_meter)),
                       TRY(list_field<CompTrack>(fields, "tracks", read_comp_track))};
}

MessageResult<CompInventory> read_comp_inventory_text(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) {
        // The shared parser names a repeated member its own way.
        constexpr std::string_view duplicate = "duplicate member \"";
        std::string error = std::move(parsed.error());
        if (error.starts_with(duplicate) && error.ends_with('"')) {
            // Example: the parser's `duplicate member "tempo"` becomes "duplicate field `tempo`",
            // with the quotes around the name removed. Any other parse message passes through
            // unchanged.
            return fail("duplicate field `" + error.substr(duplicate.size(), error.size() - duplicate.size() - 1) + "`");
        }
        return fail(std::move(error));
    }
    return read_comp_inventory(*parsed);
}

}  // namespace porterly::core
