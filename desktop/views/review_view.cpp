// The review view of an inventory reply.

#include "desktop/views/review_view.h"

#include <map>
#include <string>
#include <vector>

#include "core/text/json.h"
#include "desktop/records/reply_json.h"
#include "desktop/views/view_reading.h"

namespace porterly::desktop {

namespace {

using core::Json;
using namespace view_reading;

// Views write their members sorted by name.
Json sorted(const Json& object) {
    // The std::map orders names by byte comparison, so the output's members come out in ascending
    // name order whatever order the input had.
    std::map<std::string, Json> members;
    for (const auto& [name, value] : object.items()) members.emplace(name, value);
    Json out = Json::object();
    for (auto& [name, value] : members) out[name] = std::move(value);
    return out;
}

// Only 1 takes the singular; 0 and larger counts take the plural, so (0, "note", "notes") gives "0
// notes".
std::string count_phrase(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Follows the same rule as count_phrase: 1 gives "1 plugin" and 0 gives "0 plugins".
std::string plugin_phrase(std::uint64_t n) { return n == 1 ? "1 plugin" : std::to_string(n) + " plugins"; }

Json stat(Json value, std::string_view label) {
    Json out = Json::object();
    out["label"] = std::string(label);
    out["value"] = std::move(value);
    return out;
}

// Tracks, clips and notes are always listed, even at zero, and the tempo only when it is non-zero.
Json stats(const Json& inventory) {
    Json out = Json::array();
    std::uint64_t tracks = count(inventory, "tracks");
    out.push_back(stat(tracks, tracks == 1 ? "track" : "tracks"));
    std::uint64_t clips = count(inventory, "audio_clips");
    out.push_back(stat(clips, clips == 1 ? "audio clip" : "audio clips"));
    std::uint64_t notes = count(inventory, "midi_notes");
    out.push_back(stat(notes, notes == 1 ? "MIDI note" : "MIDI notes"));
    std::uint64_t rate = count(inventory, "sample_rate");
    // Whole kilohertz stay integers and others become decimals: 48000 shows as 48, and 44100 shows
    // as 44.1.
    Json khz = rate % 1000 == 0 ? Json(rate / 1000) : Json(static_cast<double>(rate) / 1000.0);
    out.push_back(stat(std::move(khz), "kHz sample rate"));
    std::uint64_t tempo = count(inventory, "tempo");
    if (tempo != 0) out.push_back(stat(tempo, "BPM"));
    return out;
}

Json track_row(const Json& track) {
    // The row starts as a copy of the track's own members when the track is an object, so they
    // pass through, while summary and processing_note overwrite any members of the same name. For
    // example: "2 audio clips · 0 MIDI regions · 1 note · Muted in source".
    Json row = track.is_object() ? track : Json::object();
    const Json* muted = member(track, "muted");
    row["summary"] = count_phrase(count(track, "audio_clips"), "audio clip", "audio clips") + " · " +
                     count_phrase(count(track, "midi_regions"), "MIDI region", "MIDI regions") + " · " +
                     count_phrase(count(track, "midi_notes"), "note", "notes") +
                     (muted != nullptr && muted->is_boolean() && muted->get<bool>() ? " · Muted in source" : "");
    std::vector<std::string> processing = text_elements(track, "processing_names");
    row["processing_note"] = processing.empty()
                                 ? std::string("No source processing slots were reported for this track.")
                                 : "Source processing: " + join(processing, " · ") +
                                       ". The report after converting says what was carried.";
    return sorted(row);
}

Json volume(const Json& review) {
    std::string kind = text(review, "kind");
    std::vector<std::string> lines;
    bool available = false;
    // Only the "available" kind with a non-empty track list sets available. "unavailable" shows
    // its detail and recovery, any other kind shows only the advisory, and empty lines are
    // dropped.
    if (kind == "available") {
        std::vector<std::string> tracks = text_elements(review, "tracks");
        available = !tracks.empty();
        lines = {join(tracks, " · "), text(review, "advisory")};
    } else if (kind == "unavailable") {
        lines = {text(review, "detail"), text(review, "recovery")};
    } else {
        lines = {text(review, "advisory")};
    }
    std::vector<std::string> shown;
    for (auto& line : lines) {
        if (!line.empty()) shown.push_back(std::move(line));
    }
    Json out = Json::object();
    out["available"] = available;
    out["text"] = join(shown, "\n");
    return out;
}

Json choices(const Json& inventory, std::string_view list, bool instrument) {
    Json out = Json::array();
    const Json* entries = member(inventory, list);
    // A missing or non-array list gives an empty array, never null.
    if (entries == nullptr || !entries->is_array()) return out;
    for (const Json& entry : *entries) {
        Json choice = Json::object();
        // Instrument choices name the slot, while audio playback choices use the fixed text
        // "source clips locked".
        choice["label"] = text(entry, "track_name") + " · " +
                          (instrument ? text(entry, "slot_name") : std::string("source clips locked"));
        choice["track_identity"] = text(entry, "track_identity");
        out.push_back(std::move(choice));
    }
    return out;
}

std::string format_label(std::string_view format) {
    if (format == "audio_unit") return "Audio Unit";
    if (format == "vst2") return "VST2";
    if (format == "vst3") return "VST3";
    if (format == "aax") return "AAX";
    if (format == "built_in") return "Built-in";
    // Any unrecognised format, including an empty one, shows as "Other", and that label also feeds
    // plugin_note's last sentence.
    return "Other";
}

// The outcome is checked before the reason; any other outcome falls to "why". An unknown reason
// gives, for label "AAX" and destination "D", "AAX plugins are not written to D yet. Add it in D
// and set it again."
std::string plugin_note(const Json& line, std::string_view label, const std::string& d) {
    std::string outcome = text(line, "outcome");
    std::string add_again = "Add it in " + d + " and set it again.";
    if (outcome == "kept_with_settings") return "Kept with its settings.";
    if (outcome == "placed_without_settings") return "Placed in order without its settings. Set it again in " + d + ".";
    std::string why = text(line, "why");
    if (why == "built_in") return "Built-in tools are never recreated. Rebuild the sound in " + d + ".";
    if (why == "role") return d + " takes audio effects only here. " + add_again;
    if (why == "no_settings") return "Its saved settings could not be read, and " + d + " needs them. " + add_again;
    if (why == "destination") return d + " takes no plugins from other programs. " + add_again;
    return std::string(label) + " plugins are not written to " + d + " yet. " + add_again;
}

std::string settings_word(std::uint64_t n) { return n == 1 ? "its settings" : "their settings"; }

Json plugin_panel(const Json& plugins) {
    std::string s = text(plugins, "source");
    std::string d = text(plugins, "destination");
    const Json* editing_flag = member(plugins, "editing_alternative");
    bool editing = editing_flag != nullptr && editing_flag->is_boolean() && editing_flag->get<bool>();
    const Json* review_member = member(plugins, "review");
    const Json review = review_member != nullptr ? *review_member : Json::object();
    std::uint64_t elsewhere = count(review, "elsewhere");
    std::uint64_t unreadable = count(review, "unreadable");

    Json rows = Json::array();
    // kept and placed are counted only among the listed lines, so plugins counted as elsewhere or
    // unreadable always fall into "not carried".
    std::uint64_t kept = 0;
    std::uint64_t placed = 0;
    const Json* lines = member(review, "lines");
    std::uint64_t listed = 0;
    if (lines != nullptr && lines->is_array()) {
        for (const Json& line : *lines) {
            ++listed;
            std::string outcome = text(line, "outcome");
            if (outcome == "kept_with_settings") ++kept;
            if (outcome == "placed_without_settings") ++placed;
            std::string label = format_label(text(line, "format"));
            Json row = Json::object();
            row["carried"] = outcome != "not_carried";
            row["format"] = label;
            row["name"] = text(line, "name");
            row["outcome"] = plugin_note(line, label, d);
            rows.push_back(std::move(row));
        }
    }
    // For example, elsewhere 1, unreadable 0 and four lines (2 kept, 1 placed, 1 not carried) give
    // total 5 and "Of 5 plugins: 2 kept with their settings, 1 placed without its settings, 2 not
    // carried."
    std::uint64_t total = elsewhere + unreadable + listed;

    Json extra = Json::array();
    if (elsewhere == 1) {
        extra.push_back("1 more plugin is used on a bus or the main output and is not carried.");
    } else if (elsewhere > 1) {
        extra.push_back(std::to_string(elsewhere) + " more plugins are used on buses or the main output and are not carried.");
    }
    if (unreadable > 0) {
        bool one = unreadable == 1;
        extra.push_back(plugin_phrase(unreadable) + " could not be read and " + (one ? "is" : "are") +
                        " not carried. Your project is not changed. Save it again in " + s +
                        ", then review it again to see " + (one ? "it" : "them") + ".");
    }

    std::string what = "There are no plugins to keep.";
    if (total != 0) {
        std::vector<std::string> parts;
        if (kept > 0) parts.push_back(std::to_string(kept) + " kept with " + settings_word(kept));
        if (placed > 0) parts.push_back(std::to_string(placed) + " placed without " + settings_word(placed));
        // This cannot underflow, since kept plus placed never exceeds listed, which never exceeds
        // total.
        if (total - kept - placed > 0) parts.push_back(std::to_string(total - kept - placed) + " not carried");
        what = "Of " + plugin_phrase(total) + ": " + join(parts, ", ") + ".";
    }

    Json keep = Json::object();
    keep["extra"] = std::move(extra);
    keep["rows"] = std::move(rows);
    // Only a boolean true editing_alternative counts; it changes the title and the warning and
    // adds the "editing" member.
    keep["title"] = editing ? "Keep plugins" : "Plugins in the new copy";
    keep["warning"] = editing ? "This copy is one-way. Edits you make in " + d + " cannot return into your original " + s +
                                    " project. To return edits, convert for editing instead."
                              : "This copy is one-way. Edits you make in " + d + " cannot return into your original.";
    keep["what"] = what;

    Json panel = Json::object();
    if (editing) {
        Json edit = Json::object();
        edit["title"] = "Convert for editing";
        edit["what"] = "Your edits return into your original. Your plugins stay safe in your original " + s +
                       " project and are not in the " + d + " copy.";
        panel["editing"] = std::move(edit);
    }
    // When total is zero, the heading reads "No plugins found" and "what" keeps its default
    // sentence.
    panel["heading"] = total == 0 ? std::string("No plugins found") : plugin_phrase(total) + " found";
    panel["keep"] = std::move(keep);
    return panel;
}

}  // namespace

std::optional<Json> build_review_view(const Json& reply) {
    // Only inventory replies get a view; the empty result is what lets build_result_view fall
    // through to the recovered view.
    if (text(reply, "kind") != "inventory") return std::nullopt;
    std::string advisory = text(reply, "processing_advisory");

    Json tracks = Json::array();
    if (const Json* details = member(reply, "track_details"); details != nullptr && details->is_array()) {
        for (const Json& track : *details) tracks.push_back(track_row(track));
    }
    const Json* volume_review = member(reply, "volume");
    const Json* plugins = member(reply, "plugins");

    // Members are written in ascending name order directly, as sorted does for rows. An absent or
    // null plugins value leaves "plugins" out, while volume then becomes null.
    Json view = Json::object();
    view["audio_playback"] = choices(reply, "audio_playback", false);
    // A non-empty advisory follows after a blank line, and it is also kept as its own member
    // below.
    view["detail"] = "Review options, then choose a new folder." + (advisory.empty() ? std::string() : "\n\n" + advisory);
    view["headline"] = "Project reviewed";
    view["instruments"] = choices(reply, "instruments", true);
    view["kind"] = "review";
    if (plugins != nullptr && !plugins->is_null()) view["plugins"] = plugin_panel(*plugins);
    view["processing_advisory"] = advisory;
    view["revision"] = text(reply, "revision");
    view["stats"] = stats(reply);
    view["tracks"] = std::move(tracks);
    view["volume"] = volume_review == nullptr || volume_review->is_null() ? Json(nullptr) : volume(*volume_review);
    return view;
}

std::optional<Json> build_review_view(const JobSummary& summary) {
    // With no reply, or a reply that cannot be turned into JSON, there is no view; otherwise the
    // same inventory check applies.
    if (!summary.result) return std::nullopt;
    auto json = reply_to_json(*summary.result);
    if (!json) return std::nullopt;
    return build_review_view(*json);
}

}  // namespace porterly::desktop
