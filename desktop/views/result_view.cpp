// The result view of a finished job: what the page shows after a conversion, a failure or a
// recovery, worded from the reply and the conversion report it carries.

#include <array>

#include "desktop/views/job_views.h"
#include "desktop/views/review_view.h"
#include "desktop/views/view_reading.h"

namespace porterly::desktop {

namespace {

using core::Json;
using namespace view_reading;

// Every converted view shows this sentence as its own paragraph, and content_review_body also
// opens its lines with it, so a comp conversion's detail carries it in both places.
constexpr std::string_view check_playback = "Check playback in the destination DAW.";
constexpr std::string_view kept_sentence = "The conversion and its output folder are kept.";
// The order here fixes both the order of the paragraphs in summary_body and the order of the
// entries in summary_details, which read the same three names.
constexpr std::array<std::string_view, 3> summary_groups{"kept_exactly", "kept_approximately", "not_carried_over"};

// Used when the reply's "report" string does not parse as JSON at all; unreadable_part covers a
// report that parses but has a part whose shape cannot be read.
std::string unreadable_report() {
    return "Porterly could not read this conversion's report. " + std::string(kept_sentence) +
           " Update Porterly to read it.";
}

// The part name is placed into the sentence as given: unreadable_part("sound references") says
// "could not read the sound references in this conversion's report".
std::string unreadable_part(std::string_view part) {
    return "Porterly could not read the " + std::string(part) + " in this conversion's report. " +
           std::string(kept_sentence) + " Update Porterly to read it.";
}

// A report from a newer version: name the value it used and send the user to check by ear.
std::string unknown_value(std::string_view what, std::string_view value) {
    // For example, ("The report gives a playback verification status", "missing") gives "The
    // report gives a playback verification status this version does not know ("missing"). "
    // followed by the kept sentence and the advice to check playback.
    return std::string(what) + " this version does not know (\"" + std::string(value) + "\"). " +
           std::string(kept_sentence) + " Check playback in the destination DAW, and update Porterly to read the full report.";
}

// Turns a stored token into words for display, for example "not_carried_over" becomes "not carried
// over"; the string is taken by value, so the caller's copy is untouched.
std::string replace_underscores(std::string text) {
    for (char& c : text) {
        if (c == '_') c = ' ';
    }
    return text;
}

// A comp conversion's content review.
std::string content_review_body(const Json& review) {
    // Limitations must read as a list of texts and tracks must be an array; if either fails, the
    // whole body becomes one unreadable message rather than a partial review.
    auto limitations = texts(review, "limitations");
    if (!limitations) return unreadable_part("content review");
    const Json* tracks = member(review, "tracks");
    if (tracks == nullptr || !tracks->is_array()) return unreadable_part("content review");

    // Only the exact string "not_performed_by_conversion" is accepted. An absent member shows as
    // "missing", a non-string shows its JSON dump (true shows "true"), and any other string shows
    // as it is.
    const Json* verification = member(review, "native_verification");
    if (verification == nullptr || !verification->is_string() ||
        verification->get_ref<const std::string&>() != "not_performed_by_conversion") {
        std::string value = verification == nullptr     ? std::string("missing")
                            : verification->is_string() ? verification->get<std::string>()
                                                        : core::dump_json(*verification);
        return unknown_value("The report gives a playback verification status", value);
    }

    // Lines run as follows: the playback sentence, each limitation in order, then one line per
    // track. For example, name "Bass", presence "audio_only" and advice ["Re-amp"] give "Bass:
    // audio only · Re-amp".
    std::vector<std::string> lines{std::string(check_playback)};
    lines.insert(lines.end(), limitations->begin(), limitations->end());
    for (const Json& track : *tracks) {
        auto advice = texts(track, "advice");
        // One track with unreadable advice discards the whole review, including the tracks read
        // before it.
        if (!advice) return unreadable_part("track content review");
        std::string line = text(track, "name") + ": " + replace_underscores(text(track, "presence"));
        if (!advice->empty()) line += " · " + join(*advice, " · ");
        lines.push_back(std::move(line));
    }
    return join(lines, "\n");
}

// The report's summary: the first present of loss_summary and fidelity_summary, when it says what is safe.
const Json* report_summary(const Json& report) {
    // The first member present decides: a loss_summary with an empty "safe" gives null even when a
    // fidelity_summary is also there, because the loop returns without checking the second name.
    for (std::string_view name : {"loss_summary", "fidelity_summary"}) {
        const Json* summary = member(report, name);
        if (summary == nullptr) continue;
        return text(*summary, "safe").empty() ? nullptr : summary;
    }
    return nullptr;
}

std::string summary_body(const Json& report, const Json& summary) {
    // The safe sentence leads. Each group gives its reason followed by bullet lines; for example
    // shown ["Reverb"] with more 2 gives "reason\n- Reverb\n- and 2 more". A group with nothing
    // shown and no more is skipped.
    std::vector<std::string> paragraphs{text(summary, "safe")};
    for (std::string_view name : summary_groups) {
        const Json* group = member(summary, name);
        if (group == nullptr) continue;
        auto shown = text_elements(*group, "shown");
        auto more = count(*group, "more");
        if (shown.empty() && more == 0) continue;
        std::vector<std::string> lines{text(*group, "reason")};
        for (const std::string& item : shown) lines.push_back("- " + item);
        if (more > 0) lines.push_back("- and " + std::to_string(more) + " more");
        paragraphs.push_back(join(lines, "\n"));
    }
    if (auto notice = text(report, "notice"); !notice.empty()) paragraphs.push_back(std::move(notice));
    std::string body = join(paragraphs, "\n\n");
    // one_way and how_to_open follow the notice in this fixed order, each after a blank line and
    // only when it is non-empty.
    for (std::string_view name : {"one_way", "how_to_open"}) {
        if (auto extra = text(report, name); !extra.empty()) body += "\n\n" + extra;
    }
    return body;
}

// An unrecognised status gives an empty label, which capture_body turns into the unknown-value
// message.
std::string sound_label(std::string_view status) {
    if (status == "REFERENCE_COLLECTED_SOURCE_MATCH_UNVERIFIED") return "Audio attached. Check source match.";
    if (status == "REFERENCE_RETAINED") return "Captured audio kept";
    if (status == "STALE_REFERENCE_RETAINED_EXPLICITLY") return "MIDI changed. The earlier recording no longer matches.";
    return {};
}

// A handoff report: captured recordings and the tracks handed over as MIDI only.
std::string capture_body(const Json& report) {
    // An absent midi_only_tracks is accepted. One that is present but unreadable refuses the body,
    // and an empty list adds no line. The MIDI-only line always comes after the reference
    // paragraphs.
    std::optional<std::string> midi_only_line;
    if (member(report, "midi_only_tracks") != nullptr) {
        auto names = texts(report, "midi_only_tracks");
        if (!names) return unreadable_part("instrument playback");
        if (!names->empty()) midi_only_line = "MIDI only (no instrument sound): " + join(*names, " · ");
    }
    const Json* references = member(report, "sound_references");
    // With no sound_references the body is only the MIDI-only line, or empty; converted_view then
    // leaves out the empty paragraph.
    if (references == nullptr) return midi_only_line.value_or("");
    if (!references->is_array()) return unreadable_part("sound references");

    std::vector<std::string> paragraphs;
    for (const Json& reference : *references) {
        std::string status = text(reference, "status");
        std::string label = sound_label(status);
        // A single unknown status replaces the whole body, and the references read before it are
        // dropped.
        if (label.empty()) return unknown_value("The report describes captured audio in a way", status);
        paragraphs.push_back(text(reference, "track") + ": " + label + "\n" + text(reference, "advisory"));
    }
    if (midi_only_line) paragraphs.push_back(std::move(*midi_only_line));
    return join(paragraphs, "\n\n");
}

// The kinds are tried in priority order: a content review wins over a summary, and a report with
// neither is read as a capture report.
std::string report_body(const Json& report) {
    if (const Json* review = member(report, "content_review")) return content_review_body(*review);
    if (const Json* summary = report_summary(report)) return summary_body(report, *summary);
    return capture_body(report);
}

// One {group, items} per summary group that lists details.
Json summary_details(const Json& summary) {
    // Groups with no detail texts are skipped, so the array can be empty; converted_view then
    // leaves out "details".
    Json details = Json::array();
    for (std::string_view name : summary_groups) {
        const Json* group = member(summary, name);
        if (group == nullptr) continue;
        auto items = text_elements(*group, "details");
        if (items.empty()) continue;
        Json entry = Json::object();
        entry["group"] = text(*group, "reason");
        entry["items"] = items;
        details.push_back(std::move(entry));
    }
    return details;
}

// Members are added in ascending order of their names, the order the page reads them in.
Json converted_view(const Json& reply) {
    std::string path = text(reply, "result");
    // The report is a JSON text nested inside the reply's "report" string, so it is parsed a
    // second time here; if that parse fails, only the unreadable-report message is shown.
    auto report = core::parse_json(text(reply, "report"));
    std::string body = report ? report_body(*report) : unreadable_report();

    std::vector<std::string> paragraphs;
    // Paragraphs run in the order path, playback sentence, body, and an empty path or body is
    // dropped rather than leaving a blank gap.
    for (std::string part : {path, std::string(check_playback), body}) {
        if (!part.empty()) paragraphs.push_back(std::move(part));
    }
    // Details come only from summary-style reports; content-review and capture reports give none.
    const Json* summary = report ? report_summary(*report) : nullptr;
    Json details = summary != nullptr ? summary_details(*summary) : Json::array();

    Json view = Json::object();
    view["detail"] = join(paragraphs, "\n\n");
    if (!details.empty()) view["details"] = std::move(details);
    view["headline"] = "Project ready";
    view["kind"] = "result";
    view["path"] = path;
    view["tone"] = "complete";
    return view;
}

Json failure_view(const Json& reply) {
    const Json* found = member(reply, "issue");
    // A missing issue is read as an empty object, so every text is empty and the headline is empty
    // too.
    const Json issue = found != nullptr ? *found : Json::object();
    std::string operation = text(issue, "operation");
    std::string item = text(issue, "item");
    std::string detail = text(issue, "detail");
    std::string recovery = text(issue, "recovery");
    bool flex_timing = operation == "review Logic audio timing";

    // A "CANCELLED" status wins the headline even for a Flex timing operation. In that case the
    // offer below is still attached, because it depends only on the operation.
    std::string headline = text(issue, "status") == "CANCELLED" ? "Conversion cancelled"
                           : flex_timing                         ? "Some audio uses Flex timing"
                                                                 : operation;
    Json view = Json::object();
    // The layout is item, newline, detail, blank line, recovery; empty parts leave their
    // separators in place.
    view["detail"] = item + "\n" + detail + "\n\n" + recovery;
    view["headline"] = headline;
    Json shown_issue = Json::object();
    shown_issue["detail"] = detail;
    shown_issue["item"] = item;
    shown_issue["recovery"] = recovery;
    view["issue"] = std::move(shown_issue);
    view["kind"] = "failure";
    if (flex_timing) {
        Json offer = Json::object();
        offer["id"] = "unstretched_flex";
        offer["label"] = "Convert anyway, without time-stretching";
        offer["note"] =
            "Your project is not changed. Audio that uses Flex plays at its original timing, so it may not line up "
            "with the beat as it did in Logic.";
        view["offer"] = std::move(offer);
    }
    view["tone"] = "error";
    return view;
}

Json recovered_view(const Json& reply) {
    Json view = Json::object();
    // Detail first, then the output path on the next line, both read straight from the reply.
    view["detail"] = text(reply, "detail") + "\n" + text(reply, "output");
    view["headline"] = "Recovery checked";
    view["kind"] = "recovered";
    view["tone"] = "advisory";
    return view;
}

}  // namespace

// Converted and failed replies are handled directly. build_review_view answers only for
// "inventory", so any other kind, including a missing one, falls through to the recovered view.
Json build_result_view(const Json& reply) {
    std::string kind = text(reply, "kind");
    if (kind == "converted") return converted_view(reply);
    if (kind == "failed") return failure_view(reply);
    if (auto review = build_review_view(reply)) return *std::move(review);
    return recovered_view(reply);
}

}  // namespace porterly::desktop
