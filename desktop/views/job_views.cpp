/*
 * Turns saved job summaries into history rows. Each summary's request and reply are converted to
 * JSON first. build_history_row then forms a title from the request kind, its single matching
 * route, and a short name taken from its paths. It sets status, actions and attention from the
 * reply kind. Rows for finished reviews are dropped. A record that cannot be converted still gets
 * a row, under the unreadable title or as unfinished.
 */
#include "desktop/views/job_views.h"

#include <array>

#include "desktop/records/reply_json.h"
#include "desktop/records/request_json.h"
#include "desktop/views/view_reading.h"

namespace porterly::desktop {

namespace {

using core::Json;
using namespace view_reading;

// The last non-empty piece of a path split at '/' and '\'; empty when there is none.
std::string_view last_path_piece(std::string_view path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    // Example: "/a/b/Song.logicx/" is trimmed to "/a/b/Song.logicx" and gives "Song.logicx"; ""
    // and "///" give "".
    auto separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool is_ascii_alphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "Song.logicx" gives "Song"; "Take.final-mix" stays whole, since "final-mix" is no extension.
std::string_view without_short_extension(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return name;
    std::string_view extension = name.substr(dot + 1);
    // An extension must be 1 to 8 ASCII letters or digits. So "Song." stays whole, while "a.b.wav"
    // gives "a.b", since only the last dot is considered.
    if (extension.empty() || extension.size() > 8) return name;
    for (char c : extension) {
        if (!is_ascii_alphanumeric(c)) return name;
    }
    return name.substr(0, dot);
}

struct Action {
    std::string_view name;
    std::string_view label;
};

}  // namespace

std::string job_title(const Json& request, std::span<const Route> routes) {
    std::string kind = text(request, "kind");
    // Titles fixed by kind come first; only the remaining kinds look up routes.
    if (kind == "inspect") return "Review";
    if (kind == "recover" || kind == "recover_saved") return "Recovery";
    std::size_t position = 0;
    const Route* first = next_route_for_request(routes, position, request, kind);
    // The title names a route only when exactly one route matches; none, or two or more, give
    // "Conversion".
    if (first == nullptr || next_route_for_request(routes, position, request, kind) != nullptr) return "Conversion";
    return std::string(first->source.name) + " → " + std::string(first->destination.name);
}

std::string job_name(const Json& request) {
    // The first of "source", "edited" and "output" that is a string with a non-empty last piece
    // names the job. Example: "/in/Song.logicx" gives "Song".
    for (std::string_view name : {"source", "edited", "output"}) {
        const Json* value = member(request, name);
        if (value == nullptr || !value->is_string()) continue;
        std::string_view piece = last_path_piece(value->get_ref<const std::string&>());
        if (piece.empty()) continue;
        // An output folder's name is kept whole.
        return std::string(name == "output" ? piece : without_short_extension(piece));
    }
    return {};
}

std::optional<Json> build_history_row(const std::optional<Json>& request, const std::optional<Json>& reply,
                                      std::string_view id, bool can_return, std::span<const Route> routes) {
    std::optional<std::string> reply_kind;
    if (reply) reply_kind = text(*reply, "kind");
    // A finished review is not a job the user needs to come back to.
    if (request && text(*request, "kind") == "inspect" && reply_kind == "inventory") return std::nullopt;

    // Without a readable request, the title stays as this text with no name added.
    std::string title = "Unreadable saved job";
    if (request) {
        title = job_title(*request, routes);
        if (auto name = job_name(*request); !name.empty()) title += " · " + name;
    }

    std::vector<Action> actions;
    std::string status;
    // Without a reply, the job is marked for attention and offered a status check.
    if (!reply_kind) {
        status = "Check recovery";
        actions.push_back({"check-status", "Check status"});
    } else if (*reply_kind == "inventory") {
        status = "Reviewed";
    } else if (*reply_kind == "converted" || *reply_kind == "recovered") {
        status = *reply_kind == "converted" ? "Ready" : "Checked";
        actions.push_back({"show-result", "Show result"});
        // "Return edits" is offered only for converted or recovered jobs, and only when can_return
        // is set.
        if (can_return) actions.push_back({"return-edits", "Return edits"});
    } else if (*reply_kind == "failed") {
        status = "Did not finish";
        actions.push_back({"show-details", "Show details"});
    } else {
        status = "Check result";
    }
    // The first action is show-result or show-details only in the converted, recovered and failed
    // branches, which all need a reply kind. So reply is present whenever it is dereferenced
    // below.
    bool shows_view = !actions.empty() && (actions.front().name == "show-result" || actions.front().name == "show-details");

    // Members in ascending order of their names.
    Json row = Json::object();
    Json shown_actions = Json::array();
    for (const Action& action : actions) {
        Json entry = Json::object();
        entry["label"] = action.label;
        entry["name"] = action.name;
        shown_actions.push_back(std::move(entry));
    }
    row["actions"] = std::move(shown_actions);
    // attention is true for an unfinished or failed job; state holds the reply kind, or
    // "unfinished" when there is none.
    row["attention"] = !reply_kind || *reply_kind == "failed";
    row["can_return"] = can_return;
    row["id"] = id;
    row["state"] = reply_kind.value_or("unfinished");
    row["status"] = status;
    row["title"] = title;
    row["view"] = shows_view ? build_result_view(*reply) : Json(nullptr);
    return row;
}

std::optional<Json> build_history_entry(const JobSummary& summary, std::span<const Route> routes) {
    // A record that cannot be put into words is shown as unreadable, never as an error.
    std::optional<Json> request;
    if (summary.request) {
        if (auto value = request_to_json(*summary.request)) request = std::move(*value);
    }
    std::optional<Json> reply;
    if (summary.result) {
        // A reply that cannot be converted stays absent, so the row is shown as unfinished with a
        // "Check status" action.
        if (auto value = reply_to_json(*summary.result)) reply = std::move(*value);
    }
    // A summary with no name gives an empty id.
    return build_history_row(request, reply, summary.name.value_or(""), summary.can_return, routes);
}

std::vector<Json> build_history_entries(std::span<const JobSummary> summaries, std::span<const Route> routes) {
    std::vector<Json> rows;
    for (const JobSummary& summary : summaries) {
        // Dropped rows, such as finished reviews, leave no gap, and the remaining rows keep the
        // order of the summaries.
        if (auto row = build_history_entry(summary, routes)) rows.push_back(std::move(*row));
    }
    return rows;
}

}  // namespace porterly::desktop
