/*
 * Reads back a just-written plain MIDI set and confirms it still holds the reviewed session.
 * read_back_plain_midi_set unpacks the gzip bytes and checks the main track for 4/4, a tempo of 20
 * to 400 and only single pre-start automation events. It then reads each MIDI track while refusing
 * any track, clip or note setting that differs from its plain default, and refuses any audio track
 * holding arrangement clips. Last, matches_session compares names, tempo and notes with the
 * session using exact cross-multiplied grid positions. The two feature tables turn element paths
 * into readable names for the refusals of expect_plain_midi_value and expect_empty_live_part.
 */
#include "live/writing/plain_midi_readback.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/model/shared_checks.h"
#include "core/model/sort_orders.h"
#include "core/text/xml_document.h"
#include "live/container/live_template.h"
#include "live/container/tree_access.h"

namespace porterly::live {

namespace {

using core::u128;

// Pairs an element path with the feature name used in refusal messages.
struct Feature {
    std::string_view path;
    std::string_view name;
};

// Settings that must keep their plain value; several paths share one name, so a refusal names the
// feature rather than the element.
constexpr Feature value_features[] = {
    {"Loop/LoopOn", "Looped clips"},
    {"Loop/StartRelative", "Trimmed clip starts"},
    {"Loop/LoopStart", "Trimmed clip starts"},
    {"Disabled", "Muted clips"},
    {"GrooveSettings/GrooveId", "Groove timing"},
    {"VelocityAmount", "Clip velocity adjustments"},
    {"BankSelectCoarse", "Instrument bank or program changes"},
    {"BankSelectFine", "Instrument bank or program changes"},
    {"ProgramChange", "Instrument bank or program changes"},
    {"TrackDelay/Value", "Track delay"},
    {"TrackGroupId", "Grouped tracks"},
    {"Freeze", "Frozen tracks"},
    {"DeviceChain/Mixer/Speaker/Manual", "Muted tracks"},
    {"DeviceChain/Mixer/SoloSink", "Soloed tracks"},
    {"DeviceChain/MainSequencer/On/Manual", "Disabled MIDI playback"},
    {"DeviceChain/Mixer/TimeSignature/Manual", "A time signature other than 4/4"},
};

// Parts that must have no children.
constexpr Feature empty_features[] = {
    {"AutomationEnvelopes/Envelopes", "Automation"},
    {"Envelopes/Envelopes", "Automation"},
    {"TakeLanes/TakeLanes", "Alternate takes"},
    {"ClipSlot/Value", "Session-view clips outside the arrangement"},
    {"Notes/PerNoteEventStore/EventLists", "Per-note expression"},
    {"Notes/NoteProbabilityGroups", "Randomized note groups"},
};

// First matching path wins; "Loop/LoopStart" gives "Trimmed clip starts", and any unlisted path
// gives the caller's fallback.
std::string_view feature_name(std::span<const Feature> features, std::string_view path, std::string_view other) {
    for (const Feature& feature : features)
        if (feature.path == path) return feature.name;
    return other;
}

// Returned as a bare unexpected so it converts into any Result or Status return type.
std::unexpected<core::Problem> refused(std::string_view item, std::string_view message) {
    return std::unexpected(refuse_plain_midi(item, message));
}

core::Result<double> parse_musical_number(std::string_view text, std::string_view item) {
    std::optional<double> value = parse_live_number(text);
    // A value parse_live_number rejects becomes a refusal naming the item.
    if (!value) return refused(item, "A musical value is missing, nonnumeric or nonfinite");
    return *value;
}

core::Result<std::uint64_t> attribute_ticks(Element element, std::string_view name, std::string_view item) {
    // A missing attribute fails here before any tick conversion.
    std::string text = TRY(core::require_attribute(element, name));
    return beats_to_grid_ticks(text, item);
}

core::Result<std::string> target_id(Element main, std::string_view path) {
    Element target = TRY(core::require_xml_path(main, path));
    return core::require_attribute(target, "Id");
}

// One MIDI track as read back: its name and its notes, sorted for pairwise comparison.
struct ReadTrack {
    std::string name;
    std::vector<core::NoteItem> notes;
};

// Meter must be the text "201" (4/4) and tempo between 20 and 400; tempo is written to the out
// parameter for matches_session.
core::Status check_main_track(Element main, double& tempo) {
    TRY(expect_plain_midi_value(main, "DeviceChain/Mixer/TimeSignature/Manual", "201", "project meter"));
    std::string tempo_text = TRY(live_value_at_path(main, "DeviceChain/Mixer/Tempo/Manual"));
    tempo = TRY(parse_musical_number(tempo_text, "project tempo"));
    if (tempo < 20 || tempo > 400) return refused("project tempo", "Tempo is outside the qualified native range");
    std::string tempo_id = TRY(target_id(main, "DeviceChain/Mixer/Tempo/AutomationTarget"));
    std::string meter_id = TRY(target_id(main, "DeviceChain/Mixer/TimeSignature/AutomationTarget"));
    constexpr std::string_view richer = "Tempo, meter or main-track automation needs a richer conversion route";
    // Each main-track envelope must hold exactly one event before the start and aim at tempo or
    // meter: the tempo one must equal the tempo exactly, the meter one must read "201". An
    // envelope at Time -63072000 with value 120 at tempo 120 passes, and a second event refuses.
    for (Element envelope : child_elements(TRY(core::require_xml_path(main, "AutomationEnvelopes/Envelopes")))) {
        std::string target = TRY(live_value_at_path(envelope, "EnvelopeTarget/PointeeId"));
        std::vector<Element> events = child_elements(TRY(core::require_xml_path(envelope, "Automation/Events")));
        if (events.size() != 1) return refused("project automation", richer);
        double time = TRY(parse_musical_number(events[0].attribute("Time").value(), "tempo map"));
        if (time >= 0) return refused("project automation", richer);
        if (target == tempo_id) {
            double value = TRY(parse_musical_number(events[0].attribute("Value").value(), "tempo map"));
            if (value != tempo) return refused("project automation", richer);
        } else if (target != meter_id || std::string_view(events[0].attribute("Value").value()) != "201") {
            return refused("project automation", richer);
        }
    }
    return {};
}

core::Status read_note(Element event, std::uint8_t pitch, std::uint64_t clip_start, std::uint64_t clip_length,
                       std::string_view item, std::vector<core::NoteItem>& notes) {
    if (std::string_view(event.name()) != "MidiNoteEvent") return refused(item, "An unknown note event would be omitted");
    // Each expression attribute must equal its plain text exactly; a missing attribute reads as
    // empty text and is refused too.
    constexpr std::pair<std::string_view, std::string_view> plain[] = {
        {"VelocityDeviation", "0"}, {"Probability", "1"}, {"IsEnabled", "true"}, {"OffVelocity", "64"}};
    for (const auto& [name, expected] : plain) {
        if (std::string_view(event.attribute(std::string(name).c_str()).value()) != expected)
            return refused(item, "Note " + std::to_string(pitch) + " uses " + std::string(name) +
                                     ", which the plain-note route cannot preserve");
    }
    std::uint64_t time = TRY(attribute_ticks(event, "Time", item));
    std::uint64_t duration = TRY(attribute_ticks(event, "Duration", item));
    // check_note_in_clip supplies the note's start or a message that becomes the refusal.
    auto start = core::check_note_in_clip(time, duration, clip_start, clip_length);
    if (!start) return refused(item, start.error());
    std::string velocity_text = TRY(core::require_attribute(event, "Velocity"));
    std::uint8_t velocity = TRY(parse_midi_byte(velocity_text, item));
    // Velocity must be 1 to 127, since parse_midi_byte already caps it at 127.
    if (velocity == 0) return refused(item, "A zero-velocity note needs an explicit playback policy");
    notes.push_back(core::NoteItem{*start, duration, 1, pitch, velocity});
    return {};
}

core::Status read_clip(Element clip, std::string_view item, std::vector<core::NoteItem>& notes) {
    if (std::string_view(clip.name()) != "MidiClip") return refused(item, "An unknown arrangement event would be omitted");
    // Expected texts: LoopOn and Disabled "false", the other Loop paths and VelocityAmount "0",
    // groove, bank and program "-1".
    for (std::string_view path : {"Loop/LoopOn", "Loop/StartRelative", "Loop/LoopStart", "Disabled",
                                  "GrooveSettings/GrooveId", "VelocityAmount", "BankSelectCoarse", "BankSelectFine",
                                  "ProgramChange"}) {
        std::string_view expected = path == "Loop/LoopOn" || path == "Disabled" ? "false"
                                    : path.starts_with("Loop/") || path == "VelocityAmount" ? "0"
                                                                                            : "-1";
        TRY(expect_plain_midi_value(clip, path, expected, item));
    }
    for (std::string_view path : {"Envelopes/Envelopes", "Notes/PerNoteEventStore/EventLists", "Notes/NoteProbabilityGroups"})
        TRY(expect_empty_live_part(clip, path, item));
    std::string start_text = TRY(live_value_at_path(clip, "CurrentStart"));
    std::string end_text = TRY(live_value_at_path(clip, "CurrentEnd"));
    std::uint64_t start = TRY(beats_to_grid_ticks(start_text, item));
    std::uint64_t end = TRY(beats_to_grid_ticks(end_text, item));
    std::uint64_t time = TRY(attribute_ticks(clip, "Time", item));
    // The clip's Time must equal CurrentStart on the grid, and CurrentStart must come before
    // CurrentEnd.
    if (time != start || start >= end) return refused(item, "Clip start/end values disagree");
    for (Element key_track : child_elements(TRY(core::require_xml_path(clip, "Notes/KeyTracks")))) {
        std::string key_text = TRY(live_value_at_path(key_track, "MidiKey"));
        // Each key track's MidiKey is the pitch for all of its notes.
        std::uint8_t pitch = TRY(parse_midi_byte(key_text, item));
        for (Element event : child_elements(TRY(core::require_xml_path(key_track, "Notes"))))
            TRY(read_note(event, pitch, start, end - start, item, notes));
    }
    return {};
}

core::Result<ReadTrack> read_midi_track(Element track, std::string name) {
    const std::string_view item = name;
    // Plain track state: no delay, no group, not frozen, speaker on, not soloed, sequencer on.
    for (auto [path, expected] : {std::pair<std::string_view, std::string_view>{"TrackDelay/Value", "0"},
                                  {"TrackGroupId", "-1"},
                                  {"Freeze", "false"},
                                  {"DeviceChain/Mixer/Speaker/Manual", "true"},
                                  {"DeviceChain/Mixer/SoloSink", "false"},
                                  {"DeviceChain/MainSequencer/On/Manual", "true"}})
        TRY(expect_plain_midi_value(track, path, expected, item));
    TRY(expect_empty_live_part(track, "AutomationEnvelopes/Envelopes", item));
    TRY(expect_empty_live_part(track, "TakeLanes/TakeLanes", item));
    // Every session-view slot must be empty.
    for (Element slot : child_elements(TRY(core::require_xml_path(track, "DeviceChain/MainSequencer/ClipSlotList"))))
        TRY(expect_empty_live_part(slot, "ClipSlot/Value", item));
    // item views name, which is moved here, so the clip loop below uses read.name instead.
    ReadTrack read{std::move(name), {}};
    Element events = TRY(core::require_xml_path(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"));
    for (Element clip : child_elements(events)) TRY(read_clip(clip, read.name, read.notes));
    // Sorted the same way matches_session sorts the session's notes, so the two lists line up
    // index by index.
    core::sort_notes(read.notes);
    return read;
}

bool same_place(std::uint64_t session_ticks, std::uint32_t session_grid, std::uint64_t read_ticks) {
    // Compares ticks ÷ grid across both grids by cross-multiplying in 128 bits, so 64-bit ticks
    // times a 32-bit grid cannot overflow and no rounding enters.
    return u128{session_ticks} * live_grid_ticks == u128{read_ticks} * session_grid;
}

bool matches_session(const std::vector<ReadTrack>& read, double tempo, const core::SessionModel& session) {
    // Tempo must match exactly, and the tracks must match in count and order.
    if (tempo != session.tempo || read.size() != session.tracks.size()) return false;
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Copied so the session is not reordered by sorting.
        std::vector<core::NoteItem> expected = session.tracks[i].notes;
        core::sort_notes(expected);
        if (read[i].name != session.tracks[i].name || read[i].notes.size() != expected.size()) return false;
        for (std::size_t j = 0; j < expected.size(); ++j) {
            const core::NoteItem& a = expected[j];
            const core::NoteItem& b = read[i].notes[j];
            // Read notes always carry channel 1, so session notes on any other channel fail here.
            if (!same_place(a.start, session.ticks_per_quarter, b.start) ||
                !same_place(a.length, session.ticks_per_quarter, b.length) || a.channel != b.channel ||
                a.key != b.key || a.velocity != b.velocity)
                return false;
        }
    }
    return true;
}

}  // namespace

core::Status expect_plain_midi_value(Element element, std::string_view path, std::string_view expected,
                                     std::string_view item) {
    std::string value = TRY(live_value_at_path(element, path));
    // Values are compared as text, so "0.0" where "0" is expected is refused.
    if (value != expected)
        return refused(item, std::string(feature_name(value_features, path, "This playback setting")) +
                                 " cannot yet be preserved in this MIDI transfer");
    return {};
}

core::Status expect_empty_live_part(Element element, std::string_view path, std::string_view item) {
    Element part = TRY(core::require_xml_path(element, path));
    // The "Audio clips" fallback covers the audio track's arrangement events path, which is not in
    // the table.
    if (!child_elements(part).empty())
        return refused(item, std::string(feature_name(empty_features, path, "Audio clips")) +
                                 " cannot yet be recreated by this MIDI arrangement transfer");
    return {};
}

core::Result<std::uint64_t> beats_to_grid_ticks(std::string_view text, std::string_view item) {
    double beats = TRY(parse_musical_number(text, item));
    double ticks = beats * live_grid_ticks;
    double whole = std::round(ticks);
    // The negated test also refuses NaN; ticks must stay below 2^53, where a double still holds
    // every integer, and lie within 0.001 of a whole tick.
    if (!(ticks >= 0) || ticks >= 9'007'199'254'740'992.0 || std::fabs(ticks - whole) > 0.001)
        return refused(item, "The note timing cannot be represented exactly on the destination musical grid");
    return static_cast<std::uint64_t>(whole);
}

core::Result<std::uint8_t> parse_midi_byte(std::string_view text, std::string_view item) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only plain digits with value 0 to 127 pass: "60" gives 60, while "+60", "60x" and "128" are
    // refused.
    if (text.empty() || text.front() == '-' || text.front() == '+' || error != std::errc{} ||
        end != text.data() + text.size() || value > 127)
        return refused(item, "A note pitch or velocity is outside MIDI range");
    return static_cast<std::uint8_t>(value);
}

core::Status read_back_plain_midi_set(std::string_view gzip_bytes, const core::SessionModel& session) {
    // Unpack or parse failures are returned as they are.
    LiveDocument document = TRY(unpack_live_template(gzip_bytes));
    Element live_set = TRY(core::require_xml_path(document.root(), "LiveSet"));
    Element main = TRY(core::require_xml_path(live_set, "MainTrack"));
    double tempo = 0;
    TRY(check_main_track(main, tempo));

    std::vector<ReadTrack> tracks;
    for (Element track : child_elements(TRY(core::require_xml_path(live_set, "Tracks")))) {
        std::string name = TRY(live_value_at_path(track, "Name/EffectiveName"));
        std::string_view kind = track.name();
        // Return tracks are passed over; audio tracks pass only with no arrangement clips.
        if (kind == "ReturnTrack") continue;
        if (kind == "AudioTrack") {
            TRY(expect_empty_live_part(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events", name));
            continue;
        }
        // Group tracks and any other kind refuse the whole set.
        if (kind != "MidiTrack")
            return refused(name, "Grouped or unknown track types cannot be mapped to independent MIDI tracks");
        tracks.push_back(TRY(read_midi_track(track, std::move(name))));
    }
    // A set with no MIDI track is refused even if everything else passed.
    if (tracks.empty()) return refused("arrangement", "No MIDI tracks were found");
    // Any difference in tempo, names, counts or notes refuses the set.
    if (!matches_session(tracks, tempo, session))
        return refused("native write validation",
                       "The written project did not retain the reviewed tracks, tempo or notes; no destination was "
                       "published");
    return {};
}

}  // namespace porterly::live
